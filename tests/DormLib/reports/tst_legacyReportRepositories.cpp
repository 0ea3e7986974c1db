#include <QtTest>

#include "DormLib/reports/reportContentsRepository.h"
#include "DormLib/reports/reportRepository.h"
#include "support/legacyReportTables.h"
#include "support/messageLog.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <memory>

class TestLegacyReportRepositories : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

    bool createTables() { return createLegacyReportTables(*m_db); }
    static ReportRecord report(const QString &name, int order, bool system = false)
    {
        ReportRecord r;
        r.name = name;
        r.display_order = order;
        r.is_system = system;
        return r;
    }
    static ReportContentRecord content(qint64 reportId, const QString &variety, int order, bool system = false)
    {
        ReportContentRecord c;
        c.report_id = reportId;
        c.variety = variety;
        c.query = QStringLiteral("SELECT 1");
        c.display_order = order;
        c.is_system = system;
        return c;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
    }
    void cleanup() { m_db.reset(); }

    void absentTablesFailQuietly()
    {
        MessageLog log;
        QCOMPARE(ReportRepository().create(report(QString(), 0)), 0);
        QVERIFY(!ReportRepository().remove(1));
        QVERIFY(ReportRepository().findAllOrdered().isEmpty());
        QCOMPARE(ReportContentsRepository().getContentCount(1), 0);
        QCOMPARE(ReportContentsRepository().findById(1).id, 0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportRepository::create() - Failed to create report:")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("no such table: reports")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportRepository::isSystemReport() - Query failed:")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportRepository::remove() - Failed to delete report:")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportContentsRepository::getContentCount() - Query failed:")));
    }

    void reports()
    {
        QVERIFY(createTables());
        ReportRepository repository;
        const qint64 two = repository.create(report(QStringLiteral("two"), 2));
        const qint64 none = repository.create(report(QString(), 0));
        const qint64 beta = repository.create(report(QStringLiteral("Beta"), 1));
        const qint64 alpha = repository.create(report(QStringLiteral("alpha"), 1, true));
        QVERIFY(two > 0 && none > 0);
        QList<qint64> order;
        for (const ReportRecord &r : repository.findAllOrdered())
            order << r.id;
        QCOMPARE(order, (QList<qint64>{alpha, beta, two, none}));
        QCOMPARE(repository.findAll().size(), 4);
        QVERIFY(repository.findById(alpha).is_system);
        QVERIFY(repository.findById(alpha).created_at.isValid());
        QVERIFY(repository.exists(QStringLiteral("Beta")));
        QVERIFY(!repository.exists(QStringLiteral("beta")));
        QCOMPARE(repository.findByName(QStringLiteral("two")).id, two);

        MessageLog log;
        ReportRecord missing = report(QStringLiteral("x"), 0);
        missing.id = 999;
        QVERIFY(!repository.update(missing));
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        ReportRecord renamed = repository.findById(beta);
        renamed.name = QStringLiteral("gamma");
        QVERIFY(repository.update(renamed));
        QCOMPARE(repository.findById(beta).name, QStringLiteral("gamma"));

        QVERIFY(!repository.removeReport(alpha));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportRepository::remove() - Cannot delete system report, id: %1").arg(alpha)));
        QVERIFY(repository.findById(alpha).id == alpha);
        QVERIFY(!repository.remove(999));
        QVERIFY(repository.remove(two));
        QCOMPARE(repository.findById(two).id, 0);

        QVERIFY(m_db->exec(QStringLiteral("UPDATE reports SET created_at = 'yesterday' WHERE id = ?"), {beta}));
        QVERIFY(!repository.findById(beta).created_at.isValid());
        QCOMPARE(repository.findById(beta).name, QStringLiteral("gamma"));
    }

    void varieties()
    {
        QVERIFY(createTables());
        ReportContentsRepository repository;
        const qint64 two = repository.create(content(5, QStringLiteral("two"), 2));
        const qint64 zero = repository.create(content(5, QStringLiteral("zero"), 0, true));
        const qint64 one = repository.create(content(5, QStringLiteral("one"), 1));
        repository.create(content(6, QStringLiteral("other"), 0));
        QList<qint64> order;
        for (const ReportContentRecord &c : repository.findByReportIdOrdered(5))
            order << c.id;
        QCOMPARE(order, (QList<qint64>{zero, one, two}));
        QCOMPARE(repository.findByReportId(5).size(), 3);
        QCOMPARE(repository.getContentCount(5), 3);
        QCOMPARE(repository.getContentCount(7), 0);
        QVERIFY(repository.exists(5, QStringLiteral("one")));
        QVERIFY(!repository.exists(6, QStringLiteral("one")));
        QCOMPARE(repository.findByReportIdAndVariety(5, QStringLiteral("two")).id, two);
        QCOMPARE(repository.findById(one).query, QStringLiteral("SELECT 1"));
        ReportContentRecord changed = repository.findById(one);
        changed.query = QStringLiteral("SELECT 2");
        QVERIFY(repository.update(changed));
        QCOMPARE(repository.findById(one).query, QStringLiteral("SELECT 2"));
        QVERIFY(!repository.remove(zero));
        QVERIFY(repository.isSystemContent(zero));
        QVERIFY(repository.remove(one));
        QCOMPARE(repository.getContentCount(5), 2);
    }
};

QUILM_TEST_GUILESS_MAIN(TestLegacyReportRepositories)
#include "tst_legacyReportRepositories.moc"
