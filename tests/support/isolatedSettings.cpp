#include "support/isolatedSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

bool IsolatedSettings::install(const QString &applicationName)
{
    if (!m_dir.isValid())
        return false;
    QStandardPaths::setTestModeEnabled(true);
    if (!applicationName.isEmpty()) {
        QCoreApplication::setOrganizationName(QStringLiteral("QuilmTest"));
        QCoreApplication::setApplicationName(applicationName);
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    return true;
}
