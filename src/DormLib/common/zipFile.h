#pragma once

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class ProgressDialog;
struct z_stream_s;

// What ZipFile::AddFiles will write, gathered first so that the total size is known up front.
// Archive names are relative with "/" separators; a folder's name gets its trailing "/" when written.
class FileQueue
{
public:
    // Queues a file or a single folder entry; an empty name means the source's file name.
    bool AddFile(const QString &path, const QString &name = QString());
    // Queues a folder and everything below it, symbolic links left out; an empty prefix means the folder's name.
    bool AddDirectory(const QString &path, const QString &prefix = QString());
    // Drops every entry whose source is path; the last dropped entry's archive name goes to name.
    int Remove(const QString &path, QString *name = nullptr);
    QString toString() const;

    QList<QPair<QString, QString>> entries; // (canonical source path, archive name)
    // The entry queued deepest, as entryFolderDepth counts the folders it lies in.
    int deepest = 0;
    QString deepestName;
    int folders = 0;
    int files = 0;
    qint64 bytes = 0;
    // The archive names of what was to be queued but could not be: gone or unreadable.
    QStringList unqueued;
    // Those of what was left out for a name in bytes that are no UTF-8 text (the file system's
    // own, which no path made from the name reaches), with U+FFFD for what is not text.
    QStringList notText;

private:
    // canonical: the resolved path of what info describes.
    bool addEntry(const QFileInfo &info, const QString &canonical, const QString &name);
    bool addDirectory(const QString &folder, const QString &base, const QFileInfo &info);
};

// Writes a zip archive. The archive is built under a temporary name beside the target and takes the
// target's name only when Close succeeds, so an existing file there survives a failed or aborted run.
// File data is streamed; progress is reported in kibibytes. Where the entries, a size or a position
// pass what the plain fields hold, or where the last name ends in what reads as a ZIP64 locator, the
// archive takes the ZIP64 form.
class ZipFile : public QObject
{
    Q_OBJECT

public:
    ZipFile();
    // Finishes an archive left open, as Close does.
    ~ZipFile() override;

    bool Open(const QString &filepath);
    // One entry; an empty name means the source's file name. A failed entry is never left readable
    // as a complete file: it is stored so that its checksum does not verify.
    bool AddFile(const QString &path, const QString &name = QString());
    // Queues the tree with FileQueue::AddDirectory and writes it with AddFiles.
    bool AddDirectory(const QString &path, const QString &prefix = QString(), ProgressDialog *progress = nullptr);
    // Writes the queue in order. Returns false when an entry failed or the run was aborted (aborted()
    // tells which); either way the archive is discarded. When progress is given it is shown, wired to the abort slot, closed and scheduled for
    // deletion, so it must be a heap object the caller no longer uses afterwards.
    bool AddFiles(FileQueue &queue, ProgressDialog *progress = nullptr);
    // Writes the central directory and puts the archive in place under its name. True only when an
    // archive was finished and moved there; false when that failed or nothing was open (also after
    // AddFiles discarded the archive). accept, when given, sees the finished archive under its
    // temporary name first; false from it discards the archive, and the target stays as it was.
    bool Close(const std::function<bool(const QString &finished)> &accept = {});
    // Whether the last AddFiles run was aborted.
    bool aborted() const { return mAbort; }
    // Drops an open archive; whatever file the target name holds stays as it was.
    void Discard() { discard(); }

    // The archive's write function: writes at the file's current position, logs a short write.
    static size_t Write(void *handle, quint64 offset, const void *data, size_t count);

public slots:
    void abort();

signals:
    void setProgressMax(int max);
    void setProgressValue(int val);

private:
    bool writeFileEntry(QFile &source, const QByteArray &name, quint32 dosTime, qint64 base, QString &error);
    void reportProgress(qint64 position);
    void discard();

    void *mWriter = nullptr; // minizip handle, open between Open and Close
    // One deflate state with its buffers for every file entry: made for the first, reset for the next.
    z_stream_s *mDeflate = nullptr;
    QByteArray mIn;
    QByteArray mOut;
    QFile mFile;             // the archive under its temporary name
    QString mPath;           // where the archive goes on Close
    bool mAbort = false;
    qint64 mProgress = 0;
    qint64 mLastReported = 0;
};
