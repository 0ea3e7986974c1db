#include "DormLib/common/leftoverFolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>
#endif

#ifdef Q_OS_UNIX
namespace {

// Deeper than anything Quilm unpacks; each level holds one open handle.
constexpr int kMaxDepth = 256;

class Handle
{
public:
    explicit Handle(int fd = -1) : m_fd(fd) {}
    ~Handle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A folder below parent opened as itself: a link, or anything but a folder, is not opened.
int openFolderAt(int parent, const char *name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool ownFolder(int fd, struct stat &status)
{
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

// The names in the folder open as fd, read before anything in it changes.
std::vector<std::string> namesIn(int fd)
{
    std::vector<std::string> names;
    const int listing = ::dup(fd);
    if (listing < 0)
        return names;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes everything in the folder open as fd; false when something stayed.
bool emptyFolder(int fd, int depth)
{
    if (depth > kMaxDepth)
        return false;
    const uid_t user = ::geteuid();
    bool whole = true;
    for (const std::string &name : namesIn(fd)) {
        struct stat status;
        if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != user) {
            whole = false;
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            // Never follows a link: a link goes as a link.
            if (::unlinkat(fd, name.c_str(), 0) != 0)
                whole = false;
            continue;
        }
        const Handle sub(openFolderAt(fd, name.c_str()));
        struct stat opened;
        if (!sub.isOpen() || !ownFolder(sub.fd(), opened) || !emptyFolder(sub.fd(), depth + 1)
            || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
            whole = false;
    }
    return whole;
}

} // namespace
#endif

int removeLeftoverFolders(const QString &folder, const QStringList &below,
                          const std::function<bool(const QString &name)> &isLeftover, const char *what)
{
    int removed = 0;
#ifdef Q_OS_UNIX
    // The data folder itself is the user's choice and may be a link; what lies below it is not.
    auto parent = std::make_unique<Handle>(::open(QFile::encodeName(folder).constData(),
                                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString shown = folder;
    for (const QString &step : below) {
        if (!parent->isOpen())
            return 0;
        parent = std::make_unique<Handle>(openFolderAt(parent->fd(), QFile::encodeName(step).constData()));
        shown += QLatin1Char('/') + step;
    }
    if (!parent->isOpen())
        return 0;
    for (const std::string &entry : namesIn(parent->fd())) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry));
        if (!isLeftover(name))
            continue;
        const Handle candidate(openFolderAt(parent->fd(), entry.c_str()));
        struct stat opened;
        if (!candidate.isOpen() || !ownFolder(candidate.fd(), opened))
            continue;
        const QString path = shown + QLatin1Char('/') + name;
        qDebug().noquote() << what << "removing" << path;
        bool whole = emptyFolder(candidate.fd(), 1);
        // The name is removed only while it still stands for the folder that was emptied.
        struct stat now;
        whole = whole && ::fstatat(parent->fd(), entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino
            && ::unlinkat(parent->fd(), entry.c_str(), AT_REMOVEDIR) == 0;
        if (whole)
            ++removed;
        else
            qWarning().noquote() << what << "cannot remove" << path;
    }
#else
    QString parent = folder;
    for (const QString &step : below) {
        parent += QLatin1Char('/') + step;
        if (QFileInfo(parent).isSymLink())
            return 0;
    }
    const QStringList names =
        QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        if (!isLeftover(name))
            continue;
        const QString path = parent + QLatin1Char('/') + name;
        qDebug().noquote() << what << "removing" << path;
        if (QDir(path).removeRecursively())
            ++removed;
        else
            qWarning().noquote() << what << "cannot remove" << path;
    }
#endif
    return removed;
}
