#include <QtTest>

#include "DormLib/reports/reportTreeRepository.h"
#include "support/messageLog.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <memory>

class TestReportTreeRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

    static ReportTreeNode node(qint64 parentId, const QString &name, const QString &type,
                               const QString &source = QStringLiteral("user"), int order = 0)
    {
        ReportTreeNode n;
        n.parentId = parentId;
        n.name = name;
        n.nodeType = type;
        n.source = source;
        n.displayOrder = order;
        return n;
    }

    static QStringList names(const QList<ReportTreeNode> &nodes)
    {
        QStringList result;
        for (const ReportTreeNode &n : nodes)
            result << n.name;
        return result;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM report_tree")));
    }
    void cleanup()
    {
        m_db.reset();
    }

    void emptyTable()
    {
        MessageLog log;
        ReportTreeRepository repository;
        QVERIFY(repository.findRoots().isEmpty());
        QCOMPARE(repository.findRootId(QStringLiteral("System")), 0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportTreeRepository::findRootId: Root node \"System\" not found")));
        QCOMPARE(repository.countDescendants(1), 0);
        QCOMPARE(repository.findById(7).id, 0);
    }

    void createAndReadBack()
    {
        ReportTreeRepository repository;
        const qint64 root = repository.create(node(0, QStringLiteral("User"), QStringLiteral("root")));
        QVERIFY(root > 0);
        QVERIFY(m_db->scalar(QStringLiteral("SELECT parent_id FROM report_tree WHERE id = ?"), {root}).isNull());
        ReportTreeNode report = node(root, QStringLiteral("r"), QStringLiteral("report"));
        report.query = QStringLiteral("SELECT 1");
        report.displayOrder = 4;
        const qint64 id = repository.create(report);
        const ReportTreeNode read = repository.findById(id);
        QCOMPARE(read.parentId, root);
        QCOMPARE(read.name, QStringLiteral("r"));
        QCOMPARE(read.nodeType, QStringLiteral("report"));
        QCOMPARE(read.source, QStringLiteral("user"));
        QCOMPARE(read.query, QStringLiteral("SELECT 1"));
        QCOMPARE(read.displayOrder, 4);
        QVERIFY(read.createdAt.isValid());
        // An empty description is stored as NULL.
        QVERIFY(m_db->scalar(QStringLiteral("SELECT description IS NULL FROM report_tree WHERE id = ?"), {id}).toBool());

        // Roots are not covered by the uniqueness rule; exists sees them.
        QVERIFY(repository.create(node(0, QStringLiteral("User"), QStringLiteral("root"))) > 0);
        QVERIFY(repository.exists(0, QStringLiteral("User")));
        QVERIFY(!repository.exists(0, QStringLiteral("user")));
        QVERIFY(repository.exists(root, QStringLiteral("r")));
        QCOMPARE(repository.findRootId(QStringLiteral("User")), root);
    }

    void refusedRows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("source");
        QTest::newRow("duplicate sibling") << "taken" << "report" << "user";
        QTest::newRow("bad type") << "x" << "chart" << "user";
        QTest::newRow("bad source") << "x" << "report" << "shared";
    }
    void refusedRows()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, source);
        ReportTreeRepository repository;
        const qint64 root = repository.create(node(0, QStringLiteral("User"), QStringLiteral("root")));
        QVERIFY(repository.create(node(root, QStringLiteral("taken"), QStringLiteral("folder"))) > 0);
        MessageLog log;
        QCOMPARE(repository.create(node(root, name, type, source)), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ReportTreeRepository::create: Failed to insert node:")));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree")).toInt(), 2);
    }

    void updateRemoveMove()
    {
        MessageLog log;
        ReportTreeRepository repository;
        const qint64 root = repository.create(node(0, QStringLiteral("User"), QStringLiteral("root")));
        const qint64 folder = repository.create(node(root, QStringLiteral("f"), QStringLiteral("folder")));
        ReportTreeNode report = repository.findById(repository.create(node(folder, QStringLiteral("r"), QStringLiteral("report"))));
        report.name = QStringLiteral("renamed");
        report.description = QStringLiteral("d");
        report.parentId = root; // never changed by update
        QVERIFY(repository.update(report));
        QCOMPARE(repository.findById(report.id).name, QStringLiteral("renamed"));
        QCOMPARE(repository.findById(report.id).description, QStringLiteral("d"));
        QCOMPARE(repository.findById(report.id).parentId, folder);
        report.description.clear();
        QVERIFY(repository.update(report));
        QCOMPARE(repository.findById(report.id).description, QString());

        ReportTreeNode missing = report;
        missing.id = 999;
        QVERIFY(repository.update(missing));
        QVERIFY(!repository.remove(999));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("ReportTreeRepository::remove: Deleted node ID 999 ( 0 rows affected)")));

        QVERIFY(repository.moveNode(report.id, 0));
        QVERIFY(m_db->scalar(QStringLiteral("SELECT parent_id FROM report_tree WHERE id = ?"), {report.id}).isNull());
        QVERIFY(repository.moveNode(report.id, root));
        QCOMPARE(repository.findById(report.id).parentId, root);
        QVERIFY(repository.updateDisplayOrder(report.id, 9));
        QCOMPARE(repository.findById(report.id).displayOrder, 9);
    }

    void subtreeCountAndCascade()
    {
        ReportTreeRepository repository;
        const qint64 root = repository.create(node(0, QStringLiteral("User"), QStringLiteral("root")));
        qint64 report = 0;
        for (const QString &f : {QStringLiteral("a"), QStringLiteral("b")}) {
            const qint64 folder = repository.create(node(root, f, QStringLiteral("folder")));
            for (int i = 0; i < 3; ++i)
                report = repository.create(node(folder, QString::number(i), QStringLiteral("report")));
        }
        QCOMPARE(repository.countDescendants(root), 8);
        QCOMPARE(repository.countDescendants(report), 0);
        const qint64 folderA = repository.findChildren(root).first().id;
        QVERIFY(repository.remove(folderA));
        QCOMPARE(repository.countDescendants(root), 4);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree")).toInt(), 5);
    }

    void orderedChildrenSortByOrderThenBytes()
    {
        ReportTreeRepository repository;
        const qint64 root = repository.create(node(0, QStringLiteral("User"), QStringLiteral("root")));
        repository.create(node(root, QStringLiteral("beta"), QStringLiteral("report"), QStringLiteral("user"), 0));
        repository.create(node(root, QStringLiteral("Zulu"), QStringLiteral("report"), QStringLiteral("user"), 0));
        repository.create(node(root, QStringLiteral("alpha"), QStringLiteral("report"), QStringLiteral("user"), 1));
        QCOMPARE(names(repository.findChildrenOrdered(root)),
                 (QStringList{QStringLiteral("Zulu"), QStringLiteral("beta"), QStringLiteral("alpha")}));
        QCOMPARE(repository.findChildren(root).size(), 3);
        QCOMPARE(names(repository.findBySource(QStringLiteral("user"))).first(), QStringLiteral("User"));
    }

    void deleteSystemNodesKeepsRootsAndUserNodes()
    {
        MessageLog log;
        ReportTreeRepository repository;
        const qint64 system = repository.create(node(0, QStringLiteral("System"), QStringLiteral("root"), QStringLiteral("system")));
        const qint64 user = repository.create(node(0, QStringLiteral("User"), QStringLiteral("root")));
        const qint64 folder = repository.create(node(system, QStringLiteral("f"), QStringLiteral("folder"), QStringLiteral("system")));
        repository.create(node(folder, QStringLiteral("r"), QStringLiteral("report"), QStringLiteral("system")));
        // A user node below a system folder goes with its folder; so does the system report, by the
        // cascade, so the statement itself counts one row.
        repository.create(node(folder, QStringLiteral("u"), QStringLiteral("report")));
        repository.create(node(user, QStringLiteral("mine"), QStringLiteral("report")));
        QVERIFY(repository.deleteSystemNodes());
        QCOMPARE(log.messages(QtDebugMsg).filter(QStringLiteral("deleteSystemNodes")),
                 QStringList{QStringLiteral("ReportTreeRepository::deleteSystemNodes: Deleted 1 system nodes")});
        QCOMPARE(names(repository.findBySource(QStringLiteral("system"))), QStringList{QStringLiteral("System")});
        QCOMPARE(names(repository.findBySource(QStringLiteral("user"))),
                 (QStringList{QStringLiteral("User"), QStringLiteral("mine")}));
    }

    void failedStatementsReturnEmptyValues()
    {
        QVERIFY(m_db->exec(QStringLiteral("DROP TABLE report_tree")));
        MessageLog log;
        ReportTreeRepository repository;
        QCOMPARE(repository.create(node(0, QStringLiteral("User"), QStringLiteral("root"))), 0);
        QVERIFY(repository.findRoots().isEmpty());
        QVERIFY(!repository.exists(0, QStringLiteral("User")));
        QVERIFY(!repository.deleteSystemNodes());
        QCOMPARE(repository.findRootId(QStringLiteral("User")), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ReportTreeRepository::findChildren: Query failed:")));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ReportTreeRepository::findRootId: Query failed:")));
    }
};

QUILM_TEST_GUILESS_MAIN(TestReportTreeRepository)
#include "tst_reportTreeRepository.moc"
