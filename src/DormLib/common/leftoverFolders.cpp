#include "DormLib/common/leftoverFolders.h"

#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>
#endif

const QString kLeftoverMarkerName = QStringLiteral(".quilm_leftover");

namespace {

const QByteArray kMarkerHeading = QByteArrayLiteral("Quilm leftover folder");
// A marker is four short lines; anything longer is no marker of ours.
constexpr qint64 kMaxMarkerBytes = 4096;
// A clock set back a little after the folder was made does not orphan it.
constexpr qint64 kClockSlackMs = qint64(24) * 60 * 60 * 1000;

QByteArray markerText(const QString &name, const QByteArray &identity)
{
    return kMarkerHeading + '\n' + name.toUtf8() + '\n'
        + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + '\n' + identity + '\n';
}

// Whether text is the marker written into the folder called name with the given identity.
bool isMarkerOf(const QByteArray &text, const QString &name, const QByteArray &identity)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() != 5 || lines.at(0) != kMarkerHeading || QString::fromUtf8(lines.at(1)) != name
        || lines.at(3) != identity || !lines.at(4).isEmpty())
        return false;
    const QDateTime made = QDateTime::fromString(QString::fromLatin1(lines.at(2)), Qt::ISODateWithMs);
    return made.isValid() && made.toMSecsSinceEpoch() <= QDateTime::currentMSecsSinceEpoch() + kClockSlackMs;
}

} // namespace

int entryFolderDepth(const QString &name)
{
    // A folder's name ends with "/": its last part is empty.
    return int(name.count(QLatin1Char('/')));
}

#ifdef Q_OS_UNIX
namespace {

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

bool isFolder(int fd, struct stat &status)
{
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

bool ownFolder(int fd, struct stat &status)
{
    return isFolder(fd, status) && status.st_uid == ::geteuid();
}

// The folder as the marker names it: a folder renamed keeps it, another folder has another.
QByteArray identityOf(const struct stat &status)
{
    return QByteArray::number(quint64(status.st_dev)) + ' ' + QByteArray::number(quint64(status.st_ino));
}

// Whether the folder open as fd, called name, carries the user's own marker naming it.
bool carriesMarker(int fd, const QString &name, const struct stat &folder)
{
    const Handle file(::openat(fd, QFile::encodeName(kLeftoverMarkerName).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!file.isOpen() || ::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_uid != ::geteuid() || status.st_size > kMaxMarkerBytes)
        return false;
    QByteArray text(qsizetype(status.st_size), '\0');
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(file.fd(), text.data() + done, size_t(text.size() - done));
        if (got <= 0)
            return false;
        done += got;
    }
    return isMarkerOf(text, name, identityOf(folder));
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
    // The copy shares its position with fd, which an earlier listing left at the end.
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes everything in the folder open as fd, depth folders below the one that goes; false when
// something stayed.
bool emptyFolder(int fd, int depth)
{
    if (depth > kMaxFolderDepth)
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

// Empties the folder open as candidate, found as entry in parent, and removes the entry while it
// still stands for that folder: one swapped in meanwhile keeps its name.
bool removeOpenedFolder(int parent, const char *entry, int candidate, const struct stat &opened)
{
    struct stat now;
    return emptyFolder(candidate, 0) && ::fstatat(parent, entry, &now, AT_SYMLINK_NOFOLLOW) == 0
        && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino && ::unlinkat(parent, entry, AT_REMOVEDIR) == 0;
}

} // namespace
#endif

int removeLeftoverFolders(const QString &folder, const QStringList &below,
                          const std::function<bool(const QString &name)> &isLeftover, const char *what,
                          Marked marked)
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
        const QString name = decodedFileName(QByteArray::fromStdString(entry));
        if (name.isNull() || !isLeftover(name))
            continue;
        const Handle candidate(openFolderAt(parent->fd(), entry.c_str()));
        struct stat opened;
        if (!candidate.isOpen() || !ownFolder(candidate.fd(), opened))
            continue;
        const QString path = shown + QLatin1Char('/') + name;
        if (marked == Marked::Only && !carriesMarker(candidate.fd(), name, opened)) {
            qWarning().noquote() << what << "leaving" << terminalSafe(path) << "alone: it carries no marker of its own";
            continue;
        }
        qDebug().noquote() << what << "removing" << terminalSafe(path);
        if (removeOpenedFolder(parent->fd(), entry.c_str(), candidate.fd(), opened))
            ++removed;
        else
            qWarning().noquote() << what << "cannot remove" << terminalSafe(path);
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
        if (marked == Marked::Only) {
            QFile marker(path + QLatin1Char('/') + kLeftoverMarkerName);
            if (!marker.open(QIODevice::ReadOnly) || !isMarkerOf(marker.read(kMaxMarkerBytes + 1), name, "-")) {
                qWarning().noquote() << what << "leaving" << terminalSafe(path)
                                     << "alone: it carries no marker of its own";
                continue;
            }
        }
        qDebug().noquote() << what << "removing" << terminalSafe(path);
        if (QDir(path).removeRecursively())
            ++removed;
        else
            qWarning().noquote() << what << "cannot remove" << terminalSafe(path);
    }
#endif
    return removed;
}

#ifdef Q_OS_UNIX
namespace {

// A new file of the user's called name in the folder open as folder, for writing; a link or
// anything else standing under the name is neither written through nor replaced.
int makeFile(int folder, const QByteArray &name)
{
    return ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Writes the marker into the folder open as fd, called name; its identity, empty when it was not
// written whole.
QByteArray writeMarker(int fd, const QString &name, const struct stat &status)
{
    const Handle file(makeFile(fd, QFile::encodeName(kLeftoverMarkerName)));
    const QByteArray identity = identityOf(status);
    if (!file.isOpen() || !writeAll(file.fd(), markerText(name, identity)))
        return QByteArray();
    return identity;
}

} // namespace
#endif

bool markLeftoverFolder(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
#ifdef Q_OS_UNIX
    const Handle folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    return folder.isOpen() && ownFolder(folder.fd(), status) && !writeMarker(folder.fd(), name, status).isEmpty();
#else
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return false;
    QFile file(path + QLatin1Char('/') + kLeftoverMarkerName);
    const QByteArray text = markerText(name, "-");
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(text) == text.size() && file.flush();
#endif
}

#ifdef Q_OS_UNIX
HeldFolder::HeldFolder(int fd, const QByteArray &identity, const QString &path)
    : m_fd(fd), m_identity(identity), m_path(path)
{
}

HeldFolder::~HeldFolder()
{
    close();
}

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_identity(std::move(other.m_identity)), m_path(std::move(other.m_path))
{
}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_identity = std::move(other.m_identity);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void HeldFolder::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_identity.clear();
    m_path.clear();
}

HeldFolder HeldFolder::open(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    // Whoever owns it: what lies below it is reached through this handle alone.
    if (fd < 0 || !isFolder(fd, status)) {
        if (fd >= 0)
            ::close(fd);
        return HeldFolder();
    }
    return HeldFolder(fd, identityOf(status), path);
}

namespace {

// A name that stands for an entry of the folder itself, not for the folder or one above.
bool plainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

} // namespace

HeldFolder HeldFolder::sub(const QString &name, Owner owner) const
{
    if (!isOpen() || !plainName(name))
        return HeldFolder();
    const int fd = openFolderAt(m_fd, QFile::encodeName(name).constData());
    struct stat status;
    const bool taken = owner == Owner::Me ? ownFolder(fd, status) : isFolder(fd, status);
    if (fd < 0 || !taken) {
        if (fd >= 0)
            ::close(fd);
        return HeldFolder();
    }
    return HeldFolder(fd, identityOf(status), m_path + QLatin1Char('/') + name);
}

HeldFolder HeldFolder::make(const QString &name, uint mode, bool marked) const
{
    if (!isOpen() || !plainName(name) || ::mkdirat(m_fd, QFile::encodeName(name).constData(), mode_t(mode)) != 0)
        return HeldFolder();
    HeldFolder made = sub(name);
    if (!made.isOpen() || !marked)
        return made;
    // Just made, so empty: a folder of the user's put under the name meanwhile is not taken for it.
    if (!namesIn(made.m_fd).empty())
        return HeldFolder();
    struct stat status;
    if (::fstat(made.m_fd, &status) == 0 && !writeMarker(made.m_fd, name, status).isEmpty())
        return made;
    // The folder made here, holding at most the marker begun: its own to remove, marked or not.
    qWarning().noquote() << "HeldFolder: cannot mark" << made.path();
    removeFolder(name, made, "HeldFolder:");
    return HeldFolder();
}

QString HeldFolder::name() const
{
    return QFileInfo(m_path).fileName();
}

bool HeldFolder::holds(const QString &name, const HeldFolder &folder) const
{
    struct stat status;
    return isOpen() && folder.isOpen()
        && ::fstatat(m_fd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(status.st_mode) && identityOf(status) == folder.m_identity;
}

bool HeldFolder::standsAt(const QString &path) const
{
    return isOpen() && HeldFolder::open(path).identity() == m_identity;
}

HeldFolder::Kind HeldFolder::kind(const QString &name) const
{
    struct stat status;
    if (!isOpen() || ::fstatat(m_fd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::None;
    return S_ISDIR(status.st_mode) ? Kind::Folder : S_ISREG(status.st_mode) ? Kind::File : Kind::Other;
}

QStringList HeldFolder::names(QStringList *notText) const
{
    QStringList names;
    if (!isOpen())
        return names;
    for (const std::string &entry : namesIn(m_fd)) {
        const QByteArray bytes = QByteArray::fromStdString(entry);
        const QString name = decodedFileName(bytes);
        if (!name.isNull())
            names << name;
        else if (notText)
            *notText << QString::fromUtf8(bytes);
    }
    return names;
}

namespace {

// A regular file of the user's in the folder open as folder, opened without following a link.
int openOwnFile(int folder, const QString &name)
{
    const int fd = ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool HeldFolder::openFile(const QString &name, QFile &file) const
{
    const int fd = isOpen() ? openOwnFile(m_fd, name) : -1;
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

bool HeldFolder::copyFile(const QString &name, const HeldFolder &destination) const
{
    const Handle in(isOpen() ? openOwnFile(m_fd, name) : -1);
    const QByteArray target = QFile::encodeName(name);
    // A new file only: nothing that stands under the name is written through or replaced.
    const Handle out(in.isOpen() && destination.isOpen()
                         ? ::openat(destination.m_fd, target.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)
                         : -1);
    if (!out.isOpen())
        return false;
    struct stat status;
    QByteArray buffer(::fstat(in.fd(), &status) == 0 ? qsizetype(qMin<qint64>(qMax<qint64>(status.st_size, 1), 1024 * 1024))
                                                      : 1024 * 1024,
                      Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.fd(), buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return true;
        if (got < 0)
            break;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t written = ::write(out.fd(), buffer.constData() + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += written;
        }
        if (done < got)
            break;
    }
    ::unlinkat(destination.m_fd, target.constData(), 0);
    return false;
}

bool HeldFolder::removeFile(const QString &name) const
{
    return isOpen() && kind(name) != Kind::Folder && ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) == 0;
}

bool HeldFolder::writeFile(const QString &name, const QByteArray &bytes) const
{
    if (!isOpen() || !plainName(name))
        return false;
    const QByteArray part = QFile::encodeName(name + QStringLiteral(".part"));
    bool written = false;
    {
        const Handle file(makeFile(m_fd, part));
        if (!file.isOpen())
            return false;
        written = writeAll(file.fd(), bytes) && ::fsync(file.fd()) == 0;
    }
    if (!written || ::renameat(m_fd, part.constData(), m_fd, QFile::encodeName(name).constData()) != 0) {
        ::unlinkat(m_fd, part.constData(), 0);
        return false;
    }
    // The new name lasts only once the folder holding it is on disk too.
    return ::fsync(m_fd) == 0;
}

bool HeldFolder::rename(const QString &from, const QString &to) const
{
    return isOpen()
        && ::renameat(m_fd, QFile::encodeName(from).constData(), m_fd, QFile::encodeName(to).constData()) == 0;
}

bool HeldFolder::removeFolder(const QString &name, const HeldFolder &folder, const char *what) const
{
    if (!folder.isOpen())
        return true;
    const QString shown = m_path + QLatin1Char('/') + name;
    struct stat opened;
    if (::fstat(folder.m_fd, &opened) != 0)
        return false;
    if (!holds(name, folder)) {
        qWarning().noquote() << what << "leaving" << shown << "alone: it is no longer the folder made for it";
        // Still the work's own folder, wherever it went: nothing of it stays readable there.
        emptyFolder(folder.m_fd, 0);
        return false;
    }
    qDebug().noquote() << what << "removing" << shown;
    if (removeOpenedFolder(m_fd, QFile::encodeName(name).constData(), folder.m_fd, opened))
        return true;
    qWarning().noquote() << what << "cannot remove" << shown;
    return false;
}
#endif

bool writableByOthers(const QString &folder)
{
#ifdef Q_OS_UNIX
    struct stat status;
    return ::stat(QFile::encodeName(folder).constData(), &status) == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
#else
    return false;
#endif
}
