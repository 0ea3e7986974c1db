#pragma once

#include <QString>

// The graphics engine the user chose (a bootstrap setting, used from the next start) and the OpenGL version
// the driver reports. Engine values: 0 desktop OpenGL, 1 never offered, 2 the software engine.

bool isGraphicsEngineAvailable(unsigned int engine);
unsigned int getGraphicsEngine();
void setGraphicsEngine(unsigned int engine);

// The driver's GL_VERSION text, or "None"; probed once per run (creating a context is slow).
QString getOpenGLVersionString();
// For a run that draws nothing: OpenGL counts as unavailable from here on, without a probe (nor its
// warnings).
void skipOpenGLProbe();
float getOpenGLVersion();
// The number at the start of an OpenGL version text: "4.6.0 NVIDIA 535" gives 4.6; 0 when there is none.
float parseOpenGLVersion(const QString &versionText);

// The engine in use for this run, which may differ from the stored choice until the next start.
QString getGraphicsEngineName();
