#pragma once

#include <QDialog>

// The window shown while the Import command waits for a data card to appear.
class ImportDialogScan : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

public slots:
    // Tells the main window the wait was cancelled and hides the window.
    void cancelbutton();
};
