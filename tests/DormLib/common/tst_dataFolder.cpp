#include <QtTest>

#include "DormLib/common/dataFolder.h"
#include "support/testFiles.h"

// Portable mode is decided once per process, so each case runs in a child process of this test.
class TestDataFolder : public QObject
{
    Q_OBJECT

private:
    // Runs this executable in "probe" mode with the given program path and arguments; returns its output lines.
    QStringList probe(const QString &program, const QStringList &args, const QByteArray &user = "tester")
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILM_DATAFOLDER_PROBE", program);
        env.insert("USER", QString::fromUtf8(user));
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), args);
        if (!p.waitForFinished(30000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_home;

private slots:
    void portableSwitchAndIni_data()
    {
        QTest::addColumn<QString>("ini");          // empty: no portable.ini
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");     // portable|byOption|dataDir relative to the temp root

        QTest::newRow("no ini, no switch") << QString() << QStringList() << "0|0|";
        QTest::newRow("switch in capitals") << QString() << QStringList{"--PORTABLE"} << "1|1|Quilm Portable Data";
        QTest::newRow("switch with more text") << QString() << QStringList{"--portablex"} << "0|0|";
        QTest::newRow("ini wins over switch") << QString("\n") << QStringList{"--portable"} << "1|0|Quilm Portable Data";
        QTest::newRow("quoted lower-case key")
            << QString("; comment\n[Paths]\r\ndatafolder = \"..\\Data\"\r\n") << QStringList() << "1|0|Data";
        QTest::newRow("first empty value wins")
            << QString("DataFolder=\nDataFolder=Other\n") << QStringList() << "1|0|Quilm Portable Data";
        QTest::newRow("more .. than parents stops at root")
            << QString("DataFolder=../../../../../../../../../../../../../../../../../../Top\n") << QStringList()
            << "1|0|/Top";
    }
    void portableSwitchAndIni()
    {
        QFETCH(QString, ini);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);

        QTemporaryDir root;
        const QString appDir = root.path() + "/app";
        QVERIFY(QDir().mkpath(appDir));
        if (!ini.isEmpty())
            QVERIFY(testfiles::writeFile(appDir + "/portable.ini", ini.toUtf8()));

        const QStringList out = probe(appDir + "/quilm", args);
        QVERIFY2(out.size() >= 1, "probe produced no output");
        QStringList parts = out.first().split('|');
        if (parts[2].startsWith(root.path() + "/"))
            parts[2] = parts[2].mid(root.path().size() + 1);
        QCOMPARE(parts.join('|'), expected);
    }

    void relativePathsRoundTrip()
    {
        QTemporaryDir root;
        const QString appDir = root.path() + "/app";
        QVERIFY(QDir().mkpath(appDir));
        QVERIFY(testfiles::writeFile(appDir + "/portable.ini", "DataFolder=data\n"));
        const QStringList out = probe(appDir + "/quilm", {"relative", appDir + "/data/sub/quilm.db", "/elsewhere/x"});
        QCOMPARE(out.value(1), QStringLiteral("sub/quilm.db|") + appDir + "/data/sub/quilm.db");
        QCOMPARE(out.value(2), QStringLiteral("/elsewhere/x|/elsewhere/x"));
        // Settings now live in the portable folder, and nothing was left to remove while it holds them.
        QVERIFY(QFileInfo::exists(appDir + "/data/Settings"));
    }

    void setAppDataWithoutStoring()
    {
        QTemporaryDir root;
        const QStringList out = probe(root.path() + "/quilm", {"setappdata", "/some/folder"});
        QCOMPARE(out.value(1), QStringLiteral("/some/folder|"));
    }

    // Outside portable mode the folder comes from the settings, else it is the documents folder.
    void appDataOutsidePortableMode_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected"); // "~" stands for the documents folder

        QTest::newRow("nothing stored") << QStringList{"appdata"} << "~/Quilm20_Data";
        QTest::newRow("empty stored value") << QStringList{"appdata", ""} << "~/Quilm20_Data";
        QTest::newRow("stored folder") << QStringList{"appdata", "/stored/folder"} << "/stored/folder";
    }
    void appDataOutsidePortableMode()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);

        QTemporaryDir root;
        const QStringList out = probe(root.path() + "/quilm", args);
        QCOMPARE(out.value(0), QStringLiteral("0|0|"));
        const QString documents = out.value(1);
        // The child's documents folder lies in the temporary home, not in the real one.
        QVERIFY2(documents.startsWith(m_home.path() + "/"), qPrintable(documents));
        QCOMPARE(out.value(2), expected.replace(QLatin1Char('~'), documents));
    }

    void userName()
    {
        QTemporaryDir root;
        QCOMPARE(probe(root.path() + "/quilm", {"user"}, "alice").value(1), QStringLiteral("alice"));
        QCOMPARE(probe(root.path() + "/quilm", {"user"}, "").value(1), QStringLiteral("Windows User"));
    }
};

// In probe mode the process plays the program started from the given path.
static int runProbe(int argc, char *argv[])
{
    QByteArray program = qgetenv("QUILM_DATAFOLDER_PROBE");
    QVector<char *> args{program.data()};
    for (int i = 1; i < argc; ++i)
        args.append(argv[i]);
    QCoreApplication::setOrganizationName("QuilmTest");
    QCoreApplication::setApplicationName("QuilmTest");
    initPortableMode(args.size(), args.data());
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << int(isPortableMode()) << '|' << int(portableByOption()) << '|' << portableDataDir() << '\n';
    const QStringList rest = app.arguments().mid(1);
    if (rest.value(0) == "relative") {
        for (const QString &path : rest.mid(1)) {
            const QString rel = toPortableRelativePath(path);
            out << rel << '|' << fromPortableRelativePath(rel) << '\n';
        }
    } else if (rest.value(0) == "setappdata") {
        SetAppData(rest.value(1), false);
        out << GetAppData() << '|' << QSettings().value("Settings/AppData").toString() << '\n';
    } else if (rest.value(0) == "appdata") {
        QSettings settings;
        if (rest.size() > 1)
            settings.setValue("Settings/AppData", rest.value(1));
        else
            settings.remove("Settings/AppData");
        settings.sync();
        out << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) << '\n' << GetAppData() << '\n';
    } else if (rest.value(0) == "user") {
        out << GetUserName() << '\n';
    }
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("QUILM_DATAFOLDER_PROBE"))
        return runProbe(argc, argv);
    QCoreApplication app(argc, argv);
    TestDataFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataFolder.moc"
