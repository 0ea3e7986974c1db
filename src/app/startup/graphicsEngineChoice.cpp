#include "app/startup/graphicsEngineChoice.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/graphicsEngine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QSettings>

#include <vector>

namespace {

const unsigned int kEngineDesktopOpenGL = 0;
const unsigned int kEngineSoftware = 2;

unsigned int storedEngine(QSettings &settings)
{
    return settings.value(kKeyGFXEngine, 0u).toUInt();
}

} // namespace

bool shiftHeldAtLaunch(int argc, char *argv[])
{
    // The application object strips the options it takes from the vector it is given: hand it copies.
    int count = argc;
    std::vector<char *> copy(argv, argv + argc);
    copy.push_back(nullptr);
    Qt::KeyboardModifiers modifiers;
    {
        QGuiApplication probe(count, copy.data());
        modifiers = QGuiApplication::queryKeyboardModifiers();
    }
    return modifiers == Qt::ShiftModifier;
}

QString updateGraphicsEngineSetting(QSettings &settings, bool shiftHeld, const QStringList &arguments)
{
    QString note;
    if (shiftHeld) {
        if (storedEngine(settings) == kEngineSoftware) {
            settings.setValue(kKeyGFXEngine, kEngineDesktopOpenGL);
            note = QStringLiteral("OpenGL Engine forced by shift key at launch (toggled from Software)");
        } else {
            settings.setValue(kKeyGFXEngine, kEngineSoftware);
            note = QStringLiteral("Software Engine forced by shift key at launch (toggled from OpenGL)");
        }
    }
    // Every switch counts, even one that is the value of another option.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg.compare(QLatin1String("--legacy"), Qt::CaseInsensitive) == 0) {
            settings.setValue(kKeyGFXEngine, kEngineSoftware);
            note = QStringLiteral("Software Engine forced by --legacy command line switch");
        } else if (arg.compare(QLatin1String("--OpenGL"), Qt::CaseInsensitive) == 0) {
            settings.setValue(kKeyGFXEngine, kEngineDesktopOpenGL);
            note = QStringLiteral("OpenGL Engine forced by --OpenGL command line switch");
        }
    }
    return note;
}

void setGraphicsEngineAttributes(QSettings &settings)
{
    if (storedEngine(settings) != kEngineDesktopOpenGL) {
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    } else {
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
}

QString chooseGraphicsEngine(QSettings &settings, const QStringList &arguments, int qtArgc, char *qtArgv[],
                             bool askKeyboard)
{
    const bool shiftHeld = askKeyboard && shiftHeldAtLaunch(qtArgc, qtArgv);
    const QString note = updateGraphicsEngineSetting(settings, shiftHeld, arguments);
    setGraphicsEngineAttributes(settings);
    return note;
}

void logOpenGLSupport(const QString &versionText)
{
    qDebug() << "OpenGL version:" << versionText;
    if (parseOpenGLVersion(versionText) < 2.0f)
        qWarning().noquote() << "Insufficient OpenGL support (" + versionText + ")";
}

void probeOpenGLSupport()
{
    logOpenGLSupport(getOpenGLVersionString());
}
