#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// True when Shift, and no other modifier, is held at launch. Asks a short-lived QGuiApplication built from
// copies of argc and argv, so the real application object and the parser still see every argument.
bool shiftHeldAtLaunch(int argc, char *argv[]);

// Applies the Shift toggle and the --legacy / --OpenGL switches (any letter case; the last one wins) to the
// stored "GFXEngine"; returns the note saying why the engine was forced, empty when it was not.
QString updateGraphicsEngineSetting(QSettings &settings, bool shiftHeld, const QStringList &arguments);

// Sets the OpenGL application attributes from the stored "GFXEngine": 0 desktop OpenGL, anything else software.
// Must run before the application object exists.
void setGraphicsEngineAttributes(QSettings &settings);

// The whole engine step of start-up: Shift probe (when askKeyboard) on the arguments Qt is shown,
// switches from all arguments, attributes. Returns the note for the build info.
QString chooseGraphicsEngine(QSettings &settings, const QStringList &arguments, int qtArgc, char *qtArgv[],
                             bool askKeyboard);

// Logs the OpenGL version, and a warning when it is below 2.0; start-up goes on either way.
void logOpenGLSupport(const QString &versionText);
void probeOpenGLSupport();
