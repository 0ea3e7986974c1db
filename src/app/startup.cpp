#include "app/startup.h"

#include <QApplication>
#include <QMainWindow>

int quilmMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quilm"));
    window.show();
    return app.exec();
}
