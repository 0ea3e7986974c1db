#pragma once

#include <QString>
#include <QTemporaryDir>

// Keeps a test's QSettings() away from the user's settings and from those an earlier run left:
// once installed, the application's settings live in a temporary folder that goes with this
// object. A member of the test class, installed in initTestCase:
//
//     IsolatedSettings m_settings;
//     void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_name"))); }
class IsolatedSettings
{
public:
    IsolatedSettings() = default;
    IsolatedSettings(const IsolatedSettings &) = delete;
    IsolatedSettings &operator=(const IsolatedSettings &) = delete;

    // Points the user-scope settings of both formats at the folder and puts QStandardPaths in its
    // test mode. A non-empty applicationName also names the organisation "QuilmTest" and the
    // application. False when the folder could not be made.
    bool install(const QString &applicationName = QString());

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
