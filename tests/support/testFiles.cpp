#include "support/testFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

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

QString picturePath(const QString &name)
{
    QString folder = qEnvironmentVariable("QUILM_TEST_PICTURES");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/test-pictures");
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(name);
}

bool makeUnlistableFolder(const QString &path)
{
    if (!QDir(path).removeRecursively())
        return false;
    if (::geteuid() == 0)
        return QFile::link(path, path);
    return QDir().mkpath(path) && QFile::setPermissions(path, QFileDevice::Permissions());
}

} // namespace testfiles
