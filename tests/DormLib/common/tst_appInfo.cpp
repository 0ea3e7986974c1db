#include <QtTest>

#include "DormLib/common/appInfo.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/version.h"
#include "support/childProcess.h"
#include "support/messageLog.h"
#include "support/testFiles.h"

namespace {
const char *const kOrganization = "QuilmTest";
const char *const kCurrentApp = "QuilmTest AppInfo 2.0";
const char *const kProbeVariable = "QUILM_APPINFO_PROBE";
}

class TestAppInfo : public QObject
{
    Q_OBJECT

private:
    // The store Quilm 1.x used: same organisation, bare product name.
    static QSettings previousStore() { return QSettings(kOrganization, "Quilm"); }

    // Runs a copy of this executable in probe mode from folder, so the probe sees its own program folder.
    QStringList probeFrom(const QString &folder, const QString &mode)
    {
        const QString copy = folder + "/tst_appInfo";
        if (!QFileInfo::exists(copy) && !QFile::copy(QCoreApplication::applicationFilePath(), copy))
            return {};
        return testfiles::runChild(copy, {{kProbeVariable, mode},
                                          {"HOME", m_home.path()},
                                          {"XDG_CONFIG_HOME", m_home.path() + "/config"}});
    }

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QCOMPARE(QCoreApplication::applicationName(), QString(kCurrentApp));
    }
    void init()
    {
        QSettings().clear();
        previousStore().clear();
    }
    void cleanupTestCase()
    {
        QSettings().clear();
        previousStore().clear();
    }

    void identity()
    {
        // Start-up finds the settings store through these; they must never change.
        QCOMPARE(getAppName(), QStringLiteral("Quilm"));
        QCOMPARE(getOrganizationName(), QStringLiteral("Quilm"));
        QCOMPARE(getOrganizationDomain(), QStringLiteral("quilm.org"));
    }

    void dataFolderName()
    {
        QCOMPARE(getDataFolderName(), QStringLiteral("Quilm20_Data"));
    }

    void previousVersionDataFolder_data()
    {
        QTest::addColumn<QString>("appData");   // "<dir>" an existing folder, "<file>" an existing file,
        QTest::addColumn<QString>("appRoot");   // "<gone>" a folder that does not exist; empty: not stored
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing stored") << "" << "" << "";
        QTest::newRow("AppData") << "<dir>" << "<gone>" << "<dir>";
        QTest::newRow("AppRoot when AppData empty") << "" << "<dir>" << "<dir>";
        QTest::newRow("stale AppData does not fall back") << "<gone>" << "<dir>" << "";
        QTest::newRow("both stale") << "<gone>" << "<gone>" << "";
        QTest::newRow("a file is no folder") << "<file>" << "" << "";
    }
    void previousVersionDataFolder()
    {
        QFETCH(QString, appData);
        QFETCH(QString, appRoot);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QVERIFY(testfiles::writeFile(dir.path() + "/file.txt", "x"));
        const auto resolve = [&](QString value) {
            return value.replace("<dir>", dir.path())
                .replace("<file>", dir.path() + "/file.txt")
                .replace("<gone>", dir.path() + "/gone");
        };
        {
            QSettings old = previousStore();
            if (!appData.isEmpty())
                old.setValue("Settings/AppData", resolve(appData));
            if (!appRoot.isEmpty())
                old.setValue("Settings/AppRoot", resolve(appRoot));
        }
        // The current store holds a folder too; it must not be the one read.
        QSettings().setValue("Settings/AppData", dir.path());

        QCOMPARE(::previousVersionDataFolder(), resolve(expected));
        QCOMPARE(QCoreApplication::applicationName(), QString(kCurrentApp));
        QCOMPARE(QSettings().value("Settings/AppData").toString(), dir.path());
    }

    void previousVersionIgnoredWhenPortable()
    {
        // The portable data folder lands beside the program folder, inside root.
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + "/app"));
        const QStringList out = probeFrom(root.path() + "/app", "portable");
        QCOMPARE(out, QStringList({"stored|" + root.path() + "/app", "previous|"}));
        QVERIFY(QFileInfo::exists(root.path() + "/Quilm Portable Data/Settings/QuilmTest/Quilm.ini"));
    }

    void resourcePathFallsBackToProgramFolder()
    {
        if (QFileInfo::exists("/usr/share/Quilm20/Html/about.html")
            || QFileInfo::exists("/usr/local/share/Quilm20/Html/about.html"))
            QSKIP("Quilm's resources are installed on this machine");
        const QString programFolder = QCoreApplication::applicationDirPath();
        {
            MessageLog log;
            QCOMPARE(appResourcePath(), programFolder);
            QCOMPARE(log.messages(QtDebugMsg),
                     QStringList({"Trying \"" + programFolder + "/Html/about.html\"",
                                  "Trying \"/usr/share/Quilm20/Html/about.html\"",
                                  "Trying \"/usr/local/share/Quilm20/Html/about.html\""}));
        }
        MessageLog log;
        QCOMPARE(appResourcePath(), programFolder);
        QVERIFY2(log.messages(QtDebugMsg).isEmpty(), "looked for the resources again");
    }

    void resourcePathBesideProgram()
    {
        QTemporaryDir root;
        QVERIFY(testfiles::writeFile(root.path() + "/Html/about.html", "<html></html>"));
        QCOMPARE(probeFrom(root.path(), "resources"), QStringList({root.path(), root.path()}));
    }

    void buildInformation()
    {
        const int before = getBuildInfo().size();
        const QStringList withBanner = addBuildInfo("Quilm v2.1.1 test banner");
        QCOMPARE(withBanner.size(), before + 1);
        QCOMPARE(withBanner.last(), QStringLiteral("Quilm v2.1.1 test banner"));

        const QStringList plain = makeBuildInfo(QString());
        QCOMPARE(plain.mid(0, before + 1), withBanner);
        const QStringList lines = plain.mid(before + 1);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], QString("Built with Qt " QT_VERSION_STR " on ") + getBuildDateTime());
        QCOMPARE(lines[1], "Compiler: " + getCompilerVersion());
        QCOMPARE(lines[2], getLanguageStandard());
        QCOMPARE(lines[3], QString());
        QCOMPARE(lines[4], "Operating system: " + QSysInfo::prettyProductName());
        QCOMPARE(lines[5], "Graphics Engine: " + getOpenGLVersionString());
        QCOMPARE(lines[6], QStringLiteral("Graphics Engine type: OpenGL"));
        QCOMPARE(lines[7], QString());
        QCOMPARE(getBuildInfo(), plain);

        const QString forced = "Software Engine forced by --legacy command line switch";
        const QStringList withExtra = makeBuildInfo(forced);
        QCOMPARE(withExtra.mid(0, plain.size()), plain);
        const QStringList again = withExtra.mid(plain.size());
        QCOMPARE(again.size(), 9);
        QCOMPARE(again.mid(0, 7), lines.mid(0, 7));
        QCOMPARE(again[7], forced);
        QCOMPARE(again[8], QString());
    }

    void compilerAndStandard()
    {
        QVERIFY2(QRegularExpression("^[A-Za-z]+:\\S").match(getCompilerVersion()).hasMatch(),
                 qPrintable(getCompilerVersion()));
        QVERIFY2(getLanguageStandard().contains("C++17"), qPrintable(getLanguageStandard()));
    }

    void savedPaths()
    {
        QTemporaryDir root;
        const QString chosen = root.path() + "/chosen";
        QVERIFY(QDir().mkpath(chosen));
        const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
        QVERIFY(!documents.isEmpty());

        SetAppData(root.path() + "/DataA", false);
        QCOMPARE(getSavedPath("Import"), documents);
        setSavedPath("Import", chosen);
        QCOMPARE(getSavedPath("Import"), chosen);
        QCOMPARE(QSettings().value("DataA/SavedPath/Import").toString(), chosen);
        QCOMPARE(getSavedPath("Export"), documents);

        // Each data folder remembers its own folders.
        SetAppData(root.path() + "/DataB", false);
        QCOMPARE(getSavedPath("Import"), documents);
        SetAppData(root.path() + "/DataA", false);
        QCOMPARE(getSavedPath("Import"), chosen);

        // A remembered folder that has gone since.
        QVERIFY(QDir(chosen).removeRecursively());
        QCOMPARE(getSavedPath("Import"), documents);
    }
};

// The probe plays the program in the folder it was copied to.
static int runProbe(int argc, char *argv[])
{
    const QByteArray mode = qgetenv(kProbeVariable);
    QTextStream out(stdout);
    if (mode == "portable") {
        const QByteArray program = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toLocal8Bit();
        QByteArray portable("--portable");
        char *args[] = {const_cast<char *>(program.constData()), portable.data()};
        QCoreApplication::setOrganizationName(kOrganization);
        initPortableMode(2, args);
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("Quilm");
        const QString folder = QCoreApplication::applicationDirPath();
        QSettings().setValue("Settings/AppData", folder);
        out << "stored|" << QSettings().value("Settings/AppData").toString() << '\n';
        QCoreApplication::setApplicationName(kCurrentApp);
        out << "previous|" << previousVersionDataFolder() << '\n';
    } else if (mode == "resources") {
        QCoreApplication app(argc, argv);
        out << appResourcePath() << '\n' << appResourcePath() << '\n';
    }
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kProbeVariable))
        return runProbe(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kOrganization);
    QCoreApplication::setApplicationName(kCurrentApp);
    TestAppInfo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appInfo.moc"
