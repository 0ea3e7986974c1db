#include "app/startup/graphicsEngineChoice.h"

#include "support/messageLog.h"
#include "support/testMain.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestGraphicsEngineChoice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void choice_data()
    {
        QTest::addColumn<int>("stored"); // -1: absent
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("note");

        const QStringList none{"quilm"};
        QTest::newRow("nothing stored, nothing forced") << -1 << false << none << -1 << "";
        QTest::newRow("shift from OpenGL") << -1 << true << none << 2
                                           << "Software Engine forced by shift key at launch (toggled from OpenGL)";
        QTest::newRow("shift from software") << 2 << true << none << 0
                                             << "OpenGL Engine forced by shift key at launch (toggled from Software)";
        QTest::newRow("shift from 1") << 1 << true << none << 2
                                      << "Software Engine forced by shift key at launch (toggled from OpenGL)";
        QTest::newRow("switch beats shift") << 0 << true << QStringList{"quilm", "--OpenGL"} << 0
                                            << "OpenGL Engine forced by --OpenGL command line switch";
        QTest::newRow("last switch wins") << -1 << false << QStringList{"quilm", "--legacy", "--opengl"} << 0
                                          << "OpenGL Engine forced by --OpenGL command line switch";
        QTest::newRow("switch as an option value") << 0 << false << QStringList{"quilm", "--profile", "--LEGACY"}
                                                   << 2 << "Software Engine forced by --legacy command line switch";
        QTest::newRow("program name is not a switch") << 2 << false << QStringList{"--opengl"} << 2 << "";
    }

    void choice()
    {
        QFETCH(int, stored);
        QFETCH(bool, shift);
        QFETCH(QStringList, arguments);
        QFETCH(int, engine);
        QFETCH(QString, note);

        QSettings settings(m_dir.filePath(QTest::currentDataTag() + QStringLiteral(".ini")), QSettings::IniFormat);
        if (stored >= 0)
            settings.setValue("GFXEngine", stored);
        QCOMPARE(updateGraphicsEngineSetting(settings, shift, arguments), note);
        QCOMPARE(settings.contains("GFXEngine"), engine >= 0);
        if (engine >= 0)
            QCOMPARE(settings.value("GFXEngine").toInt(), engine);
    }

    void openGLVersionWarning_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("warnings");

        QTest::newRow("1.4") << "1.4 Mesa" << QStringList{"Insufficient OpenGL support (1.4 Mesa)"};
        QTest::newRow("2.1") << "2.1 Mesa 22.3.6" << QStringList();
        QTest::newRow("none") << "None" << QStringList{"Insufficient OpenGL support (None)"};
    }

    void openGLVersionWarning()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, warnings);
        MessageLog log;
        logOpenGLSupport(version);
        QCOMPARE(log.messages(QtDebugMsg), QStringList{"OpenGL version: \"" + version + "\""});
        QCOMPARE(log.messages(QtWarningMsg), warnings);
    }
};

QUILM_TEST_GUILESS_MAIN(TestGraphicsEngineChoice)
#include "tst_graphicsEngineChoice.moc"
