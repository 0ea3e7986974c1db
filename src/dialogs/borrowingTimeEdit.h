#pragma once

#include <QTimeEdit>

// Shows the magnitude of a signed clock offset as HH:mm:ss; the sign lives in a button beside it.
// Its arrows move the signed offset: on a negative offset "up" shrinks the magnitude, and a step
// below zero stops at 00:00:00 and reports how far past zero it went, so the owner can flip the
// sign and show the rest.
class BorrowingTimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit BorrowingTimeEdit(QWidget *parent);

    void stepBy(int steps) override;

    // True while the shown magnitude belongs to a negative offset; set by the owner with the sign.
    bool negative = false;

signals:
    // A step took the magnitude below zero by overshootSecs; the time shown is 00:00:00.
    void steppedPastZero(int overshootSecs);

protected:
    StepEnabled stepEnabled() const override;
};
