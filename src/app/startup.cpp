#include "app/startup.h"

#include "DormLib/common/appInfo.h"
#include "DormLib/common/appWindow.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/common/logger.h"
#include "DormLib/profiles/dataFolder.h"

#include <QApplication>
#include <QDebug>
#include <QMainWindow>

int quilmMain(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(getAppName());
    QCoreApplication::setOrganizationName(getOrganizationName());
    QCoreApplication::setOrganizationDomain(getOrganizationDomain());
    initPortableMode(argc, argv);

    QApplication app(argc, argv);
    initializeLogger();
    initializeDateFormats();
    initializeStrings();

    QMainWindow window;
    window.setWindowTitle(txtAppName);
    setAppMainWindow(&window);

    // The log goes to disk once the data folder exists; until then it stays on standard error.
    logger->logToFile();
    for (const QString &line : makeBuildInfo(QString()))
        qDebug().noquote() << line;

    window.show();
    const int result = app.exec();

    setAppMainWindow(nullptr);
    shutdownLogger();
    return result;
}
