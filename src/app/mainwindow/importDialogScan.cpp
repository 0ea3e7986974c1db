#include "app/mainwindow/importDialogScan.h"

#include "app/mainwindow/mainWindow.h"

void ImportDialogScan::cancelbutton()
{
    if (mainwin)
        mainwin->cardScanCancelled = true;
    hide();
}
