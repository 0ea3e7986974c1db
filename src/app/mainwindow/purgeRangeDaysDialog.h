#pragma once

#include <QDate>
#include <QDialog>

class QButtonGroup;
class QDateEdit;
class QLabel;

// Asks for the first and last day of a range and the kind of data to purge from it. Ok is refused
// with a red message while the end lies before the start.
class PurgeRangeDaysDialog : public QDialog
{
    Q_OBJECT

public:
    PurgeRangeDaysDialog(QDate initialDate, QWidget *parent);

    QDate rangeStart() const;
    QDate rangeEnd() const;
    // The purge kind of the selected button.
    int chosenKind() const;

public slots:
    void onOkClicked();

private:
    QDateEdit *m_startEdit = nullptr;
    QDateEdit *m_endEdit = nullptr;
    QButtonGroup *m_kindGroup = nullptr;
    QLabel *m_errorLabel = nullptr;
};
