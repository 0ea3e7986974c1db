#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>

class QFile;

// Removes what interrupted work left behind: every folder directly inside folder/below (each step
// of below a real folder, never a link) whose name isLeftover accepts, with everything in it. The
// data folder may be writable by others, so nothing is reached through a path that could be
// swapped meanwhile: each folder is opened without following links and worked on through its
// handle, and only folders and files of the user running Quilm are removed. Links inside are
// removed as links. Logs each folder removed, with what naming it; returns how many went whole.
// With Marked::Only a folder is removed only when it carries the marker markLeftoverFolder wrote
// into it, naming that very folder: a folder given a leftover's name by someone else (a renamed
// profiles folder) is left alone and logged.
enum class Marked { Any, Only };
// How many folders deep below a folder that goes its removal reaches (each level holds one open
// handle meanwhile): what Quilm packs or unpacks stays within it, so that all it made can go again.
constexpr int kMaxFolderDepth = 256;
// How many folders deep an archive entry's name ("/" between its parts) lies below the folder it is
// unpacked into: "a/b/c.txt" and the folder "a/b/" lie 2 deep.
int entryFolderDepth(const QString &name);
int removeLeftoverFolders(const QString &folder, const QStringList &below,
                          const std::function<bool(const QString &name)> &isLeftover, const char *what,
                          Marked marked = Marked::Any);

// Writes the marker into a folder just made for work that may be interrupted: the folder's name,
// the time, and (on Unix) the folder's device and inode. False when it could not be written.
bool markLeftoverFolder(const QString &path);
// The marker's file name inside a marked folder.
extern const QString kLeftoverMarkerName;

// A folder held open (on Unix, by a descriptor). Whatever is made, read, renamed or removed in it
// goes through the handle, never through a path resolved again and never through a link: someone
// who can write to a folder above may rename it, or put a link or a folder of theirs under its
// name, and still nothing reaches anything else. Movable, not copyable.
class HeldFolder
{
public:
    enum class Kind { None, Folder, File, Other };

    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // The folder at path, reached as the path goes (a data folder may be a link of the user's, or
    // a folder of another user's that this one may write to); none when it is no folder.
    static HeldFolder open(const QString &path);
    // Whose folder sub opens: the user's own (what the user's work made), or whoever's (a folder
    // the users of a shared data folder share).
    enum class Owner { Me, Anyone };
    // The folder called name in this one, not reached through a link; none otherwise.
    HeldFolder sub(const QString &name, Owner owner = Owner::Me) const;
    // A new folder called name in this one (none when the name is taken). With marked, it carries
    // the marker markLeftoverFolder writes, written through the handle; a folder that could not
    // be marked (a full disk) is removed again, and none is returned.
    HeldFolder make(const QString &name, uint mode, bool marked = false) const;

    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    // The device and inode on Unix: tells the folder from any other put under its name.
    QByteArray identity() const { return m_identity; }
    // Where the folder was opened or made, for messages and for standsAt.
    QString path() const { return m_path; }
    QString name() const;

    // Whether name in this folder stands for folder (not a link to it, not another folder).
    bool holds(const QString &name, const HeldFolder &folder) const;
    // Whether path still leads to this very folder.
    bool standsAt(const QString &path) const;
    Kind kind(const QString &name) const;
    // The names in this folder, each as text that encodes to its very bytes. A name whose bytes
    // are no UTF-8 text cannot be reached through any text: it is left out, and shown (with
    // U+FFFD for what is not text) in notText when given.
    QStringList names(QStringList *notText = nullptr) const;
    // A regular file of the user's in this folder, opened read-only; false for anything else.
    bool openFile(const QString &name, QFile &file) const;
    // Copies the regular file name into a new file of that name in destination; nothing is left
    // there when it fails.
    bool copyFile(const QString &name, const HeldFolder &destination) const;
    bool removeFile(const QString &name) const;
    // Puts bytes in this folder under name, whole or not at all even across a crash: written to
    // name + ".part" (a new file of the user's), flushed to disk, then renamed over name. Nothing
    // that stands under either name is written through.
    bool writeFile(const QString &name, const QByteArray &bytes) const;
    bool rename(const QString &from, const QString &to) const;
    // Removes folder, which was called name in this folder, with everything in it (only what is
    // the user's own, links as links), and its name while that still stands for it. A folder
    // renamed away or with something else under its name is emptied through its handle and its
    // name left alone, logged with what naming the work. True when nothing of it stays.
    bool removeFolder(const QString &name, const HeldFolder &folder, const char *what) const;
    void close();

private:
    HeldFolder(int fd, const QByteArray &identity, const QString &path);

    int m_fd = -1;
    QByteArray m_identity;
    QString m_path;
};

// Whether users other than the owner may write to folder (group or other write permission).
bool writableByOthers(const QString &folder);
