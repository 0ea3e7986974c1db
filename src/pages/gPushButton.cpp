#include "pages/gPushButton.h"

#include "pages/dailySearchTab.h"

GPushButton::GPushButton(int row, int column, QDate date, DailySearchTab *owner)
    : QPushButton(owner)
    , m_owner(owner)
    , m_row(row)
    , m_column(column)
    , m_date(date)
{
    connect(this, &QPushButton::clicked, this, &GPushButton::on_clicked);
    connect(this, &GPushButton::activated, m_owner, &DailySearchTab::on_activated);
}

void GPushButton::on_clicked()
{
    emit activated(this);
}
