#include "DormLib/common/graphicsEngine.h"

#include "DormLib/common/constants.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSettings>

namespace {

const unsigned int kEngineDesktopOpenGL = 0;
const unsigned int kEngineSoftware = 2;
const unsigned int kEngineMaximum = kEngineSoftware;
const unsigned int kGLVersion = 0x1F02; // GL_VERSION

QString &openGLVersionCache()
{
    static QString cache;
    return cache;
}

QString probeOpenGLVersion()
{
    QString version;
    // Surfaces and contexts need the GUI application; without one OpenGL is simply unavailable.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qWarning() << "Unable to create an offscreen surface; OpenGL is unavailable";
        return version;
    }
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid()) {
        qWarning() << "Unable to create an offscreen surface; OpenGL is unavailable";
        return version;
    }
    QOpenGLContext context;
    if (!context.create()) {
        qWarning() << "Unable to create an OpenGL context; OpenGL is unavailable";
    } else if (!context.makeCurrent(&surface)) {
        qWarning() << "Unable to make an OpenGL context current; OpenGL is unavailable";
    } else {
        const unsigned char *text = context.functions()->glGetString(kGLVersion);
        if (!text)
            qWarning() << "OpenGL did not report a version string";
        else
            version = QString::fromLatin1(reinterpret_cast<const char *>(text));
        context.doneCurrent();
    }
    surface.destroy();
    return version;
}

} // namespace

bool isGraphicsEngineAvailable(unsigned int engine)
{
    return engine == kEngineDesktopOpenGL || engine == kEngineSoftware;
}

unsigned int getGraphicsEngine()
{
    const unsigned int engine = QSettings().value(kKeyGFXEngine, 0u).toUInt();
    return qMin(engine, kEngineMaximum);
}

void setGraphicsEngine(unsigned int engine)
{
    QSettings().setValue(kKeyGFXEngine, qMin(engine, kEngineMaximum));
}

QString getOpenGLVersionString()
{
    QString &cache = openGLVersionCache();
    if (cache.isEmpty()) {
        const QString version = probeOpenGLVersion();
        cache = version.isEmpty() ? kOpenGLVersionNone : version;
    }
    return cache;
}

void skipOpenGLProbe()
{
    openGLVersionCache() = kOpenGLVersionNone;
}

float getOpenGLVersion()
{
    return parseOpenGLVersion(getOpenGLVersionString());
}

float parseOpenGLVersion(const QString &versionText)
{
    const QString word = versionText.section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    float version = word.toFloat(&ok);
    if (ok)
        return version;
    version = word.section(QLatin1Char('.'), 0, 1).toFloat(&ok);
    if (ok)
        return version;
    return word.section(QLatin1Char('.'), 0, 0).toFloat();
}

QString getGraphicsEngineName()
{
    return QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL) ? kGfxEngineLegacy : kGfxEngineOpenGL;
}
