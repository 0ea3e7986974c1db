#include <QtTest>

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/database/sessionSettingsRepository.h"
#include "DormLib/database/sessionSlicesRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <functional>
#include <memory>

using namespace recordedrows;

namespace {

const qint64 kBase = 1700000000000LL;
const qint64 kMinute = 60000LL;
const qint64 kNoSuchRow = 999999;

SessionSettingRecord setting(qint64 profileId, ChannelID channel, double value, const QString &dataType = QStringLiteral("numeric"),
                             const QString &json = QString())
{
    SessionSettingRecord record;
    record.profile_id = profileId;
    record.channel_id = channel;
    record.value = value;
    record.data_type = dataType;
    record.json_value = json;
    return record;
}

SessionSliceRecord slice(qint64 sessionRowId, qint64 start, qint64 end, int status)
{
    SessionSliceRecord record;
    record.session_id = sessionRowId;
    record.start_time = start;
    record.end_time = end;
    record.status = status;
    return record;
}

QStringList describe(const QList<SessionSliceRecord> &slices)
{
    QStringList list;
    for (const SessionSliceRecord &s : slices)
        list << QStringLiteral("%1-%2:%3").arg((s.start_time - kBase) / kMinute).arg((s.end_time - kBase) / kMinute).arg(s.status);
    return list;
}

// Each repository's own warnings, cut before the driver's reason.
QStringList ownWarnings(const MessageLog &log, const QString &className)
{
    return repositoryfailure::warningTexts(log).filter(QRegularExpression(QLatin1Char('^') + className + QStringLiteral("::")));
}

} // namespace

class TestSessionSettingsSlices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    qint64 m_profile = 0;
    qint64 m_machine = 0;
    qint64 m_session = 0;
    qint64 m_other = 0;

    QVariant stored(const QString &sql, const QVariantList &values = {}) const
    {
        return m_db->scalar(sql, values);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_profile = addProfile(*m_db, QStringLiteral("Jo"));
        m_machine = addMachine(*m_db, m_profile, 1);
        SessionRecord session;
        session.machine_id = m_machine;
        session.session_id = 1;
        session.start_time = kBase;
        session.end_time = kBase + 120 * kMinute;
        session.duration = 120 * kMinute;
        m_session = SessionRepository().create(session);
        session.session_id = 2;
        m_other = SessionRepository().create(session);
        QVERIFY(m_profile > 0 && m_machine > 0 && m_session > 0 && m_other > 0);
    }
    void cleanup()
    {
        m_db.reset();
    }

    // The three value forms, written under the session given to the batch whatever the elements say.
    void settingsKeepTheirValueForms()
    {
        SessionSettingsRepository repo;
        QList<SessionSettingRecord> settings = {
            setting(m_profile, 0x1200, 10.5),
            setting(m_profile, 0x0808, 0, QStringLiteral("json"), QStringLiteral("[1700000000000,1700000360000]")),
            setting(m_profile, 0xD000, 0, QStringLiteral("text"), QStringLiteral("Slept well")),
            setting(m_profile, 0x0805, 0, QStringLiteral("json"), QStringLiteral("")),
        };
        for (SessionSettingRecord &s : settings)
            s.session_id = m_other;
        QVERIFY(repo.saveBatch(m_session, settings));

        QCOMPARE(repo.countBySession(m_session), 4);
        QCOMPARE(repo.countBySession(m_other), 0);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM session_settings WHERE profile_id = ?"), {m_profile}).toInt(), 4);
        QCOMPARE(stored(QStringLiteral("SELECT channel_id FROM session_settings WHERE json_value IS NULL")).toInt(), 0x1200);
        QCOMPARE(stored(QStringLiteral("SELECT channel_id FROM session_settings WHERE json_value = ''")).toInt(), 0x0805);

        QMap<ChannelID, SessionSettingRecord> read;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const SessionSettingRecord &r : repo.findBySession(m_session)) {
            QVERIFY(r.id > 0);
            QCOMPARE(r.session_id, m_session);
            QCOMPARE(r.profile_id, 0);
            QCOMPARE(r.created_at.timeSpec(), Qt::UTC);
            QVERIFY(qAbs(r.created_at.secsTo(now)) < 60);
            read.insert(r.channel_id, r);
        }
        QCOMPARE(read.size(), 4);
        QCOMPARE(read[0x1200].value, 10.5);
        QCOMPARE(read[0x1200].data_type, QStringLiteral("numeric"));
        QVERIFY(read[0x1200].json_value.isNull());
        QCOMPARE(read[0x0808].value, 0.0);
        QCOMPARE(read[0x0808].json_value, QStringLiteral("[1700000000000,1700000360000]"));
        QCOMPARE(read[0xD000].data_type, QStringLiteral("text"));
        QCOMPARE(read[0xD000].json_value, QStringLiteral("Slept well"));
        QVERIFY(!read[0x0805].json_value.isNull());
        QVERIFY(read[0x0805].json_value.isEmpty());

        const SessionSettingRecord one = repo.findBySetting(m_session, 0xD000);
        QCOMPARE(one.id, read[0xD000].id);
        QCOMPARE(one.json_value, QStringLiteral("Slept well"));
    }

    void savingAgainReplacesPerChannel()
    {
        SessionSettingsRepository repo;
        QVERIFY(repo.saveBatch(m_session, {setting(m_profile, 0x1200, 8), setting(m_profile, 0x1201, 1)}));
        QVERIFY(repo.saveBatch(m_other, {setting(m_profile, 0x1200, 4)}));
        const qint64 oldId = repo.findBySetting(m_session, 0x1200).id;

        QVERIFY(repo.saveBatch(m_session, {setting(m_profile, 0x1200, 12)}));
        QCOMPARE(repo.countBySession(m_session), 2);
        const SessionSettingRecord replaced = repo.findBySetting(m_session, 0x1200);
        QCOMPARE(replaced.value, 12.0);
        QVERIFY(replaced.id != oldId);
        QCOMPARE(repo.findBySetting(m_session, 0x1201).value, 1.0);
        QCOMPARE(repo.findBySetting(m_other, 0x1200).value, 4.0);
    }

    void singleSettingRows()
    {
        SessionSettingsRepository repo;
        MessageLog log;
        const SessionSettingRecord missing = repo.findBySetting(m_session, 0x1200);
        QCOMPARE(missing.id, 0);
        QCOMPARE(missing.channel_id, ChannelID(0));
        QVERIFY(missing.data_type.isNull());
        QVERIFY(missing.json_value.isNull());
        QVERIFY(missing.created_at.isNull());

        SessionSettingRecord record = setting(m_profile, 0x1200, 7, QStringLiteral("text"), QStringLiteral("x"));
        record.session_id = m_session;
        const qint64 id = repo.create(record);
        QVERIFY(id > 0);
        record.session_id = m_other;
        const qint64 otherId = repo.create(record);
        QVERIFY(otherId > id);
        // The pair is unique: a second row for the channel is refused.
        QCOMPARE(repo.create(record), -1);
        QCOMPARE(ownWarnings(log, QStringLiteral("SessionSettingsRepository")),
                 QStringList{QStringLiteral("SessionSettingsRepository::create() failed:")});

        record.id = id;
        record.value = 9.25;
        record.data_type = QStringLiteral("numeric");
        record.json_value = QString();
        QVERIFY(repo.update(record));
        const SessionSettingRecord updated = repo.findBySetting(m_session, 0x1200);
        QCOMPARE(updated.value, 9.25);
        QCOMPARE(updated.data_type, QStringLiteral("numeric"));
        QVERIFY(updated.json_value.isNull());
        QCOMPARE(repo.findBySetting(m_other, 0x1200).json_value, QStringLiteral("x"));

        QVERIFY(repo.remove(id));
        QCOMPARE(repo.countBySession(m_session), 0);
        QCOMPARE(repo.countBySession(m_other), 1);
        QVERIFY(repo.saveBatch(m_session, {setting(m_profile, 1, 1), setting(m_profile, 2, 2)}));
        QVERIFY(repo.removeBySession(m_session));
        QCOMPARE(repo.countBySession(m_session), 0);
        QCOMPARE(repo.countBySession(m_other), 1);
    }

    void slicesComeBackInStartOrder()
    {
        SessionSlicesRepository repo;
        // A 90-minute mask-on slice, a 30-minute one of another status, and two sharing a start.
        QVERIFY(repo.saveBatch({slice(m_session, kBase + 90 * kMinute, kBase + 120 * kMinute, 3),
                                slice(m_session, kBase, kBase + 90 * kMinute, 2),
                                slice(m_other, kBase, kBase + 10 * kMinute, 2)}));
        QVERIFY(repo.create(slice(m_session, kBase + 90 * kMinute, kBase + 95 * kMinute, 1)) > 0);

        const QList<SessionSliceRecord> slices = repo.findBySession(m_session);
        const QStringList described = describe(slices);
        QCOMPARE(described.size(), 3);
        QCOMPARE(described.first(), QStringLiteral("0-90:2"));
        QVERIFY(described.mid(1).contains(QStringLiteral("90-120:3")));
        QVERIFY(described.mid(1).contains(QStringLiteral("90-95:1")));
        for (const SessionSliceRecord &s : slices) {
            QVERIFY(s.id > 0);
            QCOMPARE(s.session_id, m_session);
        }
        QCOMPARE(repo.countBySession(m_session), 3);
        QCOMPARE(describe(repo.findBySession(m_other)), QStringList{QStringLiteral("0-10:2")});
    }

    void sliceUpdateNeverMovesIt()
    {
        SessionSlicesRepository repo;
        const qint64 id = repo.create(slice(m_session, kBase, kBase + kMinute, 2));
        QVERIFY(id > 0);
        SessionSliceRecord moved = slice(m_other, kBase + 5 * kMinute, kBase + 6 * kMinute, 3);
        moved.id = id;
        QVERIFY(repo.update(moved));
        QCOMPARE(describe(repo.findBySession(m_session)), QStringList{QStringLiteral("5-6:3")});
        QVERIFY(repo.findBySession(m_other).isEmpty());

        moved.id = id + 100;
        QVERIFY(repo.update(moved));
        QCOMPARE(repo.countBySession(m_session), 1);

        QVERIFY(repo.saveBatch({slice(m_session, kBase, kBase, 4), slice(m_other, kBase, kBase, 4)}));
        QVERIFY(repo.remove(id));
        QCOMPARE(describe(repo.findBySession(m_session)), QStringList{QStringLiteral("0-0:4")});
        QVERIFY(repo.removeBySession(m_session));
        QCOMPARE(repo.countBySession(m_session), 0);
        QCOMPARE(repo.countBySession(m_other), 1);
    }

    void emptyBatchesWriteNothing()
    {
        MessageLog log;
        QVERIFY(SessionSettingsRepository().saveBatch(m_session, {}));
        QVERIFY(SessionSlicesRepository().saveBatch({}));
        QCOMPARE(rowCount(*m_db, QStringLiteral("session_settings")), 0);
        QCOMPARE(rowCount(*m_db, QStringLiteral("session_slices")), 0);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        // Nothing left open behind the caller's back.
        QVERIFY(DatabaseManager::instance().transaction());
        QVERIFY(DatabaseManager::instance().commit());
    }

    // A batch whose second element fails writes none of its elements, on its own, inside the
    // manager's transaction and inside a transaction begun on the connection; what the enclosing
    // transaction wrote before stays.
    void failedBatchWritesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("enclosing");
        for (const char *table : {"session_settings", "session_slices"}) {
            for (const char *enclosing : {"none", "DatabaseManager", "SessionRepository"})
                QTest::addRow("%s in %s", table, enclosing) << QString::fromLatin1(table) << QString::fromLatin1(enclosing);
        }
    }
    void failedBatchWritesNothing()
    {
        QFETCH(QString, table);
        QFETCH(QString, enclosing);
        const bool settings = table == QLatin1String("session_settings");
        // Element 2 names a row that does not exist: a foreign key refuses it.
        const auto batch = [&](bool failing) {
            if (settings) {
                return SessionSettingsRepository().saveBatch(
                    m_session, {setting(m_profile, failing ? 2 : 1, 1), setting(failing ? kNoSuchRow : m_profile, 3, 1),
                                setting(m_profile, 4, 1)});
            }
            return SessionSlicesRepository().saveBatch({slice(m_session, kBase + failing, kBase, 2),
                                                       slice(failing ? kNoSuchRow : m_session, kBase, kBase, 2)});
        };
        SessionRepository sessions;
        DatabaseManager &manager = DatabaseManager::instance();
        if (enclosing == QLatin1String("DatabaseManager"))
            QVERIFY(manager.transaction());
        else if (enclosing == QLatin1String("SessionRepository"))
            QVERIFY(sessions.beginTransaction());

        QVERIFY(batch(false));
        const int before = rowCount(*m_db, table);
        QVERIFY(before > 0);
        MessageLog log;
        QVERIFY(!batch(true));
        const QString className = settings ? QStringLiteral("SessionSettingsRepository") : QStringLiteral("SessionSlicesRepository");
        QCOMPARE(ownWarnings(log, className), QStringList{className + QStringLiteral("::saveBatch() failed:")});
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("FOREIGN KEY constraint failed")));
        QCOMPARE(rowCount(*m_db, table), before);

        if (enclosing == QLatin1String("DatabaseManager")) {
            QVERIFY(manager.isInTransaction());
            QVERIFY(manager.commit());
        } else if (enclosing == QLatin1String("SessionRepository")) {
            QVERIFY(sessions.commitTransaction());
        }
        // Reopened: the committed state is on disk.
        m_db->close();
        QVERIFY(m_db->open());
        QCOMPARE(rowCount(*m_db, table), before);
    }

    // The common failure form, method by method, for both repositories.
    void failures_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("dropTable");
        for (const char *table : {"session_settings", "session_slices"}) {
            QTest::addRow("%s, connection closed", table) << QString::fromLatin1(table) << false;
            QTest::addRow("%s, table missing", table) << QString::fromLatin1(table) << true;
        }
    }
    void failures()
    {
        QFETCH(QString, table);
        QFETCH(bool, dropTable);
        SessionSettingsRepository settings;
        SessionSlicesRepository slices;
        QVERIFY(settings.saveBatch(m_session, {setting(m_profile, 1, 1)}));
        QVERIFY(slices.saveBatch({slice(m_session, kBase, kBase, 2)}));
        QVERIFY(repositoryfailure::breakTable(*m_db, table, dropTable));

        SessionSettingRecord s = setting(m_profile, 1, 1);
        s.session_id = m_session;
        s.id = 1;
        SessionSliceRecord sl = slice(m_session, kBase, kBase, 2);
        sl.id = 1;
        using Calls = QList<QPair<const char *, std::function<bool()>>>;
        const Calls settingCalls = {
            {"create", [&] { return settings.create(s) == -1; }},
            {"update", [&] { return !settings.update(s); }},
            {"findBySession", [&] { return settings.findBySession(m_session).isEmpty(); }},
            {"findBySetting", [&] { return settings.findBySetting(m_session, 1).id == 0; }},
            {"saveBatch", [&] { return !settings.saveBatch(m_session, {s}); }},
            {"remove", [&] { return !settings.remove(1); }},
            {"removeBySession", [&] { return !settings.removeBySession(m_session); }},
            {"countBySession", [&] { return settings.countBySession(m_session) == 0; }},
        };
        const Calls sliceCalls = {
            {"create", [&] { return slices.create(sl) == -1; }},
            {"update", [&] { return !slices.update(sl); }},
            {"findBySession", [&] { return slices.findBySession(m_session).isEmpty(); }},
            {"saveBatch", [&] { return !slices.saveBatch({sl}); }},
            {"remove", [&] { return !slices.remove(1); }},
            {"removeBySession", [&] { return !slices.removeBySession(m_session); }},
            {"countBySession", [&] { return slices.countBySession(m_session) == 0; }},
        };
        const bool settingsTable = table == QLatin1String("session_settings");
        const QString className = settingsTable ? QStringLiteral("SessionSettingsRepository") : QStringLiteral("SessionSlicesRepository");

        MessageLog log;
        QStringList expected;
        for (const auto &call : settingsTable ? settingCalls : sliceCalls) {
            QVERIFY2(call.second(), call.first);
            expected << QStringLiteral("%1::%2()%3")
                            .arg(className, QLatin1String(call.first),
                                 dropTable ? QStringLiteral(" failed:") : QStringLiteral(" - Database not open"));
        }
        QCOMPARE(ownWarnings(log, className), expected);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("no such table: ") + table), dropTable);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionSettingsSlices)
#include "tst_sessionSettingsSlices.moc"
