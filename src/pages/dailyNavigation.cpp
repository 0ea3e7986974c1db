#include "pages/daily.h"

#include "pages/dailyLayout.h"
#include "pages/myTextBrowser.h"
#include "pages/saveGraphLayoutSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/myLabel.h"

#include <QDateTime>
#include <QLocale>
#include <QTextDocument>

#include <algorithm>

namespace {

// How far the skip over days without data looks.
constexpr int kMaxSkippedDays = 90;

} // namespace

void Daily::RefreshGraphBounds()
{
    if (!GraphView || GraphView->isEmpty())
        return;
    const QList<gGraph *> &graphs = GraphView->graphs();
    if (graphs.isEmpty()) {
        GraphView->redraw();
        return;
    }

    qint64 a = 0;
    qint64 b = 0;
    for (gGraph *graph : graphs) {
        if (graph->visible() && graph->minX() < graph->maxX()) {
            a = graph->minX();
            b = graph->maxX();
            break;
        }
    }

    qint64 c = 0;
    qint64 d = 0;
    bool found = false;
    for (gGraph *graph : graphs) {
        const qint64 lo = graph->MinX();
        const qint64 hi = graph->MaxX();
        if (lo >= hi)
            continue;
        c = found ? std::min(c, lo) : lo;
        d = found ? std::max(d, hi) : hi;
        found = true;
    }
    if (c == 0 || d <= c) {
        GraphView->redraw();
        return;
    }

    qint64 start = c;
    qint64 end = d;
    if (a != 0 && a < b) {
        const qint64 clippedStart = std::max(a, c);
        const qint64 clippedEnd = std::min(b, d);
        if (clippedStart < clippedEnd) {
            start = clippedStart;
            end = clippedEnd;
        }
    }
    GraphView->SetXBounds(start, end, 0, true);
}

void Daily::clearLastDay()
{
    lastLoadedDay = nullptr;
}

QString Daily::detailsHtml() const
{
    return webView ? webView->document()->toHtml() : QString();
}

void Daily::on_prevDayButton_clicked()
{
    stepDays(-1);
}

void Daily::on_nextDayButton_clicked()
{
    stepDays(1);
}

void Daily::stepDays(int step)
{
    if (previous_date.isValid())
        Unload(previous_date);
    if (!p_profile)
        return;
    if (!p_profile->value(kKeySkipEmptyDays, false).toBool()) {
        LoadDate(previous_date.addDays(step));
        return;
    }
    // A day of any kind counts, so a date holding only a journal note is not skipped.
    QDate date = previous_date;
    for (int i = 0; i < kMaxSkippedDays; ++i) {
        date = date.addDays(step);
        if (p_profile->GetDay(date, MT_UNKNOWN)) {
            LoadDate(date);
            return;
        }
    }
}

void Daily::on_todayButton_clicked()
{
    if (previous_date.isValid())
        Unload(previous_date);
    if (!p_profile)
        return;
    // An invalid date sorts before every valid one.
    LoadDate(std::max(p_profile->lastDay(MT_CPAP), p_profile->lastDay(MT_OXIMETER)));
}

void Daily::on_calButton_toggled(bool checked)
{
    ui->calendarFrame->setVisible(checked);
    if (appSettings)
        appSettings->setCalendarVisible(checked);
    ui->calButton->setArrowType(checked ? Qt::UpArrow : Qt::DownArrow);
    emit calendarVisibilityChanged(checked);
}

void Daily::setCalendarVisible(bool visible)
{
    // The button's own handler stores the choice; it would not run for an unchanged state.
    const QSignalBlocker blocker(ui->calButton);
    ui->calButton->setChecked(visible);
    on_calButton_toggled(visible);
}

void Daily::on_evViewSlider_valueChanged(int value)
{
    ui->evViewLCD->display(value);
    if (p_profile && p_profile->general)
        p_profile->general->setEventWindowSize(double(value));

    gGraph *flags = GraphView->findGraph(QStringLiteral("SF"));
    if (!flags)
        return;
    const qint64 a = flags->minX();
    const qint64 b = flags->maxX();
    const qint64 r0 = flags->MinX();
    const qint64 r1 = flags->MaxX();
    const qint64 centre = qint64(double(a) + double(b - a) * 0.5);
    const qint64 half = qint64(value * 30000);
    const qint64 width = qint64(value * 60000);

    qint64 start = centre - half;
    qint64 end = centre + half;
    if (start < r0) {
        start = r0;
        end = r0 + width;
    } else if (start == r0) {
        end = centre + half;
    }
    if (end > r1) {
        start = r1 - width;
        end = r1;
    }
    GraphView->SetXBounds(start, end, 0, true);
}

void Daily::on_LineCursorUpdate(double time)
{
    if (time > 1) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(time));
        dateDisplay->setText(QLocale().toString(when, QStringLiteral("MMM dd HH:mm:ss.zzz")));
    } else {
        dateDisplay->setText(idleRangeText());
    }
}

void Daily::on_RangeUpdate(double start, double end)
{
    Q_UNUSED(end);
    dateDisplay->setText(start > 1 ? GraphView->timeRangeText() : idleRangeText());
}

QString Daily::idleRangeText() const
{
    // Without a cursor time or a drawn range the label names the empty view only when it has
    // nothing to draw: a view of graphs not yet laid out still shows the day's range.
    return GraphView->visibleGraphs() > 0 ? GraphView->timeRangeText() : GraphView->emptyText();
}

void Daily::on_splitter_2_splitterMoved(int pos, int index)
{
    Q_UNUSED(pos);
    Q_UNUSED(index);
    const QList<int> sizes = ui->splitter_2->sizes();
    if (!sizes.isEmpty() && sizes.first() != 0 && appSettings)
        appSettings->setDailyPanelWidth(sizes.first());
}

SaveGraphLayoutSettings *Daily::layoutManager()
{
    if (!graphLayoutManager)
        graphLayoutManager = new SaveGraphLayoutSettings(QStringLiteral("daily"), this);
    return graphLayoutManager;
}

void Daily::on_graphHelp_clicked()
{
    layoutManager()->triggerHelp();
}

void Daily::on_layout_clicked()
{
    layoutManager()->triggerLayout(GraphView);
}
