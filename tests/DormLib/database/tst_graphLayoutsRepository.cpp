#include <QtTest>

#include "DormLib/database/graphLayoutsRepository.h"
#include "support/messageLog.h"
#include "support/repositoryFailure.h"
#include "support/recordedRows.h"
#include "support/testMain.h"
#include "support/twoProfileDatabase.h"

#include <memory>

namespace {
// A blob with the bytes a text column would mangle.
QByteArray layoutBlob(char tag)
{
    return QByteArray("\x00\xff\r\n", 4) + QByteArray(64, tag);
}
} // namespace

class TestGraphLayoutsRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TwoProfileDatabase> m_db;
    qint64 m_jo = 0;
    qint64 m_sam = 0;

    int rowCount() const
    {
        return recordedrows::rowCount(*m_db, QStringLiteral("graph_layouts"));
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

    void currentLayoutSavedAndReplaced()
    {
        GraphLayoutsRepository repo;
        QVERIFY(repo.saveCurrentLayout(m_jo, QStringLiteral("Daily"), 3, layoutBlob('a')));
        GraphLayoutRecord first;
        QVERIFY(repo.loadCurrentLayout(m_jo, QStringLiteral("daily"), first));
        QVERIFY(first.id > 0);
        QCOMPARE(first.profile_id, m_jo);
        QVERIFY(!first.profile_id_is_null);
        QCOMPARE(first.view_name, QStringLiteral("daily"));
        QCOMPARE(first.slot_index, 0);
        QVERIFY(first.is_current);
        QCOMPARE(first.format_version, 3);
        QCOMPARE(first.data, layoutBlob('a'));

        // Same view in other capitals: the same row, its id kept, data and version replaced.
        QVERIFY(repo.saveCurrentLayout(m_jo, QStringLiteral("DAILY"), 4, layoutBlob('b')));
        GraphLayoutRecord second;
        QVERIFY(repo.loadCurrentLayout(m_jo, QStringLiteral("Daily"), second));
        QCOMPARE(second.id, first.id);
        QCOMPARE(second.format_version, 4);
        QCOMPARE(second.data, layoutBlob('b'));
        QCOMPARE(rowCount(), 1);

        // Another profile's current layout of the view is a row of its own.
        QVERIFY(repo.saveCurrentLayout(m_sam, QStringLiteral("daily"), 1, layoutBlob('c')));
        QCOMPARE(rowCount(), 2);
        QVERIFY(repo.loadCurrentLayout(m_jo, QStringLiteral("daily"), second));
        QCOMPARE(second.data, layoutBlob('b'));

        QVERIFY(repo.deleteCurrentLayout(m_jo, QStringLiteral("Daily")));
        QVERIFY(!repo.loadCurrentLayout(m_jo, QStringLiteral("daily"), second));
        QCOMPARE(rowCount(), 1);
    }

    void namedLayoutsAreShared()
    {
        GraphLayoutsRepository repo;
        QVERIFY(repo.saveNamedLayout(QStringLiteral("Overview"), 2, QStringLiteral("Leaks"), 1, layoutBlob('x')));
        QVERIFY(repo.saveNamedLayout(QStringLiteral("overview"), 0, QStringLiteral("Basic"), 1, layoutBlob('y')));
        QVERIFY(repo.saveNamedLayout(QStringLiteral("daily"), 1, QStringLiteral("Other view"), 1, layoutBlob('z')));
        QVERIFY(repo.saveCurrentLayout(m_jo, QStringLiteral("overview"), 1, layoutBlob('c')));

        const QList<GraphLayoutRecord> all = repo.loadAllNamedLayouts(QStringLiteral("OVERVIEW"));
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].slot_index, 0);
        QCOMPARE(all[0].description, QStringLiteral("Basic"));
        QCOMPARE(all[1].slot_index, 2);
        QCOMPARE(all[1].description, QStringLiteral("Leaks"));
        QCOMPARE(all[1].data, layoutBlob('x'));
        for (const GraphLayoutRecord &r : all) {
            QCOMPARE(r.profile_id, 0);
            QVERIFY(r.profile_id_is_null);
            QVERIFY(!r.is_current);
            QCOMPARE(r.view_name, QStringLiteral("overview"));
        }
    }

    void occupiedSlotKeepsDescription()
    {
        GraphLayoutsRepository repo;
        QVERIFY(repo.saveNamedLayout(QStringLiteral("daily"), 5, QStringLiteral("Mine"), 1, layoutBlob('a')));
        QVERIFY(repo.saveNamedLayout(QStringLiteral("daily"), 5, QStringLiteral("Ignored"), 2, layoutBlob('b')));
        GraphLayoutRecord r;
        QVERIFY(repo.loadNamedLayout(QStringLiteral("Daily"), 5, r));
        QCOMPARE(r.description, QStringLiteral("Mine"));
        QCOMPARE(r.format_version, 2);
        QCOMPARE(r.data, layoutBlob('b'));
        QCOMPARE(rowCount(), 1);

        QVERIFY(repo.updateNamedLayoutDescription(QStringLiteral("DAILY"), 5, QStringLiteral("Renamed")));
        QVERIFY(repo.loadNamedLayout(QStringLiteral("daily"), 5, r));
        QCOMPARE(r.description, QStringLiteral("Renamed"));

        QVERIFY(repo.deleteNamedLayout(QStringLiteral("Daily"), 5));
        QCOMPARE(rowCount(), 0);
    }

    void missingRowsLeaveRecordAlone()
    {
        GraphLayoutsRepository repo;
        GraphLayoutRecord r;
        r.id = 77;
        r.description = QStringLiteral("caller's");
        MessageLog log;
        QVERIFY(!repo.loadCurrentLayout(m_jo, QStringLiteral("daily"), r));
        QVERIFY(!repo.loadNamedLayout(QStringLiteral("daily"), 3, r));
        QCOMPARE(r.id, 77);
        QCOMPARE(r.description, QStringLiteral("caller's"));
        QVERIFY(repo.deleteCurrentLayout(m_jo, QStringLiteral("daily")));
        QVERIFY(repo.deleteNamedLayout(QStringLiteral("daily"), 3));
        QVERIFY(repo.updateNamedLayoutDescription(QStringLiteral("daily"), 3, QStringLiteral("x")));
        QVERIFY(repo.loadAllNamedLayouts(QStringLiteral("daily")).isEmpty());
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    void deletedProfileTakesOnlyItsCurrentLayouts()
    {
        GraphLayoutsRepository repo;
        QVERIFY(repo.saveCurrentLayout(m_jo, QStringLiteral("daily"), 1, layoutBlob('a')));
        QVERIFY(repo.saveCurrentLayout(m_jo, QStringLiteral("overview"), 1, layoutBlob('b')));
        QVERIFY(repo.saveNamedLayout(QStringLiteral("daily"), 1, QStringLiteral("Shared"), 1, layoutBlob('c')));
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {m_jo}));
        GraphLayoutRecord r;
        QVERIFY(!repo.loadCurrentLayout(m_jo, QStringLiteral("daily"), r));
        QVERIFY(!repo.loadCurrentLayout(m_jo, QStringLiteral("overview"), r));
        QCOMPARE(repo.loadAllNamedLayouts(QStringLiteral("daily")).size(), 1);
        QCOMPARE(rowCount(), 1);
    }

    // With the connection closed only the single-row saves and loads say so; a failed statement
    // logs its text with the driver's reason. The caller's record is never touched.
    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("expected");
        QStringList closed;
        for (const char *op : {"saveCurrentLayout", "loadCurrentLayout", "saveNamedLayout", "loadNamedLayout"})
            closed << QStringLiteral("GraphLayoutsRepository::%1() - DB not open").arg(QLatin1String(op));
        QStringList dropped;
        for (const char *op : {"saveCurrentLayout", "loadCurrentLayout", "deleteCurrentLayout", "saveNamedLayout",
                               "loadNamedLayout", "deleteNamedLayout", "updateNamedLayoutDescription",
                               "loadAllNamedLayouts"})
            dropped << QStringLiteral("GraphLayoutsRepository::%1() failed:").arg(QLatin1String(op));
        QTest::newRow("connection closed") << false << closed;
        QTest::newRow("table missing") << true << dropped;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        QFETCH(QStringList, expected);
        QVERIFY(repositoryfailure::breakTable(*m_db, QStringLiteral("graph_layouts"), dropTable));
        GraphLayoutsRepository repo;
        GraphLayoutRecord r;
        r.id = 5;
        MessageLog log;
        QVERIFY(!repo.saveCurrentLayout(m_jo, QStringLiteral("daily"), 1, layoutBlob('a')));
        QVERIFY(!repo.loadCurrentLayout(m_jo, QStringLiteral("daily"), r));
        QVERIFY(!repo.deleteCurrentLayout(m_jo, QStringLiteral("daily")));
        QVERIFY(!repo.saveNamedLayout(QStringLiteral("daily"), 1, QString(), 1, layoutBlob('a')));
        QVERIFY(!repo.loadNamedLayout(QStringLiteral("daily"), 1, r));
        QVERIFY(!repo.deleteNamedLayout(QStringLiteral("daily"), 1));
        QVERIFY(!repo.updateNamedLayoutDescription(QStringLiteral("daily"), 1, QString()));
        QVERIFY(repo.loadAllNamedLayouts(QStringLiteral("daily")).isEmpty());
        QCOMPARE(r.id, 5);
        QCOMPARE(repositoryfailure::warningTexts(log), expected);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("no such table: graph_layouts")), dropTable);
    }
};

QUILM_TEST_GUILESS_MAIN(TestGraphLayoutsRepository)
#include "tst_graphLayoutsRepository.moc"
