#pragma once

class QMainWindow;

// The program's main window as the lower layers see it: the app layer registers its MainWindow here
// when it creates it and clears it when it deletes it. Null before and after.
QMainWindow *appMainWindow();
void setAppMainWindow(QMainWindow *window);
