#include <QtTest>

#include "DormLib/reports/reportTreeRepository.h"
#include "dialogs/reportTreeModel.h"
#include "support/messageLog.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QMimeData>
#include <memory>

class tst_reportTreeModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

    static QStandardItem *child(QStandardItem *parent, const QString &text)
    {
        for (int row = 0; row < parent->rowCount(); ++row) {
            if (parent->child(row)->text() == text)
                return parent->child(row);
        }
        return nullptr;
    }
    static QStringList texts(QStandardItem *parent)
    {
        QStringList result;
        for (int row = 0; row < parent->rowCount(); ++row)
            result << parent->child(row)->text();
        return result;
    }
    QStandardItem *userRoot(ReportTreeModel &model) { return child(model.invisibleRootItem(), QStringLiteral("User")); }
    QStandardItem *systemRoot(ReportTreeModel &model) { return child(model.invisibleRootItem(), QStringLiteral("System")); }
    int rows() const { return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree")).toInt(); }

    static QMimeData *payload(const QList<qint64> &ids)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        for (qint64 id : ids)
            stream << id;
        auto *data = new QMimeData;
        data->setData(QStringLiteral("application/x-quilm-reporttree"), bytes);
        return data;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
    }
    void cleanup() { m_db.reset(); }

    void loadsTheWholeTree()
    {
        ReportTreeModel model;
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Reports"));
        QCOMPARE(texts(model.invisibleRootItem()), (QStringList{"System", "User"}));
        QStandardItem *daily = child(systemRoot(model), QStringLiteral("Daily Summaries"));
        QVERIFY(daily);
        QCOMPARE(texts(systemRoot(model)), (QStringList{"Daily Summaries", "Other", "Session Summaries", "Statistics"}));
        QStandardItem *byDay = child(daily, QStringLiteral("by Day"));
        QCOMPARE(byDay->data(ReportTreeModel::NodeTypeRole).toString(), QStringLiteral("report"));
        QCOMPARE(byDay->data(ReportTreeModel::SourceRole).toString(), QStringLiteral("system"));
        QVERIFY(byDay->data(ReportTreeModel::QueryRole).toString().contains(QLatin1String("FROM daily_summaries")));
        QVERIFY(!byDay->isEditable());

        m_db->exec(QStringLiteral("DELETE FROM report_tree"));
        MessageLog log;
        model.loadTree();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Reports"));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("ReportTreeModel: Tree loaded with 0 root nodes")));
    }

    void addAndRemove()
    {
        ReportTreeModel model;
        QStandardItem *user = userRoot(model);
        QStandardItem *folder = model.addFolder(user, QStringLiteral("Mine"));
        QVERIFY(folder && folder->isEditable());
        QStandardItem *second = model.addReport(user, QStringLiteral("r"), QStringLiteral("d"), QStringLiteral("SELECT 1"));
        QCOMPARE(user->child(user->rowCount() - 1), second);
        QCOMPARE(ReportTreeRepository().findById(model.nodeId(second)).displayOrder, 1);
        model.addReport(folder, QStringLiteral("inner"), QString(), QStringLiteral("SELECT 2"));

        MessageLog log;
        const int before = rows();
        QVERIFY(!model.addFolder(systemRoot(model), QStringLiteral("x")));
        QVERIFY(!model.addFolder(model.invisibleRootItem(), QStringLiteral("x")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportTreeModel::addFolder: Cannot add folder to System branch")));
        QVERIFY(!model.addReport(user, QStringLiteral("r"), QString(), QString()));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportTreeModel::addReport: Failed to create report in database")));
        QVERIFY(!model.removeNode(user));
        QVERIFY(!model.removeNode(child(systemRoot(model), QStringLiteral("Other"))));
        QCOMPARE(rows(), before);

        QVERIFY(model.removeNode(folder));
        QCOMPARE(rows(), before - 2);
        QCOMPARE(texts(user), QStringList{"r"});

        QVERIFY(model.updateQuery(second, QStringLiteral(" SELECT 3\n")));
        QCOMPARE(ReportTreeRepository().findById(model.nodeId(second)).query, QStringLiteral(" SELECT 3\n"));
        QVERIFY(model.updateDescription(second, QString()));
        QCOMPARE(second->data(ReportTreeModel::DescriptionRole).toString(), QString());
        QStandardItem *systemReport = child(child(systemRoot(model), QStringLiteral("Other")), QStringLiteral("Profiles"));
        QVERIFY(!model.updateQuery(systemReport, QStringLiteral("SELECT 0")));
        QVERIFY(!model.updateDescription(systemReport, QStringLiteral("x")));
    }

    void renameTrimsAndRefusesBlank()
    {
        ReportTreeModel model;
        QStandardItem *report = model.addReport(userRoot(model), QStringLiteral("r"), QString(), QStringLiteral("SELECT 1"));
        QVERIFY(model.setData(report->index(), QStringLiteral("  new name  ")));
        QCOMPARE(ReportTreeRepository().findById(model.nodeId(report)).name, QStringLiteral("new name"));
        QVERIFY(!model.setData(report->index(), QStringLiteral("   ")));
        QCOMPARE(ReportTreeRepository().findById(model.nodeId(report)).name, QStringLiteral("new name"));
        QCOMPARE(report->text(), QStringLiteral("  new name  "));
    }

    void flagsByKind()
    {
        ReportTreeModel model;
        QStandardItem *user = userRoot(model);
        QStandardItem *folder = model.addFolder(user, QStringLiteral("f"));
        QStandardItem *report = model.addReport(user, QStringLiteral("r"), QString(), QStringLiteral("SELECT 1"));
        const auto dragDrop = [&](QStandardItem *item) {
            const Qt::ItemFlags f = model.flags(item->index());
            return QString::number(bool(f & Qt::ItemIsDragEnabled)) + QString::number(bool(f & Qt::ItemIsDropEnabled));
        };
        QCOMPARE(dragDrop(report), QStringLiteral("10"));
        QCOMPARE(dragDrop(folder), QStringLiteral("11"));
        QCOMPARE(dragDrop(user), QStringLiteral("01"));
        QCOMPARE(dragDrop(systemRoot(model)), QStringLiteral("00"));
        QCOMPARE(dragDrop(child(systemRoot(model), QStringLiteral("Other"))), QStringLiteral("00"));
    }

    void dragAndDrop()
    {
        ReportTreeModel model;
        QStandardItem *user = userRoot(model);
        const qint64 folder = model.nodeId(model.addFolder(user, QStringLiteral("f")));
        const qint64 inner = model.nodeId(model.addFolder(model.findItemById(folder), QStringLiteral("inner")));
        const qint64 report = model.nodeId(model.addReport(user, QStringLiteral("r"), QString(), QStringLiteral("SELECT 1")));

        std::unique_ptr<QMimeData> dragged(model.mimeData({model.findItemById(report)->index()}));
        QVERIFY(model.dropMimeData(dragged.get(), Qt::MoveAction, -1, 0, model.findItemById(folder)->index()));
        QCOMPARE(ReportTreeRepository().findById(report).parentId, folder);
        QVERIFY(model.findItemById(report));

        MessageLog log;
        std::unique_ptr<QMimeData> again(payload({report}));
        QVERIFY(!model.dropMimeData(again.get(), Qt::MoveAction, -1, 0, QModelIndex()));
        QVERIFY(!model.dropMimeData(again.get(), Qt::MoveAction, -1, 0, systemRoot(model)->index()));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ReportTreeModel::dropMimeData: Cannot drop on System branch")));
        std::unique_ptr<QMimeData> broken(new QMimeData);
        broken->setData(QStringLiteral("application/x-quilm-reporttree"), QByteArray("abc"));
        QVERIFY(!model.dropMimeData(broken.get(), Qt::MoveAction, -1, 0, userRoot(model)->index()));

        // A folder dropped into its own subfolder would leave the tree: refused, nothing moves.
        std::unique_ptr<QMimeData> cycle(payload({folder}));
        QVERIFY(!model.dropMimeData(cycle.get(), Qt::MoveAction, -1, 0, model.findItemById(inner)->index()));
        QVERIFY(!model.dropMimeData(cycle.get(), Qt::MoveAction, -1, 0, model.findItemById(folder)->index()));
        QCOMPARE(ReportTreeRepository().findById(folder).parentId, model.nodeId(userRoot(model)));
        // Nor may a System node be moved by a payload naming it.
        const qint64 other = model.nodeId(child(systemRoot(model), QStringLiteral("Other")));
        std::unique_ptr<QMimeData> system(payload({other}));
        QVERIFY(!model.dropMimeData(system.get(), Qt::MoveAction, -1, 0, userRoot(model)->index()));
        QCOMPARE(ReportTreeRepository().findById(other).parentId, model.nodeId(systemRoot(model)));
    }

    void copies()
    {
        ReportTreeModel model;
        QStandardItem *other = child(systemRoot(model), QStringLiteral("Other"));
        QVERIFY(!model.copyNode(other, systemRoot(model), QStringLiteral("x")));
        QStandardItem *copy = model.copyNode(other, userRoot(model), QStringLiteral("Other"));
        QVERIFY(copy);
        QCOMPARE(copy->rowCount(), 4);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE source = 'user' AND node_type <> 'root'"))
                     .toInt(),
                 5);
        QVERIFY(copy->child(0)->isEditable());
        QCOMPARE(copy->child(0)->data(ReportTreeModel::QueryRole), other->child(0)->data(ReportTreeModel::QueryRole));
        // The name is taken now.
        QVERIFY(!model.copyNode(other, userRoot(model), QStringLiteral("Other")));
    }
};

QUILM_TEST_MAIN(tst_reportTreeModel)
#include "tst_reportTreeModel.moc"
