#include "support/screenChild.h"

#include "support/childProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace testfiles {

namespace {

const char kScreenVariable[] = "QUILM_TEST_SCREEN";

QString sizeName(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

QString screenOfChild()
{
    return qEnvironmentVariable(kScreenVariable);
}

QString failureOnScreen(const QString &testName, const QString &testClass, const QString &function,
                        const QSize &size)
{
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + config.fileName();
    config.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                "\"height\": %2, \"logicalDpi\": 96}]}")
                     .arg(size.width())
                     .arg(size.height())
                     .toUtf8());
    config.close();
    const QString tag = sizeName(size);
    const QStringList out = runChild(
        QCoreApplication::applicationFilePath(),
        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName()},
         {QLatin1String(kScreenVariable), tag}},
        {testName, function + QLatin1Char(':') + tag});
    if (out.contains(QStringLiteral("PASS   : %1::%2(%3)").arg(testClass, function, tag)))
        return QString();
    return out.isEmpty() ? QStringLiteral("no output") : out.join(QLatin1Char('\n'));
}

} // namespace testfiles
