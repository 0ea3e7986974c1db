#pragma once

#include <QDate>
#include <QObject>

class Overview;
class QTimer;

// Tells, for about a second, that a date entered in the overview page's date edits would put the
// start after the end, then puts the edits back to the page's range.
class DateErrorDisplay : public QObject
{
    Q_OBJECT

public:
    explicit DateErrorDisplay(Overview *page);
    ~DateErrorDisplay() override;

    void error(bool startDateError, QDate date);
    // The text error shows, for tests.
    QString message(bool startDateError, QDate date) const;
    QTimer *timer() const { return m_timer; }

public slots:
    void timerDone();

private:
    QTimer *m_timer = nullptr;
    Overview *m_page = nullptr;
};
