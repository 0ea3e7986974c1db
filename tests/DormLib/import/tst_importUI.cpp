#include "DormLib/import/importUI.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/logCapture.h"
#include "support/modalAnswers.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

MachineInfo deviceInfo(const QString &model = QStringLiteral("AirSense"))
{
    return MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"), QStringLiteral("Brand"), model, QStringLiteral("M1"),
                       QStringLiteral("S1"), QString());
}

// The start of the line the prompt layer logs for a box nobody could answer.
QString promptLine(const QString &title, const QString &text)
{
    QString line;
    QDebug(&line).nospace() << "Prompt (no user): " << title << ": " << text << " -> ";
    return line;
}

int promptsLogged(const LogCapture &log)
{
    int n = 0;
    for (const LogCapture::Line &line : log.lines())
        n += line.text.startsWith(QLatin1String("Prompt (no user): ")) ? 1 : 0;
    return n;
}

enum Notice { UnexpectedData, UsageOnly, Untested, Unsupported };

void notify(ImportUI &ui, Notice notice, const MachineInfo &info)
{
    QSet<QString> notes{QStringLiteral("odd record")};
    switch (notice) {
    case UnexpectedData:
        ui.onUnexpectedData(info, notes);
        break;
    case UsageOnly:
        ui.onDeviceReportsUsageOnly(info);
        break;
    case Untested:
        ui.onDeviceIsUntested(info);
        break;
    case Unsupported:
        ui.onDeviceIsUnsupported(info);
        break;
    }
}

} // namespace

class TestImportUI : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;

    Profile *profile() const { return m_stored->profile(); }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        profile()->cpap->setBrickWarning(true);
        profile()->session->setWarnOnUntestedMachine(true);
    }

    void cleanup() { m_stored.reset(); }

    void notices_data()
    {
        QTest::addColumn<int>("notice");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("warning"); // batch mode
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("unexpected data")
            << int(UnexpectedData) << QStringLiteral("AirSense")
            << QStringLiteral("Untested data from \"Brand\" \"AirSense\" \"M1\"") << QStringLiteral("Untested Data")
            << QStringLiteral("Your Brand AirSense (M1) generated data that Quilm has never seen before.\n\nThe "
                              "imported data may not be entirely accurate, so the developers would like a .zip copy "
                              "of this device's SD card and matching clinician .pdf reports to make sure Quilm is "
                              "handling the data correctly.");
        QTest::newRow("unexpected data, no model")
            << int(UnexpectedData) << QString() << QStringLiteral("Untested data from \"Brand\" \"\" \"M1\"")
            << QStringLiteral("Untested Data")
            << QStringLiteral("Your Brand  (M1) generated data that Quilm has never seen before.\n\nThe imported data "
                              "may not be entirely accurate, so the developers would like a .zip copy of this "
                              "device's SD card and matching clinician .pdf reports to make sure Quilm is handling "
                              "the data correctly.");
        QTest::newRow("usage only")
            << int(UsageOnly) << QStringLiteral("AirSense")
            << QStringLiteral("Non-data-capable device detected: \"Brand\" \"M1\"")
            << QStringLiteral("Non Data Capable Device")
            << QStringLiteral("Your Brand CPAP Device (Model M1) is unfortunately not a data capable model.\n\nI'm "
                              "sorry to report that Quilm can only track hours of use and very basic settings for "
                              "this device.");
        QTest::newRow("untested")
            << int(Untested) << QStringLiteral("AirSense")
            << QStringLiteral("Untested device detected: \"Brand\" \"M1\"") << QStringLiteral("Device Untested")
            << QStringLiteral("Your Brand CPAP Device (Model M1) has not been tested yet.\n\nIt seems similar enough "
                              "to other devices that it might work, but the developers would like a .zip copy of "
                              "this device's SD card and matching clinician .pdf reports to make sure it works with "
                              "Quilm.");
        QTest::newRow("unsupported")
            << int(Unsupported) << QStringLiteral("AirSense")
            << QStringLiteral("Unsupported device detected: \"Brand\" \"M1\"") << QStringLiteral("Device Unsupported")
            << QStringLiteral("Sorry, your Brand CPAP Device (M1) is not supported yet.\n\nThe developers need a .zip "
                              "copy of this device's SD card and matching clinician .pdf reports to make it work "
                              "with Quilm.");
    }

    // Batch mode only logs and leaves the profile's settings alone; with dialogs allowed the box
    // goes to the prompt layer, which has nobody to ask here and returns at once.
    void notices()
    {
        QFETCH(int, notice);
        QFETCH(QString, model);
        QFETCH(QString, warning);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const MachineInfo info = deviceInfo(model);
        {
            ImportUI batch(profile(), true);
            LogCapture log;
            notify(batch, Notice(notice), info);
            QCOMPARE(log.texts(QtWarningMsg), QStringList{warning});
            QCOMPARE(promptsLogged(log), 0);
            QVERIFY(profile()->cpap->brickWarning());
        }
        ImportUI dialogs(profile(), false);
        LogCapture log;
        notify(dialogs, Notice(notice), info);
        QCOMPARE(promptsLogged(log), 1);
        const QString expected = promptLine(title, text);
        bool found = false;
        for (const LogCapture::Line &line : log.lines())
            found = found || line.text.startsWith(expected);
        QVERIFY2(found, qPrintable(expected));
    }

    // A device that names itself with markup is named in each box as it stands.
    void deviceWordsStayText_data()
    {
        QTest::addColumn<int>("notice");
        QTest::newRow("unexpected data") << int(UnexpectedData);
        QTest::newRow("usage only") << int(UsageOnly);
        QTest::newRow("untested") << int(Untested);
        QTest::newRow("unsupported") << int(Unsupported);
    }
    void deviceWordsStayText()
    {
        QFETCH(int, notice);
        const QString words = QString::fromLatin1(kMarkupWords);
        MachineInfo info = deviceInfo(words);
        info.brand = words;
        info.modelnumber = words;
        ImportUI dialogs(profile(), false);
        ModalAnswers answers;
        notify(dialogs, Notice(notice), info);
        QCOMPARE(answers.shown.size(), 1);
        QVERIFY2(answers.shown.first().contains(words), qPrintable(answers.shown.first()));
    }

    void usageOnlyWarnsOncePerProfile()
    {
        ImportUI ui(profile(), false);
        LogCapture log;
        ui.onDeviceReportsUsageOnly(deviceInfo());
        ui.onDeviceReportsUsageOnly(deviceInfo());
        QCOMPARE(promptsLogged(log), 1);
        QVERIFY(!profile()->cpap->brickWarning());
        ImportUI next(profile(), false);
        next.onDeviceReportsUsageOnly(deviceInfo());
        QCOMPARE(promptsLogged(log), 1);
    }

    void untestedWarnsOncePerMachine_data()
    {
        QTest::addColumn<bool>("warnOn");
        QTest::addColumn<int>("prompts");
        QTest::newRow("warnings on") << true << 1;
        QTest::newRow("warnings off") << false << 0;
    }

    void untestedWarnsOncePerMachine()
    {
        QFETCH(bool, warnOn);
        QFETCH(int, prompts);
        profile()->session->setWarnOnUntestedMachine(warnOn);
        QCOMPARE(profile()->lookupMachine(QStringLiteral("S1"), QStringLiteral("ResMed")), nullptr);
        ImportUI ui(profile(), false);
        LogCapture log;
        ui.onDeviceIsUntested(deviceInfo());
        ui.onDeviceIsUntested(deviceInfo());
        QCOMPARE(promptsLogged(log), prompts);
        // The machine is in the profile either way.
        Machine *machine = profile()->lookupMachine(QStringLiteral("S1"), QStringLiteral("ResMed"));
        QVERIFY(machine);
        QCOMPARE(machine->m_untestedWarned, warnOn);
    }
};

QUILM_TEST_MAIN(TestImportUI)
#include "tst_importUI.moc"
