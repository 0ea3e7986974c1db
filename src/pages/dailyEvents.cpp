#include "pages/daily.h"

#include "pages/dailyLayout.h"
#include "pages/eventTreeWidgetItem.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "graphs/gGraphView.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const QString kTimeFormat = QStringLiteral("HH:mm:ss");

QString localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(kTimeFormat);
}

// Running numbers padded to the width of the largest one, so that sorting by text keeps them in order.
QString numbered(int number, int width, const QString &text)
{
    return QStringLiteral("#%1: %2").arg(number, width, 10, QLatin1Char('0')).arg(text);
}

QString groupText(ChannelID code, int count)
{
    QString name = schema::channel[code].fullname();
    if (name.isEmpty())
        name = QStringLiteral("Fixme %1").arg(code);
    const QString counted = count == 1 ? Daily::tr("%1 event").arg(count) : Daily::tr("%1 events").arg(count);
    return name + QLatin1Char(' ') + counted;
}

bool listsSessions(MachineType type)
{
    return type == MT_CPAP || type == MT_OXIMETER || type == MT_POSITION;
}

} // namespace

quint32 Daily::flagChannelTypes()
{
    quint32 types = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
    if (p_profile && p_profile->general && p_profile->general->showUnknownFlags())
        types |= schema::ALWAYS_MINOR;
    return types;
}

void Daily::UpdateEventsTree(QTreeWidget *tree, Day *day)
{
    tree->clear();
    if (!day)
        return;
    tree->setColumnCount(1);
    tree->setSortingEnabled(false);

    const CPAPSettings *cpap = p_profile ? p_profile->cpap : nullptr;
    const double postContext = cpap ? cpap->eventPostcontext() * 1000.0 : 0.0;
    const bool consolidate = cpap && cpap->consolidateEvents();
    const QList<ChannelID> codes = day->getSortedMachineChannels(flagChannelTypes());

    QHash<ChannelID, QTreeWidgetItem *> groups;
    QHash<ChannelID, int> running;
    std::vector<std::unique_ptr<EventTreeWidgetItem>> all;
    QList<QTreeWidgetItem *> groupOrder;
    qint64 latest = 0;

    for (Session *session : day->sessions()) {
        if (!session)
            continue;
        if (!session->enabled()) {
            qDebug() << "Daily::UpdateEventsTree() session" << session->session() << "starts"
                     << QDateTime::fromMSecsSinceEpoch(session->first()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                     << "is not enabled";
            continue;
        }
        for (ChannelID code : codes) {
            const auto lists = session->eventlist().constFind(code);
            if (lists == session->eventlist().cend())
                continue;
            const qint64 drift = session->clockOffset();
            const float dayCount = day->count(code);
            if (!groups.contains(code)) {
                const int count = int(dayCount);
                if (count == 0)
                    continue;
                auto *group = new QTreeWidgetItem(QStringList{groupText(code, count), QString()});
                groups.insert(code, group);
                groupOrder.append(group);
                running.insert(code, 0);
            }
            QTreeWidgetItem *group = groups.value(code);
            const int width = int(std::ceil(std::log10(dayCount + 1.0F)));
            const bool span = code == ch::CSR || code == ch::PB;

            for (const EventList *list : *lists) {
                if (!list)
                    continue;
                const QVector<qint16> &raw = list->rawData();
                for (quint32 i = 0; i < list->count(); ++i) {
                    const qint16 value = i < quint32(raw.size()) ? raw.at(int(i)) : 0;
                    qint64 time = list->time(i) + drift;
                    // A span is flagged at its end; listing it at its middle points at what it covers.
                    if (span)
                        time = qint64(double(time) + double(float(double(value) * -0.5)) * 1000.0);
                    const qint64 stored = qint64(double(time) + postContext);
                    latest = std::max(latest, stored);

                    const int number = ++running[code];
                    QString text = numbered(number, width, localTime(time));
                    QString plain = localTime(time);
                    if (value > 0) {
                        const QString suffix = QStringLiteral(" (%1)").arg(value);
                        text += suffix;
                        plain += suffix;
                    }
                    auto *line = new QTreeWidgetItem(QStringList{text});
                    line->setData(0, Qt::UserRole, stored);
                    group->addChild(line);

                    if (consolidate) {
                        plain += QLatin1Char(' ') + schema::channel[code].label();
                        auto item = std::make_unique<EventTreeWidgetItem>(QStringList{plain});
                        item->setData(0, Qt::UserRole, stored);
                        all.push_back(std::move(item));
                    }
                }
            }
        }
    }

    tree->insertTopLevelItems(0, groupOrder);
    qDebug() << "Daily::UpdateEventsTree(): max_t_post_context:" << latest;
    tree->sortByColumn(0, Qt::AscendingOrder);

    if (day->machine(MT_CPAP) || day->machine(MT_OXIMETER) || day->machine(MT_POSITION)) {
        auto *starts = new QTreeWidgetItem(QStringList{tr("Session Start Times")}, sessionStartItemType);
        auto *ends = new QTreeWidgetItem(QStringList{tr("Session End Times")}, sessionEndItemType);
        tree->addTopLevelItem(starts);
        tree->addTopLevelItem(ends);
        for (Session *session : day->sessions()) {
            if (!session || !listsSessions(session->type()))
                continue;
            auto *start = new QTreeWidgetItem(QStringList{localTime(session->first())});
            start->setData(0, Qt::UserRole, session->first());
            starts->addChild(start);
            auto *end = new QTreeWidgetItem(QStringList{localTime(session->last())});
            end->setData(0, Qt::UserRole, session->last());
            ends->addChild(end);
        }
    }

    qDebug() << "Daily::UpdateEventsTree(): consolidate:" << (consolidate ? "true" : "false");
    if (consolidate) {
        std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return *a < *b; });
        const int width = int(std::ceil(std::log10(double(all.size()) + 1.0)));
        auto allGroup = std::make_unique<EventTreeWidgetItem>(QStringList{tr("All")});
        int position = 0;
        for (const auto &item : all) {
            const QString label = numbered(++position, width, item->text(0));
            qDebug() << "Daily::UpdateEventsTree(): new_label:" << label;
            item->setText(0, label);
            allGroup->addChild(new EventTreeWidgetItem(*item));
        }
        if (allGroup->childCount() > 0)
            tree->addTopLevelItem(allGroup.release());
    }

    qDebug() << "Daily::UpdateEventsTree(): final top-level items:";
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        qDebug().noquote() << "Daily::UpdateEventsTree():" << tree->topLevelItem(i)->text(0);
}

void Daily::on_treeWidget_itemClicked(QTreeWidgetItem *item, int)
{
    if (!item || !item->parent())
        return;
    if (!GraphView->findGraph(QStringLiteral("SF")))
        return;
    const QVariant data = item->data(0, Qt::UserRole);
    if (data.isNull())
        return;

    const qint64 time = data.toLongLong();
    const qint64 minutes = p_profile && p_profile->general ? qint64(p_profile->general->eventWindowSize()) : 0;
    // An event shows what led up to it; a session start what followed.
    const bool sessionStart = item->parent()->type() == sessionStartItemType;
    const qint64 before = (sessionStart ? 6000 : 60000) * minutes;
    const qint64 after = (sessionStart ? 60000 : 6000) * minutes;
    GraphView->SetXBounds(time - before, time + after, 0, true);
}

void Daily::on_treeWidget_itemSelectionChanged()
{
    const QList<QTreeWidgetItem *> selected = ui->treeWidget->selectedItems();
    if (!selected.isEmpty())
        on_treeWidget_itemClicked(selected.first(), 0);
}
