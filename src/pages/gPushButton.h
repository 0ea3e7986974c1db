#pragma once

#include <QDate>
#include <QPushButton>

class DailySearchTab;

// A cell of the day search's result table: knows its row, column and date, and hands itself to
// the search tab when clicked.
class GPushButton : public QPushButton
{
    Q_OBJECT

public:
    GPushButton(int row, int column, QDate date, DailySearchTab *owner);

    int row() const { return m_row; }
    int column() const { return m_column; }
    QDate date() const { return m_date; }
    void setDate(QDate date) { m_date = date; }

signals:
    void activated(GPushButton *button);

public slots:
    void on_clicked();

private:
    DailySearchTab *m_owner;
    int m_row;
    int m_column;
    QDate m_date;
};
