#include <QtTest>

#include "DormLib/database/channelOptionsRepository.h"
#include "DormLib/database/channelRepository.h"
#include "DormLib/database/databaseManager.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/twoProfileDatabase.h"

#include <memory>

namespace {

const QString kChannels = QStringLiteral("channels");
const QString kOptions = QStringLiteral("channel_options");

ChannelRecord channelRecord(ChannelID id, const QString &code)
{
    ChannelRecord r;
    r.channel_id = id;
    r.channel_code = code;
    r.type = 0x22;
    r.enabled = false;
    r.default_color = QColor(0x12, 0xab, 0xef);
    r.fullname = code + QStringLiteral(" full");
    r.label = code + QStringLiteral(" label");
    r.description = QStringLiteral("Über \"quoted\" '%1'").arg(code);
    r.lower_threshold = 4.5;
    r.lower_threshold_color = QColor(Qt::darkGreen);
    r.upper_threshold = 20.25;
    r.upper_threshold_color = QColor(Qt::red);
    r.show_in_overview = true;
    return r;
}

// Every field but the row id, for comparing a record with what was stored.
QVariantList contents(const ChannelRecord &r)
{
    return {r.profile_id, r.channel_id, r.channel_code, r.type, r.enabled, r.default_color,
            r.fullname, r.label, r.description, r.lower_threshold, r.lower_threshold_color,
            r.upper_threshold, r.upper_threshold_color, r.show_in_overview};
}

bool isDefault(const ChannelRecord &r)
{
    return r.id == 0 && contents(r) == contents(ChannelRecord());
}

// Makes the next commit fail: every row inserted into table leaves a reference to a missing
// profile, which the deferred foreign-key check refuses at commit.
bool holdCommit(const TestDatabase &db, const QString &table)
{
    return db.exec(QStringLiteral("CREATE TABLE held (profile_id INTEGER REFERENCES profiles(id) "
                                  "DEFERRABLE INITIALLY DEFERRED)"))
        && db.exec(QStringLiteral("CREATE TRIGGER hold_commit AFTER INSERT ON %1 "
                                  "BEGIN INSERT INTO held VALUES (-1); END")
                       .arg(table));
}

} // namespace

class TestChannelRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TwoProfileDatabase> m_db;
    qint64 m_jo = 0;
    qint64 m_sam = 0;

    int rows(const QString &table) const
    {
        return recordedrows::rowCount(*m_db, table);
    }

    // One stored entry that the batches below rewrite: Jo's channel 0x1001 or option 0 of 0x1001,
    // both with the text "old".
    void seed(const QString &table)
    {
        if (table == kChannels) {
            ChannelRecord r = channelRecord(0x1001, QStringLiteral("ClearAirway"));
            r.profile_id = m_jo;
            r.label = QStringLiteral("old");
            QVERIFY(ChannelRepository().create(r) > 0);
        } else {
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO channel_options (channel_id, option_key, option_value) "
                                              "VALUES (4097, 0, 'old')")));
        }
    }
    // The seeded entry's text as stored now.
    QString seededText(const QString &table) const
    {
        return (table == kChannels
                    ? m_db->scalar(QStringLiteral("SELECT label FROM channels WHERE channel_id = 4097"))
                    : m_db->scalar(QStringLiteral("SELECT option_value FROM channel_options WHERE option_key = 0")))
            .toString();
    }
    // Three entries, the first rewriting the seeded one with "new"; when failing, the second has
    // no code (channels) or no text (options), which the NOT NULL columns refuse.
    bool runBatch(const QString &table, bool failing)
    {
        if (table == kChannels) {
            ChannelRecord first = channelRecord(0x1001, QStringLiteral("ClearAirway"));
            first.label = QStringLiteral("new");
            return ChannelRepository().saveBatch(
                m_jo, {first, channelRecord(0x1002, failing ? QString() : QStringLiteral("Obstructive")),
                       channelRecord(0x1003, QStringLiteral("Hypopnea"))});
        }
        QHash<int, QString> options = {{0, QStringLiteral("new")}, {1, QStringLiteral("On")}, {2, QStringLiteral("Auto")}};
        if (failing)
            options[1] = QString();
        return ChannelOptionsRepository().saveBatch(0x1001, options);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TwoProfileDatabase>();
        QVERIFY(m_db->open());
        m_jo = m_db->jo();
        m_sam = m_db->sam();
    }
    void cleanup()
    {
        m_db.reset();
    }

    void channelStoredUpdatedAndRemoved()
    {
        ChannelRepository repo;
        MessageLog log;
        ChannelRecord r = channelRecord(0x110C, QStringLiteral("Pressure"));
        r.profile_id = m_jo;
        const qint64 id = repo.create(r);
        QVERIFY(id > 0);
        r.id = id;
        QCOMPARE(repo.findById(id).id, id);
        QCOMPARE(contents(repo.findById(id)), contents(r));
        QCOMPARE(repo.findByProfileAndChannelId(m_jo, 0x110C).id, id);
        QVERIFY(isDefault(repo.findByProfileAndChannelId(m_sam, 0x110C)));
        QVERIFY(isDefault(repo.findByProfileAndChannelId(m_jo, 0x1108)));

        QVERIFY(m_db->exec(QStringLiteral("UPDATE channels SET created_at = '2000-01-01 00:00:00', "
                                          "updated_at = '2000-01-01 00:00:00'")));
        r.enabled = true;
        r.show_in_overview = false;
        r.label = QStringLiteral("P");
        r.default_color = QColor();
        r.upper_threshold = -1.5;
        QVERIFY(repo.update(r));
        QCOMPARE(contents(repo.findById(id)), contents(r));
        QVERIFY(m_db->scalar(QStringLiteral("SELECT updated_at FROM channels")).toString() > "2000-01-01 00:00:00");
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT created_at FROM channels")).toString(),
                 QStringLiteral("2000-01-01 00:00:00"));

        QVERIFY(repo.remove(id));
        QVERIFY(!repo.remove(id));
        QVERIFY(!repo.update(r));
        QVERIFY(isDefault(repo.findById(id)));
        QCOMPARE(rows(kChannels), 0);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());

        // One row per profile and channel.
        QVERIFY(repo.create(r) > 0);
        QCOMPARE(repo.create(r), qint64(-1));
        QCOMPARE(repositoryfailure::warningTexts(log), QStringList({"ChannelRepository::create failed:"}));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("UNIQUE")));
    }

    // A colour is written as six RGB digits or NULL, whichever column it goes to.
    void coloursWritten_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QColor>("readBack");
        QTest::newRow("invalid") << QColor() << QVariant() << QColor();
        QTest::newRow("opaque") << QColor(0x12, 0xab, 0xef) << QVariant("#12abef") << QColor(0x12, 0xab, 0xef);
        QTest::newRow("alpha dropped") << QColor(255, 0, 0, 128) << QVariant("#ff0000") << QColor(255, 0, 0);
        QTest::newRow("named") << QColor("steelblue") << QVariant("#4682b4") << QColor(0x46, 0x82, 0xb4);
    }
    void coloursWritten()
    {
        QFETCH(QColor, color);
        QFETCH(QVariant, stored);
        QFETCH(QColor, readBack);
        ChannelRecord r = channelRecord(0x110C, QStringLiteral("Pressure"));
        r.profile_id = m_jo;
        r.default_color = r.lower_threshold_color = r.upper_threshold_color = color;
        ChannelRepository repo;
        const qint64 id = repo.create(r);
        QVERIFY(id > 0);
        for (const char *column : {"default_color", "lower_threshold_color", "upper_threshold_color"}) {
            const QVariant text = m_db->scalar(QStringLiteral("SELECT %1 FROM channels").arg(QLatin1String(column)));
            QCOMPARE(text.isNull(), stored.isNull());
            if (!stored.isNull())
                QCOMPARE(text.toString(), stored.toString());
        }
        const ChannelRecord found = repo.findById(id);
        QCOMPARE(found.default_color, readBack);
        QCOMPARE(found.lower_threshold_color, readBack);
        QCOMPARE(found.upper_threshold_color, readBack);
    }

    // Rows written by other means: any text QColor understands, anything else invalid.
    void storedColourTextRead_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("name") << QVariant("red") << QColor(255, 0, 0);
        QTest::newRow("hex with alpha") << QVariant("#80ff0000") << QColor(255, 0, 0, 128);
        QTest::newRow("short hex") << QVariant("#abc") << QColor(0xaa, 0xbb, 0xcc);
        QTest::newRow("empty") << QVariant("") << QColor();
        QTest::newRow("NULL") << QVariant() << QColor();
        QTest::newRow("garbage") << QVariant("not a colour") << QColor();
    }
    void storedColourTextRead()
    {
        QFETCH(QVariant, text);
        QFETCH(QColor, color);
        // Thresholds left NULL read as 0.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO channels (profile_id, channel_id, channel_code, default_color, "
                                          "lower_threshold_color, upper_threshold_color) VALUES (?, 4364, 'Pressure', ?, ?, ?)"),
                           {m_jo, text, text, text}));
        const ChannelRecord found = ChannelRepository().findByProfileAndChannelId(m_jo, 0x110C);
        QVERIFY(found.id > 0);
        QCOMPARE(found.default_color, color);
        QCOMPARE(found.lower_threshold_color, color);
        QCOMPARE(found.upper_threshold_color, color);
        QCOMPARE(found.lower_threshold, 0.0);
        QCOMPARE(found.upper_threshold, 0.0);
        QVERIFY(found.enabled);
        QVERIFY(!found.show_in_overview);
    }

    void profileRowsListedAndDeleted()
    {
        ChannelRepository repo;
        for (ChannelID id : {0x1108u, 0x1001u, 0x110Cu}) {
            ChannelRecord r = channelRecord(id, QString::number(id));
            r.profile_id = m_jo;
            QVERIFY(repo.create(r) > 0);
        }
        ChannelRecord other = channelRecord(0x1001, QStringLiteral("ClearAirway"));
        other.profile_id = m_sam;
        QVERIFY(repo.create(other) > 0);

        QList<ChannelID> ids;
        for (const ChannelRecord &r : repo.findByProfile(m_jo)) {
            QCOMPARE(r.profile_id, m_jo);
            ids << r.channel_id;
        }
        QCOMPARE(ids, QList<ChannelID>({0x1001, 0x1108, 0x110C}));

        QVERIFY(repo.deleteByProfile(m_jo));
        QVERIFY(repo.findByProfile(m_jo).isEmpty());
        QVERIFY(repo.deleteByProfile(m_jo));
        QCOMPARE(repo.findByProfile(m_sam).size(), 1);

        // Deleting the profile takes its rows along.
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {m_sam}));
        QCOMPARE(rows(kChannels), 0);
    }

    void saveBatchKeepsRowsOfChannels()
    {
        ChannelRepository repo;
        ChannelRecord kept = channelRecord(0x1108, QStringLiteral("Leak"));
        kept.profile_id = m_jo;
        QVERIFY(repo.create(kept) > 0);
        seed(kChannels);
        const qint64 seededId = repo.findByProfileAndChannelId(m_jo, 0x1001).id;
        QVERIFY(m_db->exec(QStringLiteral("UPDATE channels SET created_at = '2000-01-01 00:00:00', "
                                          "updated_at = '2000-01-01 00:00:00'")));

        QVERIFY(repo.saveBatch(m_jo, {}));
        QCOMPARE(rows(kChannels), 2);

        // The profile comes from the argument, not from the records.
        ChannelRecord changed = channelRecord(0x1001, QStringLiteral("ClearAirway"));
        changed.profile_id = m_sam;
        changed.label = QStringLiteral("CA");
        ChannelRecord added = channelRecord(0x110C, QStringLiteral("Pressure"));
        added.profile_id = m_sam;
        QVERIFY(repo.saveBatch(m_jo, {changed, added}));

        const ChannelRecord updated = repo.findByProfileAndChannelId(m_jo, 0x1001);
        QCOMPARE(updated.id, seededId);
        changed.profile_id = m_jo;
        QCOMPARE(contents(updated), contents(changed));
        QVERIFY(m_db->scalar(QStringLiteral("SELECT updated_at FROM channels WHERE id = ?"), {seededId}).toString()
                > "2000-01-01 00:00:00");
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT created_at FROM channels WHERE id = ?"), {seededId}).toString(),
                 QStringLiteral("2000-01-01 00:00:00"));
        QCOMPARE(repo.findByProfileAndChannelId(m_jo, 0x110C).channel_code, QStringLiteral("Pressure"));
        QCOMPARE(contents(repo.findByProfileAndChannelId(m_jo, 0x1108)), contents(kept));
        QVERIFY(repo.findByProfile(m_sam).isEmpty());
        QCOMPARE(rows(kChannels), 3);
    }

    // Both batch writers are all or nothing: in a transaction of their own, or in the one the
    // manager has open, whose owner then commits or rolls back.
    void saveBatchTransactions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("textAfter");

        for (const QString &table : {kChannels, kOptions}) {
            const QString cls = table == kChannels ? "ChannelRepository" : "ChannelOptionsRepository";
            const QString statement = table == kChannels ? cls + "::create failed:" : cls + "::saveBatch failed:";
            const char *name = table == kChannels ? "channels" : "options";
            QTest::addRow("%s: own", name) << table << "own" << false << true << QStringList() << 3 << "new";
            QTest::addRow("%s: own, entry fails", name)
                << table << "own" << true << false
                << QStringList({statement, cls + "::saveBatch failed, rolled back transaction"}) << 1 << "old";
            QTest::addRow("%s: own, commit fails", name)
                << table << "commitFails" << false << false
                << QStringList({cls + "::saveBatch failed to commit transaction:"}) << 1 << "old";
            QTest::addRow("%s: joined, owner commits", name)
                << table << "joined" << false << true << QStringList() << 3 << "new";
            QTest::addRow("%s: joined, entry fails, owner rolls back", name)
                << table << "joined" << true << false
                << QStringList({statement, cls + "::saveBatch failed inside the open transaction"}) << 1 << "old";
            QTest::addRow("%s: connection already in a transaction", name)
                << table << "busy" << false << false
                << QStringList({cls + "::saveBatch failed to start transaction:"}) << 1 << "old";
        }
    }
    void saveBatchTransactions()
    {
        QFETCH(QString, table);
        QFETCH(QString, mode);
        QFETCH(bool, failing);
        QFETCH(bool, result);
        QFETCH(QStringList, warnings);
        QFETCH(int, rowsAfter);
        QFETCH(QString, textAfter);

        seed(table);
        if (mode == "commitFails")
            QVERIFY(holdCommit(*m_db, table));
        DatabaseManager &manager = DatabaseManager::instance();
        if (mode == "joined")
            QVERIFY(manager.transaction());
        if (mode == "busy")
            QVERIFY(manager.database().transaction());

        MessageLog log;
        QCOMPARE(runBatch(table, failing), result);
        QCOMPARE(repositoryfailure::warningTexts(log), warnings);

        if (mode == "joined") {
            // Still open, and still the owner's to end.
            QVERIFY(manager.isInTransaction());
            QVERIFY(result ? manager.commit() : manager.rollback());
        }
        if (mode == "busy")
            QVERIFY(manager.database().rollback());
        QCOMPARE(rows(table), rowsAfter);
        QCOMPARE(seededText(table), textAfter);
        // Nothing left half-open on the connection.
        QVERIFY(manager.database().transaction());
        QVERIFY(manager.database().commit());
    }

    void optionsStoredAndFound()
    {
        ChannelOptionsRepository repo;
        MessageLog log;
        QHash<int, QString> expected;
        for (int key : {2, 0, 1}) {
            ChannelOptionRecord r;
            r.channel_id = 0x1200;
            r.option_key = key;
            r.option_value = QStringLiteral("mode %1").arg(key);
            QVERIFY(repo.create(r) > 0);
            expected.insert(key, r.option_value);
        }
        ChannelOptionRecord other;
        other.channel_id = 0x1201;
        other.option_key = -1;
        other.option_value = QStringLiteral("Unknown");
        other.id = repo.create(other);
        QVERIFY(other.id > 0);

        QList<int> keys;
        for (const ChannelOptionRecord &r : repo.findByChannel(0x1200)) {
            QCOMPARE(r.channel_id, ChannelID(0x1200));
            keys << r.option_key;
        }
        QCOMPARE(keys, QList<int>({0, 1, 2}));
        QCOMPARE(repo.getOptionsMap(0x1200), expected);
        QVERIFY(repo.hasOptions(0x1200));

        const ChannelOptionRecord found = repo.findById(other.id);
        QCOMPARE(found.channel_id, ChannelID(0x1201));
        QCOMPARE(found.option_key, -1);
        QCOMPARE(found.option_value, QStringLiteral("Unknown"));
        QCOMPARE(repo.findByChannelAndKey(0x1201, -1).id, other.id);
        const ChannelOptionRecord missing = repo.findByChannelAndKey(0x1201, 0);
        QCOMPARE(missing.id, qint64(0));
        QVERIFY(missing.option_value.isEmpty());

        other.option_value = QStringLiteral("Unset");
        QVERIFY(repo.update(other));
        QCOMPARE(repo.getOptionsMap(0x1201), (QHash<int, QString>{{-1, QStringLiteral("Unset")}}));
        QVERIFY(repo.remove(other.id));
        QVERIFY(!repo.remove(other.id));
        QVERIFY(!repo.update(other));
        QVERIFY(repo.getOptionsMap(0x1201).isEmpty());
        QVERIFY(!repo.hasOptions(0x1201));

        // The rows belong to no profile.
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM profiles")));
        QCOMPARE(repo.getOptionsMap(0x1200), expected);

        QVERIFY(repo.deleteByChannel(0x1200));
        QVERIFY(repo.deleteByChannel(0x1200));
        QCOMPARE(rows(kOptions), 0);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());

        // A key the channel has cannot be created again.
        ChannelOptionRecord r;
        r.channel_id = 0x1200;
        r.option_value = QStringLiteral("Off");
        QVERIFY(repo.create(r) > 0);
        r.option_value = QStringLiteral("Again");
        QCOMPARE(repo.create(r), qint64(-1));
        QCOMPARE(repositoryfailure::warningTexts(log), QStringList({"ChannelOptionsRepository::create failed:"}));
        QCOMPARE(repo.findByChannelAndKey(0x1200, 0).option_value, QStringLiteral("Off"));
    }

    void optionsBatchRewritesOnlyItsKeys()
    {
        ChannelOptionsRepository repo;
        QVERIFY(repo.saveBatch(0x1200, {{0, "Off"}, {1, "On"}, {5, "Auto"}}));
        QVERIFY(repo.saveBatch(0x1201, {{1, "Other"}}));
        QVERIFY(repo.saveBatch(0x1200, {{1, "Enabled"}, {7, "New"}}));
        QCOMPARE(repo.getOptionsMap(0x1200),
                 (QHash<int, QString>{{0, "Off"}, {1, "Enabled"}, {5, "Auto"}, {7, "New"}}));
        QCOMPARE(repo.getOptionsMap(0x1201), (QHash<int, QString>{{1, "Other"}}));

        // An empty map starts no transaction, so it succeeds even inside one begun elsewhere.
        QVERIFY(DatabaseManager::instance().database().transaction());
        MessageLog log;
        QVERIFY(repo.saveBatch(0x1200, {}));
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        QVERIFY(DatabaseManager::instance().database().rollback());
    }

    // Without an open test, a closed connection fails at the statement like a missing table.
    void failures_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("expected");
        QStringList channels;
        for (const char *op : {"create", "update", "remove", "findById", "findByProfile", "findByProfileAndChannelId",
                               "deleteByProfile"})
            channels << QStringLiteral("ChannelRepository::%1 failed:").arg(QLatin1String(op));
        QStringList options;
        for (const char *op : {"create", "update", "remove", "findById", "findByChannel", "findByChannelAndKey",
                               "findByChannel", "deleteByChannel", "hasOptions"})
            options << QStringLiteral("ChannelOptionsRepository::%1 failed:").arg(QLatin1String(op));
        QTest::newRow("channels: table missing") << kChannels << true << channels;
        QTest::newRow("channels: connection closed") << kChannels << false << channels;
        QTest::newRow("options: table missing") << kOptions << true << options;
        QTest::newRow("options: connection closed") << kOptions << false << options;
    }
    void failures()
    {
        QFETCH(QString, table);
        QFETCH(bool, dropTable);
        QFETCH(QStringList, expected);
        QVERIFY(repositoryfailure::breakTable(*m_db, table, dropTable));
        MessageLog log;
        if (table == kChannels) {
            ChannelRepository repo;
            ChannelRecord r = channelRecord(0x1001, QStringLiteral("ClearAirway"));
            r.id = 1;
            QCOMPARE(repo.create(r), qint64(-1));
            QVERIFY(!repo.update(r));
            QVERIFY(!repo.remove(1));
            QVERIFY(isDefault(repo.findById(1)));
            QVERIFY(repo.findByProfile(m_jo).isEmpty());
            QVERIFY(isDefault(repo.findByProfileAndChannelId(m_jo, 0x1001)));
            QVERIFY(!repo.deleteByProfile(m_jo));
        } else {
            ChannelOptionsRepository repo;
            ChannelOptionRecord r;
            r.id = 1;
            r.channel_id = 0x1200;
            r.option_value = QStringLiteral("Off");
            QCOMPARE(repo.create(r), qint64(-1));
            QVERIFY(!repo.update(r));
            QVERIFY(!repo.remove(1));
            QCOMPARE(repo.findById(1).id, qint64(0));
            QVERIFY(repo.findByChannel(0x1200).isEmpty());
            QCOMPARE(repo.findByChannelAndKey(0x1200, 0).id, qint64(0));
            QVERIFY(repo.getOptionsMap(0x1200).isEmpty());
            QVERIFY(!repo.deleteByChannel(0x1200));
            QVERIFY(!repo.hasOptions(0x1200));
        }
        // Qt adds its own line about the closed connection before each of ours.
        const QStringList ours = repositoryfailure::warningTexts(log).filter(
            QRegularExpression(QStringLiteral("^Channel(Options)?Repository::")));
        QCOMPARE(ours, expected);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("no such table: ") + table), dropTable);
    }
};

QUILM_TEST_GUILESS_MAIN(TestChannelRepository)
#include "tst_channelRepository.moc"
