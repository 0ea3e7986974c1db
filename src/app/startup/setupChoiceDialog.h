#pragma once

#include <QDialog>
#include <QStringList>

class QVBoxLayout;

// Window title, minimum width and a bold centred heading on dialog; returns its main layout for the rest.
QVBoxLayout *addDialogHeader(QWidget *dialog, const QString &title);

// A heading, a message and a row of buttons; choice is the index of the button pressed. Closing
// without a button reads as the last button, which is therefore always the way out.
class SetupChoiceDialog : public QDialog
{
public:
    SetupChoiceDialog(const QString &title, const QString &message, const QStringList &buttons, int defaultIndex,
                      Qt::TextFormat format, QWidget *parent = nullptr);

    int choice;
};
