#include <QtTest>

#include "DormLib/common/constants.h"
#include "DormLib/common/graphicsEngine.h"
#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/testMain.h"

class TestGraphicsEngine : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;

private slots:
    void initTestCase() { QVERIFY(m_isolatedSettings.install(QStringLiteral("QuilmTest GraphicsEngine"))); }
    void init() { QSettings().clear(); }

    void storedChoice_data()
    {
        QTest::addColumn<QVariant>("stored");     // invalid: nothing stored
        QTest::addColumn<uint>("engine");
        QTest::addColumn<bool>("offered");

        QTest::newRow("nothing stored") << QVariant() << 0u << true;
        QTest::newRow("desktop OpenGL") << QVariant(0u) << 0u << true;
        QTest::newRow("1 read back but never offered") << QVariant(1u) << 1u << false;
        QTest::newRow("software") << QVariant(2u) << 2u << true;
        QTest::newRow("7 read as software") << QVariant(7u) << 2u << true;
        QTest::newRow("text from an edited file") << QVariant("2") << 2u << true;
        QTest::newRow("garbage reads as default") << QVariant("fast") << 0u << true;
    }
    void storedChoice()
    {
        QFETCH(QVariant, stored);
        QFETCH(uint, engine);
        QFETCH(bool, offered);
        if (stored.isValid())
            QSettings().setValue("GFXEngine", stored);
        QCOMPARE(getGraphicsEngine(), engine);
        QCOMPARE(isGraphicsEngineAvailable(getGraphicsEngine()), offered);
    }

    void setChoice_data()
    {
        QTest::addColumn<uint>("engine");
        QTest::addColumn<uint>("stored");
        QTest::newRow("desktop") << 0u << 0u;
        QTest::newRow("software") << 2u << 2u;
        QTest::newRow("5 stored as software") << 5u << 2u;
        QTest::newRow("largest unsigned stored as software") << std::numeric_limits<uint>::max() << 2u;
    }
    void setChoice()
    {
        QFETCH(uint, engine);
        QFETCH(uint, stored);
        QSettings().setValue("GFXEngine", 1u);
        setGraphicsEngine(engine);
        QSettings settings;
        settings.sync();
        QCOMPARE(settings.value("GFXEngine").toUInt(), stored);
        QCOMPARE(getGraphicsEngine(), stored);
    }

    void versionNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("version");
        QTest::newRow("three parts and vendor") << "4.6.0 NVIDIA 535.54.03" << 4.6f;
        QTest::newRow("two parts") << "3.1" << 3.1f;
        QTest::newRow("Mesa core profile") << "4.5 (Core Profile) Mesa 22.3.6" << 4.5f;
        QTest::newRow("leading word") << "OpenGL ES 3.2 Mesa" << 0.0f;
        QTest::newRow("no probe result") << "None" << 0.0f;
        QTest::newRow("empty") << "" << 0.0f;
        QTest::newRow("major only with text after dot") << "2.x" << 2.0f;
    }
    void versionNumber()
    {
        QFETCH(QString, text);
        QFETCH(float, version);
        QCOMPARE(parseOpenGLVersion(text), version);
    }

    // Whatever the machine offers, the probe gives a usable text once and then only the cached one.
    void probeRunsOnce()
    {
        QString first;
        {
            MessageLog log;
            first = getOpenGLVersionString();
            const QStringList warnings = log.messages(QtWarningMsg);
            if (first == "None") {
                QVERIFY2(warnings.size() == 1, qPrintable(warnings.join('\n')));
                QVERIFY2(warnings.first().contains("OpenGL is unavailable")
                             || warnings.first() == "OpenGL did not report a version string",
                         qPrintable(warnings.first()));
            } else {
                QVERIFY(!first.isEmpty());
            }
        }
        MessageLog log;
        QCOMPARE(getOpenGLVersionString(), first);
        QCOMPARE(getOpenGLVersion(), parseOpenGLVersion(first));
        QVERIFY2(log.messages(QtWarningMsg).isEmpty(), "the probe ran again");
    }

    void engineInUse()
    {
        QCOMPARE(getGraphicsEngineName(), QStringLiteral("OpenGL"));
        {
            // Qt warns that the attribute belongs before the application object; the name follows it anyway.
            MessageLog log;
            QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, true);
        }
        QCOMPARE(getGraphicsEngineName(), QStringLiteral("LegacyGFX"));
        // The stored choice is not what is in use.
        setGraphicsEngine(0);
        QCOMPARE(getGraphicsEngineName(), QStringLiteral("LegacyGFX"));
        MessageLog log;
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, false);
        QCOMPARE(getGraphicsEngineName(), QStringLiteral("OpenGL"));
    }
};

QUILM_TEST_MAIN(TestGraphicsEngine)
#include "tst_graphicsEngine.moc"
