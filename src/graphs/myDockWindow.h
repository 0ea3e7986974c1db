#pragma once

#include <QMainWindow>

class QCloseEvent;

// The one window that holds popped-out graphs, each in its own dock widget and view.
class MyDockWindow : public QMainWindow
{
public:
    explicit MyDockWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~MyDockWindow() override;

    // The process's pop-out window; null until the first pop-out and again once it is closed or its
    // parent page took it down.
    static MyDockWindow *popoutWindow();

protected:
    void closeEvent(QCloseEvent *event) override;
};
