#include "support/testFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

void addBelow(const QByteArray &path, const QByteArray &relative, QMap<QByteArray, QByteArray> &files)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray full = path + '/' + name;
        const QByteArray shown = relative.isEmpty() ? name : relative + '/' + name;
        struct stat status;
        if (::lstat(full.constData(), &status) != 0 || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
            files.insert(shown, "->");
        } else if (S_ISDIR(status.st_mode)) {
            files.insert(shown, "/");
            addBelow(full, shown, files);
        } else {
            QByteArray bytes;
            const int fd = ::open(full.constData(), O_RDONLY | O_CLOEXEC);
            char block[65536];
            ssize_t got = 0;
            while (fd >= 0 && (got = ::read(fd, block, sizeof block)) > 0)
                bytes.append(block, got);
            if (fd >= 0)
                ::close(fd);
            files.insert(shown, bytes);
        }
    }
    ::closedir(dir);
}

} // namespace

QMap<QByteArray, QByteArray> filesBelowAsBytes(const QString &folder)
{
    QMap<QByteArray, QByteArray> files;
    addBelow(QFile::encodeName(folder), QByteArray(), files);
    return files;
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
