#pragma once

#include <QDialog>

class QCheckBox;

// What to line up, and in which order, before the clock-correction dialog opens; offers to skip
// itself from then on (the profile's "SkipTimeAlignWelcome"). Accepted means go on.
class TimeAlignmentWelcomeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TimeAlignmentWelcomeDialog(QWidget *parent);

private slots:
    void onDontShowAgainToggled(bool checked);

private:
    QCheckBox *m_dontShowAgain = nullptr;
};
