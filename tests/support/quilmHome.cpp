#include "support/quilmHome.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace testfiles {

QProcessEnvironment isolatedHomeEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.remove(QStringLiteral("QUILM_REALDATA_DIR"));
    env.insert(QStringLiteral("QUILM_DEBUG"), QStringLiteral("1"));
    return env;
}

bool makeProfileFolder(const QString &folder, const QStringList &names, bool autoOpen, const QString &lastUsed)
{
    initializeStrings();
    QDir().mkpath(folder);
    SetAppData(folder, false);
    const QString database = folder + QStringLiteral("/quilm.db");
    if (!DatabaseManager::instance().initialize(database))
        return false;
    p_pref = new Preferences(QStringLiteral("Preferences"), QString());
    p_pref->Open();
    appSettings = new ApplicationSettings(p_pref);
    appSettings->setAutoOpenLastUsed(autoOpen);
    // Test runs stay off the network: no update check falls due at their start-up.
    appSettings->setUpdatesAutoCheck(false);
    schema::init();
    bool ok = true;
    for (const QString &name : names)
        ok = ok && Profiles::Create(name);
    if (ok && !lastUsed.isEmpty())
        appSettings->setProfile(lastUsed);
    Profiles::Shutdown();
    DatabaseManager::instance().close();
    DatabaseManager::markCleanShutdown(database);
    return ok;
}

ChildRun runSelf(const QProcessEnvironment &env, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    ChildRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    } else {
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

} // namespace testfiles
