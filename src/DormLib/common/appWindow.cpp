#include "DormLib/common/appWindow.h"

#include <QMainWindow>
#include <QPointer>

namespace {
QPointer<QMainWindow> s_mainWindow;
}

QMainWindow *appMainWindow()
{
    return s_mainWindow.data();
}

void setAppMainWindow(QMainWindow *window)
{
    s_mainWindow = window;
}
