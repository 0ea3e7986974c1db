#include "DormLib/common/dataFolder.h"

#include "DormLib/common/appInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char *const kPortableIni = "portable.ini";
const char *const kPortableSwitch = "--portable";
const char *const kDefaultPortableDataDir = "../Quilm Portable Data";
const char *const kPortableSettingsDirName = "Settings";
const char *const kIniDataFolderKey = "DataFolder";
const char *const kWriteTestFile = "/write-test.tmp";
const char *const kPackagePrefix = "Quilm-";
const char *const kPackageMarker = "-Portable";
const char *const kSettingsAppDataKey = "Settings/AppData";

struct PortableState
{
    bool portable = false;
    bool byOption = false;
    bool dataDirCreated = false;
    bool defaultDataDir = true;
    QString appDir;
    QString dataDir;
    QString unwritableDir;
};

PortableState &state()
{
    static PortableState s;
    return s;
}

QString &appDataCache()
{
    static QString cache;
    return cache;
}

QString readPortableIni(const QByteArray &bytes)
{
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(QLatin1String(kIniDataFolderKey), Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() > 1 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2).trimmed();
        // The file may come from another system: take backslashes as separators too.
        return QDir::fromNativeSeparators(value).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return QString();
}

bool isRoot(const QString &path)
{
    return QDir(path).isRoot();
}

QString resolvePortablePath(const QString &setting, const QString &programDir)
{
    const QString p = setting.isEmpty() ? QString::fromLatin1(kDefaultPortableDataDir)
                                        : QDir::fromNativeSeparators(setting);
    if (QDir::isAbsolutePath(p))
        return QDir::cleanPath(p);

    QString base = QDir::cleanPath(programDir);
    QStringList stack;
    for (const QString &part : p.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!stack.isEmpty())
                stack.removeLast();
            else if (!isRoot(base))
                base = QFileInfo(base).path();
            continue;
        }
        stack.append(part);
    }
    return QDir::cleanPath(base + QLatin1Char('/') + stack.join(QLatin1Char('/')));
}

QString programFolder(int argc, char *argv[])
{
    const QString arg0 = QDir::fromNativeSeparators(argc >= 1 && argv[0] ? QString::fromLocal8Bit(argv[0])
                                                                          : QString());
    if (arg0.contains(QLatin1Char('/')))
        return QDir::cleanPath(QFileInfo(arg0).absolutePath());
    const QString found = QStandardPaths::findExecutable(arg0);
    if (!arg0.isEmpty() && !found.isEmpty())
        return QDir::cleanPath(QFileInfo(found).absolutePath());
    return QDir::cleanPath(QDir::currentPath());
}

} // namespace

void initPortableMode(int argc, char *argv[])
{
    PortableState &s = state();
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLatin1(argv[i]).compare(QLatin1String(kPortableSwitch), Qt::CaseInsensitive) == 0) {
            s.byOption = true;
            break;
        }
    }

    s.appDir = programFolder(argc, argv);
    const QString ini = s.appDir + QLatin1Char('/') + QLatin1String(kPortableIni);
    const bool iniExists = QFileInfo::exists(ini);
    s.portable = iniExists || s.byOption;
    if (!s.portable)
        return;
    if (iniExists)
        s.byOption = false;

    QString setting;
    QFile file(ini);
    if (iniExists && file.open(QIODevice::ReadOnly))
        setting = readPortableIni(file.readAll());

    s.dataDir = resolvePortablePath(setting, s.appDir);
    s.defaultDataDir = (s.dataDir == resolvePortablePath(QString(), s.appDir));
    s.dataDirCreated = !QFileInfo::exists(s.dataDir);

    const QString settings = portableSettingsDir();
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settings);

    QFile probe(settings + QLatin1String(kWriteTestFile));
    if (QDir().mkpath(settings) && probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
    } else {
        s.unwritableDir = QDir::toNativeSeparators(settings);
    }
}

bool isPortableMode() { return state().portable; }
bool portableByOption() { return state().portable && state().byOption; }
QString portableAppDir() { return state().appDir; }
QString portableDataDir() { return state().dataDir; }
QString portableSettingsDir() { return state().dataDir + QLatin1Char('/') + QLatin1String(kPortableSettingsDirName); }
bool portableDataDirCreated() { return state().portable && state().dataDirCreated; }
QString portableUnwritableDir() { return state().unwritableDir; }

QStringList portableRestartArgs()
{
    return portableByOption() ? QStringList{QString::fromLatin1(kPortableSwitch)} : QStringList();
}

void portableBeforeExit() {}

QString portablePackageDir()
{
    const PortableState &s = state();
    if (!s.portable || !s.dataDirCreated || !s.defaultDataDir)
        return QString();
    const QString appDir = QDir::cleanPath(s.appDir);
    if (isRoot(appDir))
        return QString();
    const QString parent = QFileInfo(appDir).path();
    if (isRoot(parent))
        return QString();
    const QString name = QFileInfo(parent).fileName();
    if (name.startsWith(QLatin1String(kPackagePrefix), Qt::CaseInsensitive)
        && name.contains(QLatin1String(kPackageMarker), Qt::CaseInsensitive))
        return parent;
    return QString();
}

void removeUnusedPortableDirs()
{
    const PortableState &s = state();
    if (!s.portable || !s.dataDirCreated)
        return;
    // rmdir only removes empty folders: a first run that wrote nothing leaves nothing behind.
    QDir().rmdir(portableSettingsDir());
    QDir().rmdir(s.dataDir);
}

QString toPortableRelativePath(const QString &path)
{
    if (!isPortableMode())
        return path;
    const QString base = state().dataDir;
    if (path.isEmpty() || base.isEmpty() || QDir::isRelativePath(path))
        return path;
    const QString relative = QDir(base).relativeFilePath(QDir::cleanPath(path));
    if (QDir::isAbsolutePath(relative) || relative == QLatin1String("..")
        || relative.startsWith(QLatin1String("../")))
        return path;
    return relative.isEmpty() ? QStringLiteral(".") : relative;
}

QString fromPortableRelativePath(const QString &path)
{
    if (!isPortableMode())
        return path;
    const QString base = state().dataDir;
    if (path.isEmpty() || base.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir::cleanPath(QDir::cleanPath(base) + QLatin1Char('/') + path);
}

QString GetAppData()
{
    if (!appDataCache().isEmpty())
        return appDataCache();
    const QString stored = fromPortableRelativePath(QSettings().value(QLatin1String(kSettingsAppDataKey)).toString());
    if (!stored.isEmpty())
        return stored;
    const QString parent = isPortableMode()
        ? state().dataDir
        : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return parent + QLatin1Char('/') + getDataFolderName();
}

void SetAppData(const QString &path, bool store)
{
    appDataCache() = path;
    if (store)
        QSettings().setValue(QLatin1String(kSettingsAppDataKey), toPortableRelativePath(path));
}

const QString &GetUserName()
{
    static QString userName;
    const QByteArray user = qgetenv("USER");
    userName = QString::fromUtf8(user);
    if (userName.isEmpty())
        userName = QObject::tr("Windows User");
    return userName;
}
