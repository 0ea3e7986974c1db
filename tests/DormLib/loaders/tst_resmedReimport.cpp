// Sequences of ResMed imports: partial cards followed by the whole card.

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"

#include "support/loaderImportFixture.h"
#include "support/resmedCard.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kSerial = QStringLiteral("23192876543");
const int kFlowRate = 0x1100;

QDateTime at(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, EDFInfo::timeZone);
}

// Nights from first, one a day. Starts off the whole minute: STR.edf gives mask times in
// minutes, so sessions grouped by it get other ids than sessions grouped by their files alone.
resmedcard::Card cardOf(const QDate &first, int nights)
{
    resmedcard::Card card;
    for (int i = 0; i < nights; ++i) {
        auto &n = card.addNight(at(first.addDays(i), QTime(22, 30 + i % 3, 25)), 50 + 5 * (i % 4));
        n.events = {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 900.0 + 60 * (i % 5), 18}};
    }
    return card;
}

// What an import decides of a table: every column (or the ones given) but row ids, profile ids,
// machine ids drawn at random, times of writing and the day hash, with references to other rows
// written as the referenced row's own key. One line per table: the row count and a hash of the
// sorted rows.
QString tableContent(const QString &table, QStringList names = {})
{
    static const QStringList skipped{"id", "profile_id", "created_at", "updated_at", "calculated_at",
                                     "last_imported", "sessions_hash"};
    if (names.isEmpty())
        names = queryRows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    QStringList columns;
    for (const QString &row : std::as_const(names)) {
        if (skipped.contains(row) || (table == "machines" && row == "machine_id"))
            continue;
        if (row == "session_id" && table != "sessions")
            columns << "(SELECT s.session_id FROM sessions s WHERE s.id = t.session_id)";
        else if (row == "machine_id")
            columns << "(SELECT m.serial_number FROM machines m WHERE m.id = t.machine_id)";
        else if (row == "session_channel_id")
            columns << "(SELECT s.session_id || ':' || c.channel_id FROM session_channels c JOIN sessions s "
                       "ON s.id = c.session_id WHERE c.id = t.session_channel_id)";
        else if (row == "eventlist_id")
            columns << "(SELECT s.session_id || ':' || e.channel_id || ':' || e.eventlist_index FROM event_lists e "
                       "JOIN sessions s ON s.id = e.session_id WHERE e.id = t.eventlist_id)";
        else
            columns << QStringLiteral("quote(t.%1)").arg(row);
    }
    QStringList rows = queryRows(QStringLiteral("SELECT %1 FROM %2 t").arg(columns.join(", "), table));
    rows.sort();
    const QByteArray hash = QCryptographicHash::hash(rows.join('\n').toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("%1: %2 rows %3").arg(table).arg(rows.size()).arg(QString::fromLatin1(hash));
}

QStringList storedContent()
{
    QStringList tables;
    for (const char *table : {"machines", "sessions", "session_settings", "session_channels", "session_channel_values",
                              "respiratory_events", "session_summaries", "session_slices", "event_lists",
                              "event_data"})
        tables << tableContent(QString::fromLatin1(table));
    // The days and what their sessions give them. The remaining figures depend on whether a day
    // was computed from sessions in memory or read back, which is the daily summaries' own
    // concern and tested with them.
    tables << tableContent(QStringLiteral("daily_summaries"),
                           {"date", "session_count", "enabled_session_count", "total_hours", "mask_on_hours", "ahi",
                            "obstructive_count", "hypopnea_count"});
    return tables;
}

// Pairs of stored sessions of one machine whose times overlap.
int overlappingSessions()
{
    return queryRows("SELECT COUNT(*) FROM sessions a JOIN sessions b ON a.machine_id = b.machine_id AND a.id < b.id "
                     "AND a.start_time < b.end_time AND b.start_time < a.end_time")
        .value(0)
        .toInt();
}

} // namespace

class TestResmedReimport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    LoaderImportFixture &f() const { return *m_import; }
    QString card() const { return m_card->path(); }

    // A fresh database and profile.
    void restart()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<ResmedLoader>()));
    }

    // The card written afresh into a new card folder, as the user copies one card after another.
    bool writeCard(const resmedcard::Card &c)
    {
        m_card = std::make_unique<QTemporaryDir>();
        return resmedcard::write(card(), c);
    }

    int importCard(const resmedcard::Card &c) { return writeCard(c) ? f().import(card()) : -200; }

    // The stored content after importing the cards one after another into a fresh profile.
    QStringList importedInTurn(const QList<resmedcard::Card> &cards)
    {
        restart();
        for (const resmedcard::Card &c : cards) {
            if (importCard(c) < 0)
                return {QStringLiteral("import failed")};
        }
        return storedContent();
    }

    int flowOf(qint64 sessionId) const { return f().eventCount(sessionId, kFlowRate); }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ResmedLoader().registerChannels();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init() { restart(); }

    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // A copy of the card that lacks the files of its last ten nights stores those nights from
    // STR.edf alone; the whole card afterwards gives every night its waveforms, as one import
    // of the whole card does.
    void partialCopyThenWholeCard()
    {
        const resmedcard::Card whole = cardOf(QDate(2025, 3, 1), 12);
        resmedcard::Card partial = whole;
        for (int i = 2; i < 12; ++i)
            partial.nights[i].datalog = false;
        const QStringList clean = importedInTurn({whole});

        restart();
        QCOMPARE(importCard(partial), 12);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 1"), 10);

        QCOMPARE(importCard(whole), 10);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 1"), 0);
        for (const resmedcard::Night &night : whole.nights) {
            const qint64 start = night.start.toMSecsSinceEpoch();
            const QString covering = "SELECT session_id FROM sessions WHERE start_time <= ? AND end_time > ?";
            const qint64 id = f().db().scalar(covering, {start, start}).toLongLong();
            QVERIFY2(id > 0, qPrintable(night.stamp()));
            QCOMPARE(flowOf(id), resmedcard::brpSamples(night));
        }
        QCOMPARE(overlappingSessions(), 0);
        QCOMPARE(storedContent(), clean);
    }
};

QTEST_GUILESS_MAIN(TestResmedReimport)
#include "tst_resmedReimport.moc"
