#include "DormLib/loaders/intellipap/intellipapLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/intellipap/intellipapCard.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace intellipapcard;

namespace {

const QString kSerial = QStringLiteral("DV6SN0001");

QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

qint64 id(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

// A night from 22:00 to 23:00: flow from 22:00:00 to 22:09:58, a minute record from 22:00 to
// 22:59 (APAP 4 to 12), an obstructive apnea of 10 s ending at 22:30:10 and one the device
// rates too low to count.
void addNight(DV6Card &card, int day)
{
    const QDateTime start = at(day, 22, 0);
    card.u << uRecord(start, at(day, 23, 0));
    card.s << sRecord(start);
    for (int i = 0; i < 300; ++i)
        card.r << rRecord(start.addSecs(2 * i), 100, 80, 82, 0x12, 0x01);
    for (int i = 0; i < 60; ++i)
        card.l << lRecord(start.addSecs(60 * i), 30, 10, 450, 15, 90, 40, 120);
    card.e << eRecord(at(day, 22, 30, 10), at(day, 22, 30, 20), 2) << eRecord(at(day, 22, 40), at(day, 22, 40, 20), 2, 2);
}

DV6Card nights(const QList<int> &days, quint32 wrap = 1)
{
    DV6Card card;
    card.wrap = wrap;
    for (int d : days)
        addNight(card, d);
    return card;
}

// Aborts once the data files are being read, as the abort button would.
class AbortingLoader : public IntellipapLoader
{
public:
    AbortingLoader()
    {
        connect(this, &MachineLoader::updateMessage, this, [this](const QString &message) {
            if (message == QLatin1String("Reading data files..."))
                abortImport();
        });
    }
};

} // namespace

// DV6 cards imported as the application imports them: ring files read oldest first, sessions
// and their data, the history kept in the backup folder and imported from there again.
class TestIntellipapDV6 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    QString card() const { return m_card->path(); }
    int import() { return m_import->import(card()); }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    int eventCount(const QDateTime &start, ChannelID channel) const
    {
        return m_import->eventCount(id(start), int(channel));
    }
    QVariant setting(const QDateTime &start, ChannelID channel) const
    {
        return m_import->db().scalar(QStringLiteral("SELECT CASE st.data_type WHEN 'text' THEN st.json_value ELSE "
                                                    "st.value END FROM session_settings st JOIN sessions s ON "
                                                    "s.id = st.session_id WHERE s.session_id = %1 AND "
                                                    "st.channel_id = %2")
                                         .arg(id(start))
                                         .arg(channel));
    }
    QList<QPair<qint64, float>> events(const QDateTime &start, ChannelID channel)
    {
        QList<QPair<qint64, float>> out;
        Machine *m = m_import->machine(kSerial);
        Session *s = m ? m->SessionExists(SessionID(id(start))) : nullptr;
        if (!s || !s->OpenEvents())
            return out;
        for (EventList *list : s->eventlist().value(channel))
            for (quint32 i = 0; i < list->count(); ++i)
                out.append({list->time(i), list->data(i)});
        return out;
    }
    QString historyPath()
    {
        Machine *m = m_import->machine(kSerial);
        return m ? m->getBackupPath() + "/HISTORY" : QString();
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        IntellipapLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<IntellipapLoader>()));
        m_import->profile()->session->setBackupCardData(true);
        m_card = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // Identity, sessions, flow, minute data, events and settings of a wrapped card; the history
    // and settings copy; after a restart the same card adds nothing.
    void cardImports()
    {
        QVERIFY(writeDV6(card(), nights({1, 2})));
        LogCapture log;
        QCOMPARE(import(), 2);
        QCOMPARE(log.problems(), QStringList());

        QCOMPARE(rows("SELECT loader_name, brand, serial_number, model, model_number, series FROM machines"),
                 QStringLiteral("Intellipap|DeVilbiss|DV6SN0001|Blue AutoPlus|DV64E|DV6"));
        const QDateTime night = at(1, 22, 0);
        QCOMPARE(rows(QStringLiteral("SELECT start_time, end_time FROM sessions WHERE session_id = %1").arg(id(night))),
                 QStringLiteral("%1|%2").arg(night.toMSecsSinceEpoch()).arg(at(1, 23, 0).toMSecsSinceEpoch()));
        QCOMPARE(eventCount(night, ch::FlowRate), 300 * 50);
        QCOMPARE(events(night, ch::FlowRate).first().second, 1.0F);
        // Pressure of the flow records; the minute records add theirs only after the flow ends
        // (22:11 to 22:59, two values each).
        QCOMPARE(eventCount(night, ch::Pressure), 600 + 2 * 49);
        QCOMPARE(events(night, ch::Pressure).first().second, 8.0F);
        QCOMPARE(events(night, ch::FLG).first().second, 1.0F);
        QCOMPARE(events(night, ch::Snore).first().second, 2.0F);
        QCOMPARE(eventCount(night, ch::LeakTotal), 60);
        // 450 ml at 15 breaths a minute.
        QCOMPARE(events(night, ch::MinuteVent).first().second, 6.0F);
        QCOMPARE(events(night, ch::Obstructive),
                 (QList<QPair<qint64, float>>{{at(1, 22, 30).toMSecsSinceEpoch(), 10}}));
        QCOMPARE(setting(night, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(night, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(night, ch::PressureMax).toDouble(), 12.0);

        const QString history = historyPath();
        for (const char *name : {"U_20240301.BIN", "R_20240301.BIN", "E_20240301.BIN", "SET_20240302.BIN"})
            QVERIFY2(QFile::exists(history + "/" + name), name);
        QVERIFY(QFile::exists(history + "/../DV6/VER.BIN"));

        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        const QStringList files = QDir(history).entryList(QDir::Files);
        QCOMPARE(import(), 0);
        QCOMPARE(m_import->snapshot(), before);
        QCOMPARE(QDir(history).entryList(QDir::Files), files);
    }

    // A changed settings file gets a dated copy, unless that date has one already.
    void settingsHistory()
    {
        QVERIFY(writeDV6(card(), nights({1})));
        QCOMPARE(import(), 1);
        DV6Card later = nights({1, 2});
        later.settings = "settings v2";
        QVERIFY(writeDV6(card(), later));
        QCOMPARE(import(), 1);
        QCOMPARE(QDir(historyPath()).entryList({"SET_*.BIN"}, QDir::Files),
                 (QStringList{"SET_20240301.BIN", "SET_20240302.BIN"}));
        later.settings = "settings v3";
        QVERIFY(writeDV6(card(), later));
        LogCapture log;
        QCOMPARE(import(), 0);
        QCOMPARE(log.problems().filter("DV6 backup could not copy").size(), 1);
    }

    // Sessions the machine refuses (before the import cut-off) are neither stored nor counted;
    // their data stays in the history, from which importing the backup folder brings them in.
    void refusedSessionsAndHistoryImport()
    {
        QVERIFY(writeDV6(card(), nights({1, 2})));
        m_import->profile()->session->setIgnoreOlderSessions(true);
        m_import->profile()->session->setIgnoreOlderSessionsDate(QDate(2024, 3, 2));
        QCOMPARE(import(), 1);
        QCOMPARE(rows("SELECT session_id FROM sessions"), QString::number(id(at(2, 22, 0))));

        // The device overwrote the first night.
        QVERIFY(writeDV6(card(), nights({2, 3})));
        QCOMPARE(import(), 1);

        m_import->profile()->session->setIgnoreOlderSessions(false);
        Machine *m = m_import->machine(kSerial);
        QVERIFY(m);
        const QStringList before = QDir(historyPath()).entryList(QDir::Files);
        QCOMPARE(m_import->import(m->getBackupPath()), 1);
        QCOMPARE(eventCount(at(1, 22, 0), ch::FlowRate), 300 * 50);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 3);
        QCOMPARE(QDir(historyPath()).entryList(QDir::Files), before);
    }

    // An aborted import stores nothing and reports no sessions.
    void abortStoresNothing()
    {
        QVERIFY(writeDV6(card(), nights({1, 2})));
        AbortingLoader loader;
        QCOMPARE(m_import->import(loader, card()), 0);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 0);
    }

    // A damaged data file is skipped with a warning naming it; the rest of the card imports.
    // Without an identity, settings or sessions nothing is imported.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QByteArray pointer = ringFile(120, {QByteArray(120, '\0')}, 1);
        pointer[18] = 9;
        QTest::newRow("flow pointer outside") << "R.BIN" << pointer << 2;
        QTest::newRow("events too short") << "E.BIN" << ringFile(4, {QByteArray(4, '\0')}, 1) << 2;
        QTest::newRow("no version") << "VER.BIN" << QByteArray() << -1;
        QTest::newRow("no sessions") << "U.BIN" << ringFile(8, {}, 0) << -1;
        QTest::newRow("no settings") << "SET.BIN" << QByteArray() << -1;
        QTest::newRow("no minute data") << "L.BIN" << QByteArray() << -1;
    }
    void damagedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QVERIFY(writeDV6(card(), nights({1, 2})));
        const QString path = card() + "/DV6/" + file;
        QVERIFY(QFile::remove(path));
        if (!content.isEmpty() || file == QLatin1String("U.BIN")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        LogCapture log;
        QTEST(import(), "result");
        QFETCH(int, result);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), qMax(result, 0));
        if (result > 0) {
            QCOMPARE(log.problems().size(), 1);
            QVERIFY(log.problems().first().contains(path));
        }
    }
};

QUILM_TEST_GUILESS_MAIN(TestIntellipapDV6)
#include "tst_intellipapDV6.moc"
