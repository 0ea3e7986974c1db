#include "DormLib/common/constants.h"
#include "DormLib/common/graphicsEngine.h"
#include "DormLib/import/serialOximeter.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "dialogs/oximeterImport.h"
#include "dialogs/sessionStrip.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "correctionFixture.h"
#include "support/filingProfile.h"
#include "support/modalAnswers.h"
#include "support/storedProfile.h"
#include "support/testFiles.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QDateTime kStart(QDate(2024, 3, 10), QTime(22, 0, 0));

// An oximeter whose recordings the test scripts: stored on the "device" (sent on request, as a
// command-driven model does) or read from any file named in files.
class FakeOximeter : public SerialOximeter
{
public:
    FakeOximeter(const QString &name, bool commands) : m_name(name), m_commands(commands) {}

    const QString &loaderName() const override { return m_name; }
    bool Detect(const QString &) override { return false; }
    int loaderVersion() const override { return 1; }

    int Open(const QString &path) override
    {
        clearAbort();
        readingStarted = false;
        if (path == QLatin1String("import"))
            return 1;
        if (path == QLatin1String("live")) {
            beginSession(kStart);
            return 1;
        }
        if (!files.contains(path))
            return 0;
        resetImportData();
        for (auto it = recordings.cbegin(); it != recordings.cend(); ++it)
            *sessionRecordsFor(it.key()) = it.value();
        startTime = recordings.firstKey();
        return 1;
    }

    bool openPort() override
    {
        importStarted = present;
        return present;
    }
    void closePort() override
    {
        importStarted = false;
        ++closed;
    }
    bool acceptsCommands() override { return m_commands; }
    QString deviceIdent() override { return ident; }
    void setDeviceID(const QString &id) override { ident = id; }
    int sessionCount() override { return int(recordings.size()); }
    QDateTime deviceDateTime(int index) override { return recordings.keys().value(index); }
    int sessionDuration(int index) override { return int(recordings.values().value(index).size()); }
    void requestSession(int index) override
    {
        requested << index;
        requestedStart = startTime;
        const QDateTime start = recordings.keys().value(index);
        beginSession(start);
        *oxirec = recordings.value(start);
        readingStarted = true;
        QTimer::singleShot(0, this, [this] { emit importComplete(this); });
    }

    QList<OxiSample> *sessionRecordsFor(const QDateTime &start)
    {
        beginSession(start);
        return oxirec;
    }

    // The recordings by start, as the device or a file holds them.
    QMap<QDateTime, QList<OxiSample>> recordings;
    QStringList files;
    QString ident;
    QList<int> requested;
    // The start the wizard had set when it requested a recording.
    QDateTime requestedStart;
    bool present = true;
    int closed = 0;

private:
    QString m_name;
    bool m_commands;
};

QList<OxiSample> readings(int n, quint8 pulse = 60, quint8 spo2 = 96)
{
    OxiSample sample;
    sample.pulse = pulse;
    sample.spo2 = spo2;
    return QList<OxiSample>(n, sample);
}

// Pixels of exactly colour c.
int pixelsOf(const QPixmap &pixmap, const QColor &c)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += (line[x] & 0xFFFFFF) == (c.rgb() & 0xFFFFFF) ? 1 : 0;
    }
    return n;
}

// The wizard as the screen shows it: a grab leaves the OpenGL graph view blank, so the view is
// drawn into its place.
QPixmap picture(QWidget &dialog, gGraphView &view)
{
    QPixmap page = dialog.grab();
    QPainter painter(&page);
    painter.drawPixmap(view.mapTo(&dialog, QPoint(0, 0)), view.renderPixmap());
    return page;
}

} // namespace

class OximeterImportTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoredProfile> m_stored;
    FakeOximeter *m_commanded = nullptr; // type 0
    FakeOximeter *m_live = nullptr;      // type 1
    FakeOximeter *m_files = nullptr;     // any file
    QTemporaryDir m_dir;
    int m_saved = 0;
    QStringList m_notes;
    QString m_chosenFile;
    QStringList m_fileFolders; // where the file chooser opened

    Profile *profile() const { return m_stored->profile(); }

    std::unique_ptr<OximeterImport> wizard(int type, bool onScreen = false)
    {
        profile()->oxi->setOximeterType(type);
        profile()->oxi->setSkipOxiIntroScreen(true);
        OximeterImportHooks hooks;
        hooks.dataSaved = [this] { ++m_saved; };
        hooks.chooseFile = [this](const QString &folder) {
            m_fileFolders << folder;
            return m_chosenFile;
        };
        hooks.showNotification = [this](const QString &text, const QString &title, int ms) {
            m_notes << QStringLiteral("%1: %2 (%3)").arg(title, text).arg(ms);
        };
        auto dialog = std::make_unique<OximeterImport>(profile(), nullptr, hooks);
        // Off the screen the wizard may hold the graph engine's OpenGL widget on any platform.
        dialog->setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
        dialog->show();
        return dialog;
    }

    static int page(OximeterImport &dialog) { return child<QStackedWidget>(dialog, "stackedWidget")->currentIndex(); }
    static void click(OximeterImport &dialog, const char *button)
    {
        QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
    }

    QString file(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        m_files->files << QFileInfo(path).canonicalFilePath() << path;
        return path;
    }

    // Clicks the file import and picks path; the boxes that follow as "title: text".
    QStringList importFile(OximeterImport &dialog, const QString &path)
    {
        m_chosenFile = path;
        ModalAnswers answers;
        click(dialog, "fileImportButton");
        QStringList boxes;
        for (int i = 0; i < answers.texts.size(); ++i)
            boxes << answers.titles.at(i) + QStringLiteral(": ") + answers.texts.at(i);
        return boxes;
    }

    // Stored sessions of the oximeter loader as "session id:count of pulse lists:count of SpO2 lists".
    QStringList storedSessions(const QString &loader) const
    {
        QStringList result;
        TestDatabase &db = m_stored->db();
        const int n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN machines m ON s.machine_id = m.id "
                                               "WHERE m.loader_name = ?"),
                                {loader})
                          .toInt();
        for (int i = 0; i < n; ++i) {
            const qint64 id = db.scalar(QStringLiteral("SELECT s.session_id FROM sessions s JOIN machines m ON "
                                                       "s.machine_id = m.id WHERE m.loader_name = ? "
                                                       "ORDER BY s.session_id LIMIT 1 OFFSET ?"),
                                        {loader, i})
                                  .toLongLong();
            auto lists = [&](ChannelID channel) {
                return db.scalar(QStringLiteral("SELECT COUNT(*) FROM event_lists e JOIN sessions s ON "
                                                "e.session_id = s.id WHERE s.session_id = ? AND e.channel_id = ?"),
                                 {id, channel})
                    .toInt();
            };
            result << QStringLiteral("%1:%2:%3").arg(id).arg(lists(ch::Pulse)).arg(lists(ch::SPO2));
        }
        return result;
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }
    // The profile's end deletes the registered loaders.
    void init()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        m_commanded = new FakeOximeter(QStringLiteral("CMS50F37"), true);
        m_live = new FakeOximeter(QStringLiteral("CMS50"), false);
        m_files = new FakeOximeter(QStringLiteral("FakeFileOximeter"), false);
        for (FakeOximeter *loader : {m_commanded, m_live, m_files})
            registerLoader(loader);
        m_saved = 0;
        m_notes.clear();
        m_fileFolders.clear();
    }
    void cleanup() { m_stored.reset(); }

    void oximeterTypeChoosesControls_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("enabled"); // direct, live, file
        QTest::addColumn<bool>("settingsPanel");
        QTest::addColumn<bool>("cms50Note");
        QTest::newRow("commanded CMS50") << 0 << "101" << true << false;
        QTest::newRow("live CMS50") << 1 << "111" << false << true;
        QTest::newRow("MD300W1 files") << 2 << "001" << false << false;
    }
    void oximeterTypeChoosesControls()
    {
        QFETCH(int, type);
        QFETCH(QString, enabled);
        QFETCH(bool, settingsPanel);
        QFETCH(bool, cms50Note);

        auto dialog = wizard(type == 0 ? 1 : 0);
        child<QComboBox>(*dialog, "oximeterType")->setCurrentIndex(type);

        QString state;
        for (const char *name : {"directImportButton", "liveImportButton", "fileImportButton"})
            state += child<QPushButton>(*dialog, name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(state, enabled);
        QCOMPARE(child<QWidget>(*dialog, "newCMS50settingsPanel")->isVisible(), settingsPanel);
        QCOMPARE(child<QWidget>(*dialog, "oldCMS50specific")->isVisible(), cms50Note);
        QCOMPARE(profile()->oxi->oximeterType(), type);
    }

    // Skipping the welcome opens on the import page; Information Page and Start go back and forth.
    void welcomeNavigation()
    {
        auto dialog = wizard(2);
        QCOMPARE(page(*dialog), 1);
        QVERIFY(child<QPushButton>(*dialog, "informationButton")->isVisible());
        QVERIFY(!child<QPushButton>(*dialog, "nextButton")->isVisible());

        click(*dialog, "informationButton");
        QCOMPARE(page(*dialog), 0);
        QVERIFY(child<QCheckBox>(*dialog, "skipWelcomeCheckbox")->isChecked());
        click(*dialog, "skipWelcomeCheckbox");
        QVERIFY(!profile()->oxi->skipOxiIntroScreen());
        click(*dialog, "nextButton");
        QCOMPARE(page(*dialog), 1);
        QVERIFY(!child<QPushButton>(*dialog, "nextButton")->isVisible());

        auto *name = child<QLineEdit>(*dialog, "cms50DeviceName");
        QVERIFY(!name->isEnabled());
        name->clear();
        click(*dialog, "cms50CheckName");
        QVERIFY(name->isEnabled());
        QTest::keyClicks(name, QStringLiteral("Bedroom9x"));
        QCOMPARE(name->text(), QStringLiteral("Bedroom"));
        QCOMPARE(profile()->oxi->defaultOxiDevice(), QStringLiteral("Bedroom"));
    }

    // A file with one recording goes straight to the start time; the save stores it at that start.
    void fileImportSaves()
    {
        m_files->recordings[kStart] = readings(120);
        const QString path = file(QStringLiteral("night.spo2"));
        auto dialog = wizard(2);

        importFile(*dialog, path);
        QCOMPARE(page(*dialog), 5);
        QVERIFY(child<QRadioButton>(*dialog, "radioSyncOximeter")->isChecked());
        QCOMPARE(child<QDateTimeEdit>(*dialog, "dateTimeEdit")->dateTime(), kStart);
        QCOMPARE(profile()->value(QStringLiteral("LastOximetryPath")).toString(), QFileInfo(path).canonicalFilePath());

        click(*dialog, "saveButton");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(storedSessions(QStringLiteral("FakeFileOximeter")),
                 QStringList{QStringLiteral("%1:1:1").arg(kStart.toSecsSinceEpoch())});
        QCOMPARE(m_saved, 1);
        QVERIFY(m_files->sessionRecords.isEmpty());

        // The next file chooser opens where this file was.
        auto next = wizard(2);
        importFile(*next, path);
        QCOMPARE(m_fileFolders.size(), 2);
        QCOMPARE(m_fileFolders.last(), QFileInfo(path).canonicalFilePath());
    }

    // A recording saved from a file is read again when that file has changed since: read on (a
    // copy made part way, then the whole file), it takes the stored one's place, what the whole
    // file gives is stored and the file is its source. The same file unchanged, an older shorter
    // copy of it, or another recording at its start replaces nothing.
    void changedFileReplacesItsRecording()
    {
        const QString path = file(QStringLiteral("night.spo2"));
        QVERIFY(testfiles::writeFile(path, QByteArray(200, 'a')));
        m_files->recordings[kStart] = readings(60, 60, 90);
        auto first = wizard(2);
        importFile(*first, path);
        click(*first, "saveButton");
        QCOMPARE(storedSessions(QStringLiteral("FakeFileOximeter")),
                 QStringList{QStringLiteral("%1:1:1").arg(kStart.toSecsSinceEpoch())});
        const QString samples = QStringLiteral("SELECT (end_time - start_time) / 1000 FROM sessions");
        QCOMPARE(m_stored->db().scalar(samples).toInt(), 59);

        QVERIFY(testfiles::writeFile(path, QByteArray(400, 'b')));
        m_files->recordings[kStart] = readings(60, 60, 90) + readings(60, 62, 95);
        auto second = wizard(2);
        importFile(*second, path);
        click(*second, "saveButton");
        QCOMPARE(second->result(), int(QDialog::Accepted));
        QCOMPARE(storedSessions(QStringLiteral("FakeFileOximeter")),
                 QStringList{QStringLiteral("%1:1:1").arg(kStart.toSecsSinceEpoch())});
        QCOMPARE(m_stored->db().scalar(samples).toInt(), 119);
        const QString noted = QStringLiteral("SELECT size FROM imported_files WHERE night = ?");
        const QVariantList night{QString::number(kStart.toSecsSinceEpoch())};
        QCOMPARE(m_stored->db().scalar(noted, night).toInt(), 400);

        const QString nothing = QStringLiteral("Something went wrong getting session data");
        const struct
        {
            const char *what;
            QList<OxiSample> recording;
            QString said;
        } kept[] = {{"unchanged", readings(60, 60, 90) + readings(60, 62, 95), nothing},
                    {"an older copy", readings(60, 60, 90), nothing},
                    {"another recording", readings(60, 70, 97) + readings(60, 75, 93),
                     QStringLiteral("Another recording is stored at this start; this one was not saved.")}};
        char bytes = 'c';
        for (const auto &again : kept) {
            if (qstrcmp(again.what, "unchanged") != 0)
                QVERIFY(testfiles::writeFile(path, QByteArray(300, bytes++)));
            m_files->recordings[kStart] = again.recording;
            auto third = wizard(2);
            importFile(*third, path);
            ModalAnswers answers;
            click(*third, "saveButton");
            QVERIFY2(answers.texts == QStringList{again.said}, again.what);
            QVERIFY2(m_stored->db().scalar(samples).toInt() == 119, again.what);
            QVERIFY2(m_stored->db().scalar(noted, night).toInt() == 400, again.what);
        }
    }

    // Several recordings in a file: the chosen row is the one saved.
    void fileImportChoosesRecording()
    {
        const QDateTime second = kStart.addDays(1);
        m_files->recordings[kStart] = readings(30);
        m_files->recordings[second] = readings(3661);
        auto dialog = wizard(2);

        importFile(*dialog, file(QStringLiteral("two.dat")));
        QCOMPARE(page(*dialog), 4);
        auto *table = child<QTableWidget>(*dialog, "tableOxiSessions");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 0)->text(), second.toString(Qt::ISODate));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("01:01:01"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("Oximeter Session 2"));

        table->selectRow(1);
        click(*dialog, "chooseSessionButton");
        QCOMPARE(page(*dialog), 5);
        click(*dialog, "saveButton");
        QCOMPARE(storedSessions(QStringLiteral("FakeFileOximeter")),
                 QStringList{QStringLiteral("%1:1:1").arg(second.toSecsSinceEpoch())});
    }

    // Two recordings that began at the same wall-clock time, once in each pass of the hour the
    // clocks go back: the chosen row is saved at its own start.
    void recordingInTheRepeatedHour()
    {
        TestZone berlin("Europe/Berlin");
        const QDateTime first(QDate(2025, 10, 26), QTime(0, 30), QTimeZone::utc());
        const QDateTime second = first.addSecs(3600);
        m_files->recordings[first.toLocalTime()] = readings(30);
        m_files->recordings[second.toLocalTime()] = readings(40);
        auto dialog = wizard(2);
        importFile(*dialog, file(QStringLiteral("repeated.dat")));
        auto *table = child<QTableWidget>(*dialog, "tableOxiSessions");
        QCOMPARE(table->item(0, 0)->text(), table->item(1, 0)->text());
        table->selectRow(1);
        click(*dialog, "chooseSessionButton");
        ModalAnswers answers;
        click(*dialog, "saveButton");
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(storedSessions(QStringLiteral("FakeFileOximeter")),
                 QStringList{QStringLiteral("%1:1:1").arg(second.toSecsSinceEpoch())});
    }

    // A database that refuses the session is told, not passed over as a success.
    void storeFailureIsTold()
    {
        m_files->recordings[kStart] = readings(60);
        auto dialog = wizard(2);
        importFile(*dialog, file(QStringLiteral("refused.spo2")));
        QVERIFY(m_stored->db().exec(QStringLiteral(
            "CREATE TEMP TRIGGER refuse_sessions BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'refused'); END")));

        ModalAnswers answers;
        click(*dialog, "saveButton");
        QCOMPARE(answers.texts, QStringList{"The oximetry session could not be saved to the database."});
        QVERIFY(storedSessions(QStringLiteral("FakeFileOximeter")).isEmpty());
    }

    void unreadableFileIsRefused()
    {
        auto dialog = wizard(2);
        const QString path = m_dir.filePath(QStringLiteral("other.spo"));
        QFile(path).open(QIODevice::WriteOnly);

        QCOMPARE(importFile(*dialog, path),
                 QStringList{QStringLiteral("Warning: No Oximetry module could parse the given file:\n\n") + path});
        QCOMPARE(page(*dialog), 1);
        QVERIFY(profile()->value(QStringLiteral("LastOximetryPath")).toString().isEmpty());
    }

    void shortRecordingsAreNotSaved_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("saved");
        QTest::newRow("nine") << 9 << false;
        QTest::newRow("ten") << 10 << true;
    }
    void shortRecordingsAreNotSaved()
    {
        QFETCH(int, records);
        QFETCH(bool, saved);
        m_files->recordings[kStart] = readings(records);
        auto dialog = wizard(2);
        importFile(*dialog, file(QStringLiteral("short.spo2")));

        click(*dialog, "saveButton");
        QCOMPARE(dialog->isVisible(), !saved);
        QCOMPARE(storedSessions(QStringLiteral("FakeFileOximeter")).size(), saved ? 1 : 0);
    }

    // A start typed by hand is the saved session's id, its first pulse reading exactly there.
    void startSetByHand()
    {
        m_files->recordings[kStart] = readings(60);
        auto dialog = wizard(2);
        importFile(*dialog, file(QStringLiteral("hand.spo2")));
        const QDateTime chosen = kStart.addSecs(-1234);
        child<QDateTimeEdit>(*dialog, "dateTimeEdit")->setDateTime(chosen);
        click(*dialog, "saveButton");

        const qint64 id = chosen.toSecsSinceEpoch();
        QCOMPARE(storedSessions(QStringLiteral("FakeFileOximeter")), QStringList{QStringLiteral("%1:1:1").arg(id)});
        QCOMPARE(m_stored->db()
                     .scalar(QStringLiteral("SELECT e.first_time FROM event_lists e JOIN sessions s ON e.session_id = "
                                            "s.id WHERE s.session_id = ? AND e.channel_id = ?"),
                             {id, ch::Pulse})
                     .toLongLong(),
                 id * 1000);
    }

    // Syncing to CPAP: the day's sessions in turn colours, Back and Forward stop at the ends.
    void cpapSessionsOfTheNight()
    {
        Machine *cpap = profile()->CreateMachine(MachineInfo(MT_CPAP, 0, QStringLiteral("TestCPAP"),
                                                             QStringLiteral("Acme"), QStringLiteral("Breather"),
                                                             QString(), QStringLiteral("C-1"), QString()));
        const QList<QDateTime> starts = {kStart.addSecs(-1800), kStart.addSecs(3600), kStart.addSecs(3 * 3600),
                                         kStart.addSecs(5 * 3600)};
        for (const QDateTime &start : starts)
            QVERIFY(cpap->AddSession(FilingProfile::session(cpap, start.toMSecsSinceEpoch(), 60)));
        // Two nights on, so that the night between lies in the calendar's range without CPAP data.
        QVERIFY(cpap->AddSession(FilingProfile::session(cpap, kStart.addDays(2).toMSecsSinceEpoch(), 60)));
        m_files->recordings[kStart] = readings(60);
        auto dialog = wizard(2);
        importFile(*dialog, file(QStringLiteral("sync.spo2")));

        click(*dialog, "radioSyncCPAP");
        auto *bar = child<SessionStrip>(*dialog, "sessbar");
        auto *edit = child<QDateTimeEdit>(*dialog, "dateTimeEdit");
        QCOMPARE(bar->count(), 4);
        QStringList colours;
        for (int i = 0; i < bar->count(); ++i)
            colours << bar->color(i).name();
        QCOMPARE(colours, QStringList({"#ffffe0", "#ffe0ff", "#e0ffff", "#ffffe0"}));
        QCOMPARE(edit->dateTime(), starts.first());
        QVERIFY(child<QLabel>(*dialog, "sessbarLabel")->text().startsWith(QStringLiteral("4 session(s) on ")));

        click(*dialog, "sessionBackButton");
        QCOMPARE(bar->selected, 0);
        for (int i = 0; i < 5; ++i)
            click(*dialog, "sessionForwardButton");
        QCOMPARE(bar->selected, 3);
        QCOMPARE(edit->dateTime(), starts.last());

        child<QCalendarWidget>(*dialog, "calendarWidget")->setSelectedDate(kStart.date().addDays(1));
        QVERIFY(child<QLabel>(*dialog, "sessbarLabel")->text().startsWith(QStringLiteral("No CPAP data available on ")));
        QCOMPARE(edit->dateTime(), QDateTime(kStart.date().addDays(1), kStart.time()));

        dialog->grab().save(testfiles::picturePath(QStringLiteral("oximeterImportSync.png")));
    }

    // A device with two recordings lists them; the chosen one is requested and saved.
    void deviceImport()
    {
        const QDateTime second = kStart.addDays(1);
        m_commanded->recordings[kStart] = readings(20);
        m_commanded->recordings[second] = readings(40);
        m_commanded->ident = QStringLiteral("Bedroom");
        profile()->oxi->setDefaultOxiDevice(QStringLiteral("Bedroom"));
        auto dialog = wizard(0);

        ModalAnswers boxes;
        click(*dialog, "directImportButton");
        QCOMPARE(page(*dialog), 4);
        auto *table = child<QTableWidget>(*dialog, "tableOxiSessions");
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(table->item(0, 2)->text().endsWith(QStringLiteral(", session 1")));
        table->selectRow(1);
        click(*dialog, "chooseSessionButton");
        QCOMPARE(m_commanded->requested, QList<int>{1});
        QCOMPARE(m_commanded->requestedStart, second);
        QTRY_COMPARE(page(*dialog), 5);
        click(*dialog, "saveButton");

        QCOMPARE(storedSessions(QStringLiteral("CMS50F37")),
                 QStringList{QStringLiteral("%1:1:1").arg(second.toSecsSinceEpoch())});
        QVERIFY(boxes.titles.isEmpty());
    }

    void deviceNameDiffers_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("ident");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("renamed") << true << "Kitchen"
                                 << QStringList{"Information: Renaming this oximeter from 'Bedroom' to 'Kitchen' (5000)"}
                                 << QStringList{};
        QTest::newRow("kept") << false << "Bedroom" << QStringList{} << QStringList{"Information"};
    }
    void deviceNameDiffers()
    {
        QFETCH(bool, rename);
        QFETCH(QString, ident);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, boxes);
        m_commanded->recordings[kStart] = readings(20);
        m_commanded->ident = QStringLiteral("Bedroom");
        profile()->oxi->setDefaultOxiDevice(QStringLiteral("Kitchen"));
        auto dialog = wizard(0);
        if (rename)
            click(*dialog, "cms50CheckName");

        ModalAnswers answers;
        click(*dialog, "directImportButton");
        QCOMPARE(answers.titles, boxes);
        QCOMPARE(m_notes, notes);
        QCOMPARE(m_commanded->ident, ident);
        QTRY_COMPARE(page(*dialog), 5); // one recording: uploaded without a choice
    }

    void deviceWithoutRecordings()
    {
        auto dialog = wizard(0);
        click(*dialog, "directImportButton");
        QCOMPARE(child<QLabel>(*dialog, "directImportStatus")->text(),
                 QStringLiteral("Your oximeter did not have any valid sessions."));
        QCOMPARE(child<QPushButton>(*dialog, "cancelButton")->text(), QStringLiteral("Close"));
    }

    void noDeviceFound()
    {
        m_commanded->present = false;
        auto dialog = wizard(0);
        dialog->setDetectionTimeout(300);
        click(*dialog, "directImportButton");
        QCOMPARE(child<QLabel>(*dialog, "directImportStatus")->text(),
                 QStringLiteral("Could not detect any connected oximeter devices."));
        QVERIFY(child<QPushButton>(*dialog, "retryButton")->isVisible());
    }

    // A live recording: digits and finger state follow the readings; the save puts the
    // plethysmogram and the 20 ms readings at the chosen start.
    void liveRecording()
    {
        auto dialog = wizard(1);
        click(*dialog, "liveImportButton");
        QCOMPARE(page(*dialog), 3);
        QVERIFY(child<QPushButton>(*dialog, "stopButton")->isVisible());
        auto *status = child<QLabel>(*dialog, "liveStatusLabel");
        auto *pulse = child<QLCDNumber>(*dialog, "pulseDisplay");

        *m_live->oxirec = readings(1, 0, 0);
        QTRY_COMPARE(status->text(), QStringLiteral("Finger not detected"));
        *m_live->oxirec = readings(100, 7, 97);
        QTRY_COMPARE(status->text(), QStringLiteral("Recording..."));
        QTRY_COMPARE(pulse->intValue(), 7);
        QCOMPARE(child<QLCDNumber>(*dialog, "spo2Display")->intValue(), 97);
        emit m_live->updatePlethy(QByteArray(25, char(40)));
        emit m_live->updatePlethy(QByteArray(25, char(-3)));

        dialog->grab().save(testfiles::picturePath(QStringLiteral("oximeterImportLive.png")));
        click(*dialog, "stopButton");
        QVERIFY(!child<QPushButton>(*dialog, "stopButton")->isVisible());
        QCOMPARE(m_live->closed > 0, true);
        click(*dialog, "syncButton");
        QCOMPARE(page(*dialog), 5);
        QCOMPARE(child<QLabel>(*dialog, "labelSyncOximeter")->text(),
                 QStringLiteral("I want to use the time my computer recorded for this live oximetry session."));
        const QDateTime chosen = kStart.addSecs(600);
        child<QDateTimeEdit>(*dialog, "dateTimeEdit")->setDateTime(chosen);
        click(*dialog, "saveButton");

        const qint64 id = chosen.toSecsSinceEpoch();
        QCOMPARE(storedSessions(QStringLiteral("CMS50")), QStringList{QStringLiteral("%1:1:1").arg(id)});
        auto value = [&](const char *column, ChannelID channel) {
            return m_stored->db()
                .scalar(QStringLiteral("SELECT e.%1 FROM event_lists e JOIN sessions s ON e.session_id = s.id "
                                       "WHERE s.session_id = ? AND e.channel_id = ?")
                            .arg(QLatin1String(column)),
                        {id, channel})
                .toLongLong();
        };
        QCOMPARE(value("first_time", ch::Plethy), id * 1000);
        QCOMPARE(value("count", ch::Plethy), 50);
        QCOMPARE(value("last_time", ch::Pulse), id * 1000 + 99 * 20);
    }

    // The plethysmogram blocks the oximeter sends scroll through the live graph, which shows the
    // last 20 s and, once stopped, the whole recording.
    void livePlethysmogramScrolls()
    {
        auto dialog = wizard(1);
        dialog->resize(900, 700);
        click(*dialog, "liveImportButton");
        auto *view = dialog->findChild<gGraphView *>(QStringLiteral("liveView"));
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("liveText")) == nullptr);
        QCOMPARE(view->emptyText(), QStringLiteral("Starting up..."));
        gGraph *graph = view->findGraph(QStringLiteral("Plethy"));
        QVERIFY(graph);
        const QColor wave = schema::channel[ch::Plethy].defaultColor();
        const int before = pixelsOf(view->renderPixmap(), wave);

        // 30 s of a pulse wave at 60 beats a minute, 50 samples a second, in blocks of 25 as the
        // port delivers them: a quick rise to 100 and a slow fall towards 10.
        int low = 127;
        int high = -128;
        for (int block = 0; block < 60; ++block) {
            QByteArray samples;
            for (int i = 0; i < 25; ++i) {
                const double phase = ((block * 25 + i) % 50) / 50.0;
                const double pulse = phase < 0.16 ? phase / 0.16 : std::exp(-(phase - 0.16) * 3.5);
                const int value = int(std::lround(10 + 90 * pulse));
                low = std::min(low, value);
                high = std::max(high, value);
                samples.append(char(value));
            }
            emit m_live->updatePlethy(samples);
        }
        const qint64 start = kStart.toMSecsSinceEpoch();
        const qint64 end = start + 1500 * 20;
        QTRY_COMPARE(graph->shownMaxX(), end);
        QCOMPARE(graph->shownMinX(), end - 20000);
        QVERIFY(graph->zoomLocked());
        qint64 from = 0;
        qint64 to = 0;
        view->GetXBounds(from, to);
        QCOMPARE(from, end - 20000);
        QCOMPARE(to, end);
        QCOMPARE(graph->minY(), float(low));
        QCOMPARE(graph->maxY(), float(high));
        const QPixmap scrolling = view->renderPixmap();
        QVERIFY2(pixelsOf(scrolling, wave) > before + 500, qPrintable(QString::number(pixelsOf(scrolling, wave))));
        QVERIFY(picture(*dialog, *view).save(testfiles::picturePath(QStringLiteral("oximeterImportLiveGraph.png"))));

        click(*dialog, "stopButton");
        QCOMPARE(graph->shownMinX(), start);
        QCOMPARE(graph->shownMaxX(), end);
        QVERIFY(!graph->zoomLocked());
        QVERIFY(picture(*dialog, *view).save(testfiles::picturePath(QStringLiteral("oximeterImportLiveStopped.png"))));
    }

    // Without the graph the digits keep going at a slower pace.
    void liveGraphSwitchedOff()
    {
        auto dialog = wizard(1);
        click(*dialog, "liveImportButton");
        auto *view = dialog->findChild<gGraphView *>(QStringLiteral("liveView"));
        QVERIFY(view);
        gGraph *graph = view->findGraph(QStringLiteral("Plethy"));
        QVERIFY(graph);
        *m_live->oxirec = readings(10, 65, 95);
        QTRY_COMPARE(child<QLCDNumber>(*dialog, "pulseDisplay")->intValue(), 65);
        click(*dialog, "showLiveGraphs");
        QVERIFY(!graph->visible());
        *m_live->oxirec = readings(10, 71, 94);
        QTRY_COMPARE(child<QLCDNumber>(*dialog, "pulseDisplay")->intValue(), 71);
        emit m_live->updatePlethy(QByteArray(50, char(30)));
        QTest::qWait(600);
        QCOMPARE(graph->shownMaxX(), kStart.toMSecsSinceEpoch()); // not scrolled while hidden
        click(*dialog, "showLiveGraphs");
        QVERIFY(graph->visible());
        QTRY_COMPARE(graph->shownMaxX(), kStart.toMSecsSinceEpoch() + 1000);
    }

    // A window on a screen without OpenGL cannot hold the graph view: the recording goes on
    // with its texts in large type.
    void liveViewWithoutOpenGL()
    {
        if (getOpenGLVersionString() != kOpenGLVersionNone)
            QSKIP("OpenGL is available here");
        auto dialog = wizard(1, true);
        click(*dialog, "liveImportButton");
        QVERIFY(dialog->findChild<gGraphView *>() == nullptr);
        auto *text = dialog->findChild<QLabel *>(QStringLiteral("liveText"));
        QVERIFY(text);
        QVERIFY(text->isVisible());
        QCOMPARE(text->text(), QStringLiteral("Starting up..."));
        emit m_live->updatePlethy(QByteArray(25, char(40)));
        *m_live->oxirec = readings(3, 0, 0);
        QTRY_COMPARE(text->text(), QStringLiteral("Finger not detected"));
        click(*dialog, "stopButton");
        QCOMPARE(text->text(), QStringLiteral("Live Oximetry Stopped"));
    }

    void cancelClosesThePort()
    {
        m_commanded->recordings[kStart] = readings(20);
        auto dialog = wizard(0);
        click(*dialog, "directImportButton");
        QTRY_COMPARE(page(*dialog), 5);
        const int closed = m_commanded->closed;
        click(*dialog, "cancelButton");
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(m_commanded->closed, closed + 1);
        QVERIFY(m_commanded->sessionRecords.isEmpty());
        QVERIFY(storedSessions(QStringLiteral("CMS50F37")).isEmpty());
    }

    // Every name of the oximeter list shows whole, in the box and in its open list, at the font
    // the program starts with.
    void typeListShowsWholeNames()
    {
        const QFont font = QApplication::font();
        const auto restoreFont = qScopeGuard([font]() { QApplication::setFont(font); });
        QFont programFont = font;
        programFont.setPointSize(10);
        QApplication::setFont(programFont);
        auto dialog = wizard(0);
        auto *types = child<QComboBox>(*dialog, "oximeterType");
        types->showPopup();
        QAbstractItemView *list = types->view();
        QTRY_VERIFY(list->isVisible());
        QVERIFY(list->window()->grab().save(testfiles::picturePath(QStringLiteral("oximeterTypeList.png"))));
        // The list is as wide as a menu of the same names: it draws them as menu entries.
        QMenu menu;
        menu.setFont(types->font());
        const QFontMetrics metrics(types->font());
        QStyleOptionComboBox option;
        option.initFrom(types);
        const QRect field = types->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types);
        for (int i = 0; i < types->count(); ++i) {
            menu.addAction(types->itemText(i));
            QVERIFY2(field.width() >= metrics.horizontalAdvance(types->itemText(i)), qPrintable(types->itemText(i)));
        }
        QVERIFY(list->window()->width() >= menu.sizeHint().width());
        types->hidePopup();
    }

    void pictures()
    {
        auto dialog = wizard(0);
        QVERIFY(dialog->grab().save(testfiles::picturePath(QStringLiteral("oximeterImportSelection.png"))));
        click(*dialog, "informationButton");
        QVERIFY(dialog->grab().save(testfiles::picturePath(QStringLiteral("oximeterImportWelcome.png"))));
    }
};

QUILM_TEST_MAIN(OximeterImportTest)

#include "tst_oximeterImport.moc"
