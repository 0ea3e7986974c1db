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

const QString kSerial = QStringLiteral("IP5001");

QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

qint64 id(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

// A row a minute from start; pressure 95 (9.5 cmH2O), settings 4 to 12 cmH2O.
QList<DV5Row> minutes(const QDateTime &start, int count)
{
    QList<DV5Row> rows;
    for (int i = 0; i < count; ++i) {
        DV5Row row;
        row.time = start.addSecs(60 * i);
        row.pressure = 95;
        row.lower = 40;
        row.upper = 120;
        row.tidal = 500;
        row.rate = 12;
        row.totalLeak = 20;
        row.maxLeak = 30;
        rows << row;
    }
    return rows;
}

// Two nights in APAP (mode 1 without EPAP).
DV5Card twoNights()
{
    DV5Card card;
    card.settings = {{"Sn", kSerial}, {"Mn", "IntelliPAP AutoAdjust"}, {"Mo", "1"}, {"Pe", "0"},
                     {"Pd", "45"},    {"Dt", "200"},                  {"Sf", "2"}, {"Sm", "1"},
                     {"Xy", "abc"},   {"Pu", "150"}};
    card.sessions = {{at(1, 22, 0), at(1, 22, 59)}, {at(2, 22, 0), at(2, 23, 0)}};
    card.rows = minutes(at(1, 22, 0), 60) + minutes(at(2, 22, 0), 61);
    return card;
}

} // namespace

// DV5 cards imported as the application imports them: identity, settings, big-endian records,
// sessions matched by their index spans, ramps, re-imports and the card backup.
class TestIntellipapDV5 : public QObject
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
        m_card = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // The card's machine, sessions, events and settings; after a restart the same card adds nothing.
    void cardImports()
    {
        QVERIFY(writeDV5(card(), twoNights()));
        LogCapture log;
        QCOMPARE(import(), 2);
        QCOMPARE(log.problems(), QStringList());

        QCOMPARE(rows("SELECT loader_name, brand, serial_number, model, series FROM machines"),
                 QStringLiteral("Intellipap|DeVilbiss|IP5001|IntelliPAP AutoAdjust|Intellipap"));
        Machine *m = m_import->machine(kSerial);
        QVERIFY(m);
        QCOMPARE(m->getInfo().properties.value(QStringLiteral("Xy")), QStringLiteral("abc"));
        QVERIFY(!m->getInfo().properties.contains(QStringLiteral("Max Pressure")));

        const QDateTime first = at(1, 22, 0);
        QCOMPARE(rows(QStringLiteral("SELECT start_time, end_time FROM sessions WHERE session_id = %1").arg(id(first))),
                 QStringLiteral("%1|%2").arg(first.toMSecsSinceEpoch()).arg(first.addSecs(59 * 60).toMSecsSinceEpoch()));
        QCOMPARE(eventCount(first, ch::Pressure), 60);
        // Pressure 95 is stored as 9; 500 ml at 12 breaths a minute is 6 l/min.
        QCOMPARE(events(first, ch::Pressure).first().second, 9.0F);
        QCOMPARE(events(first, ch::MinuteVent).first().second, 6.0F);
        QCOMPARE(events(first, ch::TidalVolume).first().second, 500.0F);
        QCOMPARE(setting(first, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(first, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(first, ch::PressureMax).toDouble(), 12.0);
        QCOMPARE(setting(first, ch::RampTime).toDouble(), 20.0);
        QCOMPARE(setting(first, ch::RampPressure).toDouble(), 4.5);
        QCOMPARE(setting(first, INTPSmartFlexLevel).toInt(), 2);
        QCOMPARE(setting(first, INTPSmartFlexMode).toInt(), 1);

        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        QCOMPARE(import(), 0);
        QCOMPARE(m_import->snapshot(), before);
    }

    // The device's mode and EPAP decide the mode and which pressures are stored.
    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("epap");
        QTest::addColumn<int>("papMode");
        QTest::addColumn<bool>("bilevel");
        QTest::newRow("cpap") << "0" << "0" << 1 << false;
        QTest::newRow("apap") << "1" << "0" << 2 << false;
        QTest::newRow("bilevel") << "1" << "40" << 3 << true;
        QTest::newRow("unknown") << "7" << "0" << 0 << false;
    }
    void modes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, epap);
        DV5Card card = twoNights();
        card.settings[2].second = mode;
        card.settings[3].second = epap;
        for (DV5Row &row : card.rows)
            row.support = 30;
        QVERIFY(writeDV5(this->card(), card));
        QCOMPARE(import(), 2);
        const QDateTime first = at(1, 22, 0);
        QTEST(setting(first, ch::PAPMode).toInt(), "papMode");
        QFETCH(bool, bilevel);
        QCOMPARE(eventCount(first, ch::Pressure), bilevel ? 0 : 60);
        QCOMPARE(eventCount(first, ch::IPAP), bilevel ? 60 : 0);
        if (bilevel) {
            QCOMPARE(events(first, ch::EPAP).first().second, 6.0F); // (95 - 30) / 10
            QCOMPARE(setting(first, ch::EPAP).toDouble(), 4.0);
            QCOMPARE(setting(first, ch::IPAP).toDouble(), 12.0);
            QCOMPARE(setting(first, ch::PS).toDouble(), 3.0);
        }
        QCOMPARE(setting(first, ch::Pressure).isNull(), mode != QLatin1String("0"));
    }

    // Records belong to the first span holding them (its end included); a doubled index start
    // keeps one session with the later span; a record outside every span is dropped.
    void matchesRecordsToSpans()
    {
        DV5Card card = twoNights();
        card.sessions = {{at(1, 22, 0), at(1, 22, 30)}, {at(1, 22, 0), at(1, 22, 59)}, {at(2, 22, 0), at(2, 23, 0)}};
        card.rows << minutes(at(3, 22, 0), 3);
        QVERIFY(writeDV5(this->card(), card));
        LogCapture log;
        QCOMPARE(import(), 2);
        QCOMPARE(eventCount(at(1, 22, 0), ch::Pressure), 60);
        QCOMPARE(eventCount(at(2, 22, 0), ch::Pressure), 61);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 2);
        QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("has double ups")).size(), 1);
    }

    // A ramp lasts while the pressure is below the lower setting; one still running at the
    // session's last record ends there.
    void ramps()
    {
        DV5Card card = twoNights();
        for (int i = 0; i < 5; ++i)
            card.rows[i].pressure = 30; // 22:00 to 22:04 below 4.0
        for (int i = 115; i < card.rows.size(); ++i)
            card.rows[i].pressure = 30; // the second night's last minutes
        QVERIFY(writeDV5(this->card(), card));
        QCOMPARE(import(), 2);
        QCOMPARE(events(at(1, 22, 0), ch::Ramp),
                 (QList<QPair<qint64, float>>{{at(1, 22, 5).toMSecsSinceEpoch(), 300}}));
        QCOMPARE(events(at(2, 22, 0), ch::Ramp),
                 (QList<QPair<qint64, float>>{{at(2, 23, 0).toMSecsSinceEpoch(), 300}}));
    }

    // Sessions without data records, and those before the import cut-off, are neither stored
    // nor counted.
    void countsOnlyStoredSessions()
    {
        DV5Card card = twoNights();
        card.sessions << qMakePair(at(4, 22, 0), at(4, 23, 0)); // no record reaches it
        QVERIFY(writeDV5(this->card(), card));
        m_import->profile()->session->setIgnoreOlderSessions(true);
        m_import->profile()->session->setIgnoreOlderSessionsDate(QDate(2024, 3, 2));
        QCOMPARE(import(), 1);
        QCOMPARE(rows("SELECT session_id FROM sessions"), QString::number(id(at(2, 22, 0))));
    }

    // Settings files the import cannot stand on fail it; a short line ends the settings.
    void unusableCardsFail_data()
    {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<bool>("blankLineFirst");
        QTest::newRow("no index") << "U" << false;
        QTest::newRow("no data") << "L" << false;
        QTest::newRow("serial after a blank line") << "" << true;
    }
    void unusableCardsFail()
    {
        QFETCH(QString, remove);
        QFETCH(bool, blankLineFirst);
        QVERIFY(writeDV5(card(), twoNights()));
        if (!remove.isEmpty())
            QVERIFY(QFile::remove(card() + "/SL/" + remove));
        if (blankLineFirst) {
            QFile set(card() + "/SL/SET1");
            QVERIFY(set.open(QIODevice::WriteOnly));
            set.write("Mo\t1\r\n\r\nSn\tIP5001\r\n");
        }
        QCOMPARE(import(), -1);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 0);
    }

    // The backup follows the card as it grows: a grown file replaces its older copy; importing
    // the backup itself copies nothing.
    void backupFollowsTheCard()
    {
        DV5Card card = twoNights();
        card.sessions.removeLast();
        QVERIFY(writeDV5(this->card(), card));
        QCOMPARE(import(), 1);
        Machine *m = m_import->machine(kSerial);
        QVERIFY(m);
        const QString backup = m->getBackupPath();
        QCOMPARE(QFileInfo(backup + "/SL/U").size(), 9);

        QVERIFY(writeDV5(this->card(), twoNights()));
        QCOMPARE(import(), 1);
        QCOMPARE(QFileInfo(backup + "/SL/U").size(), 18);
        QFile copy(backup + "/SL/L");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QFile original(this->card() + "/SL/L");
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), original.readAll());
        // No temporary copies are left behind.
        QCOMPARE(QDir(backup + "/SL").entryList(QDir::Files | QDir::Hidden).size(), 3);

        const auto before = m_import->snapshot();
        QCOMPARE(m_import->import(backup), 0);
        QCOMPARE(m_import->snapshot(), before);
    }
};

QUILM_TEST_GUILESS_MAIN(TestIntellipapDV5)
#include "tst_intellipapDV5.moc"
