#include "pages/dateErrorDisplay.h"

#include "pages/overview.h"
#include "pages/overviewLayout.h"

#include "graphs/gGraphView.h"
#include "graphs/gParentToolTip.h"
#include "graphs/graphGlobals.h"

#include <QTimer>

namespace {

// The width a widget takes in the control bar.
int barWidth(const QWidget *widget)
{
    return widget->geometry().right() - widget->geometry().left();
}

} // namespace

DateErrorDisplay::DateErrorDisplay(Overview *page) : m_timer(new QTimer()), m_page(page)
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &DateErrorDisplay::timerDone);
}

DateErrorDisplay::~DateErrorDisplay()
{
    disconnect(m_timer, nullptr, this, nullptr);
    delete m_timer;
}

QString DateErrorDisplay::message(bool startDateError, QDate date) const
{
    const QString &format = m_page->dateFormat;
    QString text = tr("ERROR\nThe start date MUST be before the end date") + QLatin1Char('\n');
    if (startDateError) {
        text += tr("The entered start date %1 is after the end date %2")
                    .arg(date.toString(format), m_page->uiEndDate.toString(format))
                + tr("\nHint: Change the end date first");
    } else {
        text += tr("The entered end date %1 ").arg(date.toString(format))
                + tr("is before the start date %1").arg(m_page->uiStartDate.toString(format))
                + tr("\nHint: Change the start date first");
    }
    return text;
}

void DateErrorDisplay::error(bool startDateError, QDate date)
{
    const Ui::Overview *ui = m_page->ui;
    // Centred over the date edits, just above them.
    const int x = barWidth(ui->label_3) + barWidth(ui->rangeCombo) + barWidth(ui->dateStartLabel)
                  + barWidth(ui->dateStart) + 20;
    gGraphView *view = m_page->graphView;
    view->parentToolTip()->display(view, message(startDateError, date), 0, x, 0, 4000, graphFont);
    m_timer->start(1000);
}

void DateErrorDisplay::timerDone()
{
    m_page->updateDateEdits();
    m_page->graphView->parentToolTip()->cancel();
}
