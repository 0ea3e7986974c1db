#include "DormLib/common/appInfo.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/version.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

const char *const kResourceFolderName = "Quilm20";
const char *const kAboutPage = "/Html/about.html";
const char *const kSavedPathPrefix = "SavedPath/";

QString &resourcePathCache()
{
    static QString cache;
    return cache;
}

} // namespace

QString getAppName()
{
    return kAppName;
}

QString getOrganizationName()
{
    return kOrganizationName;
}

QString getOrganizationDomain()
{
    return kOrganizationDomain;
}

QString getDataFolderName()
{
    return kDataFolderName;
}

QString previousVersionDataFolder()
{
    if (isPortableMode())
        return QString();

    // Quilm 1.x kept its settings under the bare product name; switch to it only while reading.
    const QString currentName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(kAppName);
    QString folder;
    {
        const QSettings settings;
        folder = settings.value(QStringLiteral("Settings/AppData")).toString();
        if (folder.isEmpty())
            folder = settings.value(QStringLiteral("Settings/AppRoot")).toString();
    }
    QCoreApplication::setApplicationName(currentName);

    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QString();
}

QString appResourcePath()
{
    QString &cache = resourcePathCache();
    if (!cache.isEmpty())
        return cache;

    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        executableFolder,
        QStringLiteral("/usr/share/") + QLatin1String(kResourceFolderName),
        QStringLiteral("/usr/local/share/") + QLatin1String(kResourceFolderName),
    };
    for (const QString &candidate : candidates) {
        const QString page = candidate + QLatin1String(kAboutPage);
        qDebug() << "Trying" << page;
        if (QFileInfo::exists(page)) {
            cache = candidate;
            return cache;
        }
    }
    cache = executableFolder;
    return cache;
}

QStringList makeBuildInfo(const QString &extraLine)
{
    addBuildInfo(QObject::tr("Built with Qt %1 on %2").arg(QStringLiteral(QT_VERSION_STR), getBuildDateTime()));
    const QString compiler = getCompilerVersion();
    if (!compiler.isEmpty())
        addBuildInfo(QObject::tr("Compiler:") + QLatin1Char(' ') + compiler);
    const QString standard = getLanguageStandard();
    if (!standard.isEmpty())
        addBuildInfo(standard);
    addBuildInfo(QString());
    addBuildInfo(QObject::tr("Operating system:") + QLatin1Char(' ') + QSysInfo::prettyProductName());
    addBuildInfo(QObject::tr("Graphics Engine:") + QLatin1Char(' ') + getOpenGLVersionString());
    addBuildInfo(QObject::tr("Graphics Engine type:") + QLatin1Char(' ') + getGraphicsEngineName());
    if (!extraLine.isEmpty())
        addBuildInfo(extraLine);
    return addBuildInfo(QString());
}

QStringList addBuildInfo(const QString &line)
{
    buildInfo.append(line);
    return buildInfo;
}

QStringList getBuildInfo()
{
    return buildInfo;
}

QString getCompilerVersion()
{
#if defined(__clang__)
    return QStringLiteral("Clang:") + QStringLiteral(__clang_version__).trimmed();
#elif defined(__GNUC__)
    return QStringLiteral("GCC:") + QStringLiteral(__VERSION__);
#elif defined(_MSC_FULL_VER)
    return QStringLiteral("MSVC:") + QString::number(_MSC_FULL_VER);
#else
    return QString();
#endif
}

QString getLanguageStandard()
{
#if defined(_MSVC_LANG)
    const long standard = _MSVC_LANG;
#else
    const long standard = __cplusplus;
#endif
    QString name;
    if (standard > 202002L)
        name = QStringLiteral("C++23");
    else if (standard >= 202002L)
        name = QStringLiteral("C++20");
    else if (standard >= 201703L)
        name = QStringLiteral("C++17");
    else
        name = QStringLiteral("C++14");
    return QStringLiteral("Language standard: %1 (%2)").arg(name).arg(standard);
}

QString getSavedPath(const QString &purpose)
{
    QSettings settings;
    settings.beginGroup(QFileInfo(GetAppData()).fileName());
    const QString folder = settings.value(QLatin1String(kSavedPathPrefix) + purpose, QString()).toString();
    settings.endGroup();

    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? folder : documents.first();
}

void setSavedPath(const QString &purpose, const QString &folder)
{
    QSettings settings;
    settings.beginGroup(QFileInfo(GetAppData()).fileName());
    settings.setValue(QLatin1String(kSavedPathPrefix) + purpose, folder);
    settings.endGroup();
}
