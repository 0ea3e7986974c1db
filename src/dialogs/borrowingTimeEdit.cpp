#include "dialogs/borrowingTimeEdit.h"

#include <limits>

BorrowingTimeEdit::BorrowingTimeEdit(QWidget *parent) : QTimeEdit(parent) { }

void BorrowingTimeEdit::stepBy(int steps)
{
    const int signedSteps = negative ? -steps : steps;
    int unit = 1;
    if (currentSectionIndex() == 0)
        unit = 3600;
    else if (currentSectionIndex() == 1)
        unit = 60;
    const QTime shown = time();
    const qint64 secs = qint64(shown.hour()) * 3600 + shown.minute() * 60 + shown.second() + qint64(signedSteps) * unit;
    if (secs < 0) {
        setTime(QTime(0, 0));
        emit steppedPastZero(int(qMin<qint64>(-secs, std::numeric_limits<int>::max())));
        return;
    }
    const int s = int(qMin<qint64>(secs, 86399));
    setTime(QTime(s / 3600, (s % 3600) / 60, s % 60));
}

// Both ways always: at 00:00:00 "down" on a positive offset borrows into the negative side.
QAbstractSpinBox::StepEnabled BorrowingTimeEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}
