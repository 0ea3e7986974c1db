#include "support/testFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testfiles {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString realDataDir()
{
    return qEnvironmentVariable("QUILM_REALDATA_DIR");
}

} // namespace testfiles
