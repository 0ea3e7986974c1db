#include <QtTest>

#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include "DormLib/common/progressDialog.h"
#include "DormLib/common/unzipFile.h"
#include "DormLib/common/zipFile.h"
#include "DormLib/common/zipRecords.h"
#include "support/peakMemory.h"
#include "support/rawZip.h"
#include "support/testFiles.h"
#include "support/zipListing.h"
#include "support/testMain.h"

#include <minizip/zip.h>

#include <fcntl.h>
#include <unistd.h>

using testfiles::readFile;
using testfiles::writeFile;

namespace {

// Mildly compressible bytes, so deflate has real work and corrupting them is noticed.
QByteArray sampleBytes(int size, quint32 seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char('a' + ((x >> 16) % 16));
    }
    return bytes;
}

QRegularExpression pattern(const QString &text)
{
    return QRegularExpression(QRegularExpression::escape(text));
}

// Files left in a folder, recursively, relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Flips bytes in the middle of the data of the archive's entry at index, so that it no longer inflates.
bool damageEntry(const QString &archive, int index)
{
    const auto entries = testzip::centralDirectory(archive);
    if (index >= entries.size())
        return false;
    QByteArray bytes = readFile(archive);
    const qint64 middle = entries.at(index).dataOffset + entries.at(index).compressedSize / 2;
    for (int i = 0; i < 16; ++i)
        bytes[middle + i] = char(bytes.at(middle + i) ^ 0x5a);
    return writeFile(archive, bytes);
}

// An archive written with the zip library Quilm writes its packages with: each entry stored as it
// is or deflated, and a comment at the end when one is given.
struct Part
{
    QByteArray name;
    QByteArray data;
    bool stored = false;
};
bool writeParts(const QString &path, const QList<Part> &parts, const QByteArray &comment = QByteArray())
{
    zipFile writer = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!writer)
        return false;
    bool ok = true;
    for (const Part &part : parts) {
        zip_fileinfo info = {};
        ok = ok
            && zipOpenNewFileInZip64(writer, part.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     part.stored ? 0 : Z_DEFLATED, part.stored ? 0 : Z_DEFAULT_COMPRESSION, 0)
                == ZIP_OK
            && zipWriteInFileInZip(writer, part.data.constData(), unsigned(part.data.size())) == ZIP_OK
            && zipCloseFileInZip(writer) == ZIP_OK;
    }
    return zipClose(writer, comment.isEmpty() ? nullptr : comment.constData()) == ZIP_OK && ok;
}

// Zip records by hand, with their fixed parts zero where nothing here reads them.
QByteArray littleEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}
QByteArray directoryRecord(const QByteArray &name)
{
    return littleEndian(ziprecords::kDirectorySignature, 4) + QByteArray(24, '\0') + littleEndian(name.size(), 2)
        + QByteArray(16, '\0') + name;
}
QByteArray endRecord(quint64 entries, quint64 size, quint64 offset, const QByteArray &comment = QByteArray())
{
    return littleEndian(ziprecords::kEndSignature, 4) + QByteArray(4, '\0') + littleEndian(entries, 2)
        + littleEndian(entries, 2) + littleEndian(size, 4) + littleEndian(offset, 4) + littleEndian(comment.size(), 2)
        + comment;
}
QByteArray zip64EndBytes(quint64 entries, quint64 size, quint64 offset)
{
    return littleEndian(ziprecords::kZip64EndSignature, 4) + littleEndian(44, 8) + littleEndian(45, 2)
        + littleEndian(45, 2) + QByteArray(8, '\0') + littleEndian(entries, 8) + littleEndian(entries, 8)
        + littleEndian(size, 8) + littleEndian(offset, 8);
}
QByteArray zip64Locator(quint64 recordAt)
{
    return littleEndian(ziprecords::kZip64LocatorSignature, 4) + QByteArray(4, '\0') + littleEndian(recordAt, 8)
        + littleEndian(1, 4);
}

} // namespace

class TestZip : public QObject
{
    Q_OBJECT

    QTemporaryDir *tmp = nullptr;

    QString path(const QString &relative) const { return tmp->filePath(relative); }

    // An archive with the given (name, bytes) entries in order; a name ending in "/" is a folder.
    QString makeArchive(const QString &name, const QList<QPair<QString, QByteArray>> &entries)
    {
        const QString archive = path(name);
        ZipFile zip;
        if (!zip.Open(archive))
            return QString();
        int n = 0;
        for (const auto &entry : entries) {
            const QString source = path(QStringLiteral("src-%1/%2").arg(name).arg(n++));
            if (entry.first.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(source);
                if (!zip.AddFile(source, entry.first.chopped(1)))
                    return QString();
            } else if (!writeFile(source, entry.second) || !zip.AddFile(source, entry.first)) {
                return QString();
            }
        }
        return zip.Close() ? archive : QString();
    }

private slots:
    void init()
    {
        tmp = new QTemporaryDir();
        QVERIFY(tmp->isValid());
    }
    void cleanup()
    {
        delete tmp;
        tmp = nullptr;
    }

    // --- writer -----------------------------------------------------------------------------

    void folderTreeInNameOrder()
    {
        const QString data = path(QStringLiteral("Data"));
        QVERIFY(writeFile(data + "/b.txt", "bee"));
        QVERIFY(writeFile(data + "/a.txt", "ay"));
        QVERIFY(writeFile(data + "/B.txt", sampleBytes(70000)));
        QVERIFY(writeFile(data + "/.hidden", "h"));
        QVERIFY(writeFile(data + "/sub/x.bin", sampleBytes(5000, 7)));
        QVERIFY(writeFile(data + QStringLiteral("/Nächte.txt"), "n"));
        QVERIFY(QDir().mkpath(data + "/empty"));
        QVERIFY(QFile::link(data + "/a.txt", data + "/link"));
        QVERIFY(QFile::link(data + "/sub", data + "/dirlink"));

        const QDateTime stamp(QDate(2021, 3, 4), QTime(5, 6, 8));
        {
            QFile file(data + "/a.txt");
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }

        const QString archive = path(QStringLiteral("out.zip"));
        ZipFile zip;
        QVERIFY(zip.Open(archive));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^skipping symlink \".*/Data/dirlink\""));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^skipping symlink \".*/Data/link\""));
        QTest::ignoreMessage(QtDebugMsg, "Adding 3 directories, 6 files, 75007 bytes");
        QVERIFY(zip.AddDirectory(data));
        // Nothing stands under the archive's name before its central directory is written.
        QVERIFY(!QFile::exists(archive));
        QVERIFY(zip.Close());

        const QList<testzip::CentralEntry> entries = testzip::centralDirectory(archive);
        QStringList names;
        for (const auto &e : entries)
            names << e.name;
        const QStringList expected = {
            "Data/", "Data/.hidden", "Data/B.txt", QStringLiteral("Data/Nächte.txt"), "Data/a.txt", "Data/b.txt",
            "Data/empty/", "Data/sub/", "Data/sub/x.bin",
        };
        QCOMPARE(names, expected);
        for (const auto &e : entries) {
            if (e.name.endsWith('/')) {
                QCOMPARE(e.method, quint16(0));
                QCOMPARE(e.size, qint64(0));
                QVERIFY(e.externalAttributes & 0x10);
            } else {
                QCOMPARE(e.method, quint16(8));
                QCOMPARE(e.flags & 0x6, 0x6); // fastest deflate
            }
            QCOMPARE(bool(e.flags & 0x800), e.name.contains(QChar(0xe4)));
        }
        const quint32 dosStamp = (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u;
        QCOMPARE(entries.at(names.indexOf("Data/a.txt")).dosTime, dosStamp);
        QVERIFY(entries.at(2).compressedSize < entries.at(2).size);

        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));
        QVERIFY(unzip.ExtractAll(path("restored")));
        const QStringList files = {".hidden", "B.txt", "a.txt", "b.txt", "sub/x.bin", QStringLiteral("Nächte.txt")};
        for (const QString &file : files)
            QCOMPARE(readFile(path("restored/Data/") + file), readFile(data + "/" + file));
        QVERIFY(QFileInfo(path("restored/Data/empty")).isDir());
        QVERIFY(!QFileInfo::exists(path("restored/Data/link")));
    }

    void archiveNeverContainsItself()
    {
        const QString data = path(QStringLiteral("Data"));
        QVERIFY(writeFile(data + "/a.txt", "a"));
        QVERIFY(writeFile(data + "/inside.zip", "an older archive"));

        ZipFile zip;
        QVERIFY(zip.Open(data + "/inside.zip"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^skipping file: \".*/Data/inside\\.zip\\.[0-9a-f]+\\.part\"$"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^skipping file: \".*/Data/inside\\.zip\"$"));
        QVERIFY(zip.AddDirectory(data, QStringLiteral("Data")));
        QCOMPARE(readFile(data + "/inside.zip"), QByteArray("an older archive"));
        QVERIFY(zip.Close());

        QCOMPARE(testzip::entryNames(data + "/inside.zip"), QStringList({"Data/", "Data/a.txt"}));
        QCOMPARE(filesBelow(data), QStringList({"a.txt", "inside.zip"}));
    }

    void progressInKibibytesThroughDialog()
    {
        const QString top = path(QStringLiteral("Top"));
        QVERIFY(writeFile(top + "/f1", sampleBytes(5120)));
        QVERIFY(QDir().mkpath(top + "/s1"));
        QVERIFY(writeFile(top + "/s2/f2", sampleBytes(5120, 3)));

        ZipFile zip;
        QVERIFY(zip.Open(path("out.zip")));
        QSignalSpy maxSpy(&zip, &ZipFile::setProgressMax);
        QSignalSpy valueSpy(&zip, &ZipFile::setProgressValue);
        QPointer<ProgressDialog> dialog = new ProgressDialog(nullptr);
        QVERIFY(zip.AddDirectory(top, QString(), dialog));

        QCOMPARE(maxSpy.count(), 1);
        QCOMPARE(maxSpy.at(0).at(0).toInt(), 10); // (10240 bytes + 3 folders) >> 10
        QCOMPARE(valueSpy.first().at(0).toInt(), 0);
        QCOMPARE(valueSpy.last().at(0).toInt(), 10);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->findChild<QProgressBar *>()->maximum(), 10);
        QCOMPARE(dialog->findChild<QProgressBar *>()->value(), 10);
        QVERIFY(dialog->findChild<QPushButton *>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QVERIFY(zip.Close());
        QCOMPARE(testzip::entryNames(path("out.zip")).size(), 5);
    }

    // Whatever goes wrong, a file already under the archive's name stays as it was and nothing
    // half-written is left beside it.
    void failedOrAbortedRunLeavesNothing_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("warnings");

        QTest::newRow("source vanished") << "vanish" << false
            << QStringList({"^\".*/in/big.bin\" can't open$", "^Unable to create \".*/in/out.zip\"$"});
        // An abort gives one answer wherever it is noticed.
        QTest::newRow("abort between entries") << "between" << false << QStringList();
        QTest::newRow("abort inside an entry") << "inside" << false
            << QStringList({"^unable to add \"big.bin\" : 9437184 bytes \"file read failed: aborted\"$"});
    }
    void failedOrAbortedRunLeavesNothing()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, result);
        QFETCH(QStringList, warnings);

        const QString in = path(QStringLiteral("in"));
        QVERIFY(writeFile(in + "/small.txt", sampleBytes(1024)));
        QVERIFY(writeFile(in + "/big.bin", sampleBytes(9 * 1024 * 1024)));
        QVERIFY(writeFile(in + "/out.zip", "precious"));

        ZipFile zip;
        QVERIFY(zip.Open(in + "/out.zip"));
        FileQueue queue;
        QVERIFY(queue.AddFile(in + "/small.txt"));
        QVERIFY(queue.AddFile(in + "/big.bin"));
        if (scenario == "vanish")
            QVERIFY(QFile::remove(in + "/big.bin"));

        QPointer<ProgressDialog> dialog = new ProgressDialog(nullptr);
        int reports = 0;
        connect(&zip, &ZipFile::setProgressValue, this, [&](int kib) {
            ++reports;
            if (scenario == "between" && reports == 2)
                zip.abort(); // right after small.txt was written
            if (scenario == "inside" && kib > 1 && kib < 9 * 1024 && dialog)
                dialog->findChild<QPushButton *>()->click();
        });

        for (const QString &warning : std::as_const(warnings))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        if (scenario != "vanish")
            QTest::ignoreMessage(QtDebugMsg, "User canceled zip creation.");
        QCOMPARE(zip.AddFiles(queue, dialog), result);
        QCOMPARE(zip.aborted(), scenario != "vanish");

        QCOMPARE(readFile(in + "/out.zip"), QByteArray("precious"));
        QStringList expected = {"big.bin", "out.zip", "small.txt"};
        if (scenario == "vanish")
            expected.removeOne("big.bin");
        QCOMPARE(filesBelow(in), expected);
        QVERIFY(!zip.Close());
        QCOMPARE(readFile(in + "/out.zip"), QByteArray("precious"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
    }

    // A caller may look at the finished archive before it takes its name: refused, it goes, and
    // what the name held stays; accepted, it takes the name.
    void closeChecked_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void closeChecked()
    {
        QFETCH(bool, accepted);
        const QString in = path(QStringLiteral("in"));
        QVERIFY(writeFile(in + "/a.txt", "a"));
        QVERIFY(writeFile(in + "/out.zip", "precious"));
        ZipFile zip;
        QVERIFY(zip.Open(in + "/out.zip"));
        QVERIFY(zip.AddFile(in + "/a.txt"));
        QStringList seen;
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^ZipFile::Close: the finished archive was not "
                                                    "accepted for \".*/in/out.zip\"$"));
        const auto check = [&](const QString &finished) {
            seen = testzip::entryNames(finished);
            return accepted;
        };
        QCOMPARE(zip.Close(check), accepted);
        QCOMPARE(seen, QStringList{"a.txt"});
        QCOMPARE(filesBelow(in), QStringList({"a.txt", "out.zip"}));
        if (accepted)
            QCOMPARE(testzip::entryNames(in + "/out.zip"), QStringList{"a.txt"});
        else
            QCOMPARE(readFile(in + "/out.zip"), QByteArray("precious"));
    }

    // A caller that keeps writing after a failed entry must not end up with a cut-off file that
    // reads back as whole.
    void failedEntryNeverReadsAsWhole()
    {
        QVERIFY(writeFile(path("big.bin"), sampleBytes(9 * 1024 * 1024)));
        QVERIFY(writeFile(path("next.txt"), "next"));
        ZipFile zip;
        QVERIFY(zip.Open(path("out.zip")));
        connect(&zip, &ZipFile::setProgressValue, &zip, &ZipFile::abort);
        QTest::ignoreMessage(QtWarningMsg, pattern("unable to add \"big.bin\""));
        QVERIFY(!zip.AddFile(path("big.bin")));
        disconnect(&zip, &ZipFile::setProgressValue, &zip, &ZipFile::abort);
        QVERIFY(zip.Close());

        UnzipFile unzip;
        QVERIFY(unzip.Open(path("out.zip")));
        QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::ExtractEntry: decompression failed for \"big.bin\""));
        QVERIFY(!unzip.ExtractEntry("big.bin", path("x/big.bin")));
        QVERIFY(!QFileInfo::exists(path("x/big.bin")));
    }

    void queueBookkeeping()
    {
        const QString logs = path(QStringLiteral("logs"));
        QVERIFY(writeFile(logs + "/debug.txt", "current"));
        QVERIFY(writeFile(logs + "/debug.0.txt", "older run"));

        FileQueue queue;
        QVERIFY(queue.AddDirectory(logs, QStringLiteral("logs")));
        QCOMPARE(queue.toString(), QStringLiteral("1 directories, 2 files, 16 bytes"));

        QCOMPARE(queue.Remove(path("not-queued.txt")), 0);
        QCOMPARE(queue.Remove(path("")), 0);
        QCOMPARE(queue.entries.size(), 3);

        // The log export writes the current log last.
        QString name;
        QCOMPARE(queue.Remove(logs + "/debug.txt", &name), 1);
        QCOMPARE(name, QStringLiteral("logs/debug.txt"));
        QCOMPARE(queue.toString(), QStringLiteral("1 directories, 1 files, 9 bytes"));
        QVERIFY(queue.AddFile(logs + "/debug.txt", name));
        QCOMPARE(queue.entries.last().second, QStringLiteral("logs/debug.txt"));
        QCOMPARE(queue.entries.last().first, QFileInfo(logs + "/debug.txt").canonicalFilePath());

        QVERIFY(queue.AddFile(logs + "/debug.txt", QStringLiteral("again.txt")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^2 copies found in zip queue: \".*/logs/debug.txt\"$"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^skipping file: \".*/logs/debug.txt\"$"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^skipping file: \".*/logs/debug.txt\"$"));
        QCOMPARE(queue.Remove(logs + "/debug.txt"), 2);
        QCOMPARE(queue.toString(), QStringLiteral("1 directories, 1 files, 9 bytes"));

        QCOMPARE(queue.Remove(logs), 1);
        QCOMPARE(queue.toString(), QStringLiteral("0 directories, 1 files, 9 bytes"));
    }

    void writerBadInput()
    {
        ZipFile zip;
        QVERIFY(writeFile(path("a.txt"), "a"));
        QTest::ignoreMessage(QtWarningMsg, pattern("has not been opened for writing"));
        QVERIFY(!zip.AddFile(path("a.txt")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not open \".*/no/such/dir/x.zip\" for writing, error code"));
        QVERIFY(!zip.Open(path("no/such/dir/x.zip")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not open \".*\" for writing, error code 5 \"Is a directory\""));
        QVERIFY(!zip.Open(tmp->path()));

        FileQueue queue;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^file doesn't exist \".*/missing.txt\"$"));
        QVERIFY(!queue.AddFile(path("missing.txt")));
        QCOMPARE(queue.entries.size(), 0);
        QCOMPARE(queue.unqueued, QStringList{"missing.txt"});

        // A missing folder is reported and adds nothing; the archive itself is still made.
        QVERIFY(zip.Open(path("out.zip")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\".*/missing\" can't read directory$"));
        QVERIFY(zip.AddDirectory(path("missing")));
        QVERIFY(zip.AddFile(path("a.txt")));
        QVERIFY(zip.Close());
        QCOMPARE(testzip::entryNames(path("out.zip")), QStringList({"a.txt"}));
    }

    // From 65,535 entries on, the end record's count reads "see the ZIP64 end record": the archive
    // has one, and its locator, so that zip tools and the reader find every entry. Below that it
    // stays plain zip. A last name that ends in a locator's bytes (its signature and 16 more) lies
    // right before the end record, where a locator would: it is taken for none.
    void manyEntries_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("zip64");
        QTest::addColumn<QString>("lastTail"); // ends the last entry's name
        const QString locator = QStringLiteral("PK\x06\x07") + QStringLiteral("0123456789abcdef");
        QTest::newRow("65,534: plain") << 65534 << false << QString();
        QTest::newRow("65,535: ZIP64 end records") << 65535 << true << QString();
        QTest::newRow("65,535, the last name ending in a locator") << 65535 << true << locator;
        QTest::newRow("2, the last name ending in a locator") << 2 << true << locator;
    }
    void manyEntries()
    {
        QFETCH(int, entries);
        QFETCH(bool, zip64);
        QFETCH(QString, lastTail);
        QVERIFY(writeFile(path("tiny.edf"), "t"));
        const auto name = [entries, lastTail](int n) {
            return QStringLiteral("DATALOG/%1/%2.edf").arg(n / 1000).arg(n) + (n == entries - 1 ? lastTail : QString());
        };
        const QString archive = path("many.zip");
        ZipFile zip;
        QVERIFY(zip.Open(archive));
        bool added = true;
        for (int n = 0; n < entries && added; ++n)
            added = zip.AddFile(path("tiny.edf"), name(n));
        QVERIFY(added);
        QVERIFY(zip.Close());

        const testzip::EndRecords end = testzip::endRecords(archive);
        QVERIFY(end.found);
        QCOMPARE(end.zip64, zip64);
        QCOMPARE(end.endEntries, qint64(qMin(entries, 0xFFFF)));
        QCOMPARE(end.entries, qint64(entries));
        const QList<testzip::CentralEntry> listed = testzip::centralDirectory(archive);
        QCOMPARE(listed.size(), entries);
        QCOMPARE(listed.last().name, name(entries - 1));

        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));
        QCOMPARE(unzip.EntryCount(), qint64(entries));
        QVERIFY(unzip.ExtractEntry(name(entries - 1), path("out/last.edf")));
        QCOMPARE(readFile(path("out/last.edf")), QByteArray("t"));
    }

    // The end record that closes an archive, and the ZIP64 end record its locator points at, are
    // found by what the records say, not by what the bytes before the end record look like: a last
    // name ending in a locator's bytes is the directory's, also when it points at a ZIP64 end
    // record's signature. The writer and the reader both go by this.
    void endRecordsByStructure_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<qint64>("end");   // -1: no end record closes it
        QTest::addColumn<qint64>("zip64"); // -1: no ZIP64 end record belongs to it

        // Stands for the entries' data; a ZIP64 end record's bytes at 10.
        const QByteArray data = QByteArray(10, 'd') + zip64EndBytes(1, 51, 100) + QByteArray(34, 'd');
        const QByteArray plainDirectory = directoryRecord("a.txt");
        const auto plain = [&](const QByteArray &directory, const QByteArray &comment = QByteArray()) {
            return data + directory + endRecord(1, directory.size(), data.size(), comment);
        };
        const qint64 plainEnd = data.size() + plainDirectory.size();
        QTest::newRow("plain") << plain(plainDirectory) << plainEnd << qint64(-1);
        QTest::newRow("comment holding an end record's signature")
            << plain(plainDirectory, "PK\x05\x06 and words enough to be looked at") << plainEnd << qint64(-1);
        const QByteArray pointsNowhere = directoryRecord("b" + zip64Locator(0x6665646362613938ULL));
        QTest::newRow("name ending in a locator that points nowhere")
            << plain(pointsNowhere) << qint64(data.size() + pointsNowhere.size()) << qint64(-1);
        const QByteArray pointsAtSignature = directoryRecord("b" + zip64Locator(10));
        QTest::newRow("name ending in a locator that points at a ZIP64 signature")
            << plain(pointsAtSignature) << qint64(data.size() + pointsAtSignature.size()) << qint64(-1);

        const qint64 recordAt = plainEnd;
        const QByteArray zip64Records = zip64EndBytes(1, plainDirectory.size(), data.size()) + zip64Locator(recordAt);
        QTest::newRow("ZIP64 records, the end record counting 0xFFFF")
            << data + plainDirectory + zip64Records + endRecord(0xFFFF, plainDirectory.size(), data.size())
            << qint64(recordAt + zip64Records.size()) << recordAt;
        QTest::newRow("ZIP64 records, the end record saturated")
            << data + plainDirectory + zip64Records + endRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
            << qint64(recordAt + zip64Records.size()) << recordAt;
        QTest::newRow("ZIP64 records, the locator pointing past its record")
            << data + plainDirectory + zip64EndBytes(1, plainDirectory.size(), data.size())
                   + zip64Locator(recordAt + 1) + endRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
            << qint64(recordAt + zip64Records.size()) << qint64(-1);
        QTest::newRow("an end record cut short") << plain(plainDirectory).chopped(1) << qint64(-1) << qint64(-1);
    }
    void endRecordsByStructure()
    {
        QFETCH(QByteArray, archive);
        QFETCH(qint64, end);
        QFETCH(qint64, zip64);
        const ziprecords::ReadBytes read = [&archive](qint64 offset, qint64 length) {
            return archive.mid(offset, length);
        };
        QCOMPARE(ziprecords::closingEndRecord(read, archive.size()), end);
        if (end >= 0)
            QCOMPARE(ziprecords::zip64EndRecord(read, end), zip64);
    }

    // --- reader -----------------------------------------------------------------------------

    void extractionGuard_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("landsAt"); // relative to the destination's parent; empty when refused
        QTest::addColumn<QString>("warning");

        const QString escape = "UnzipFile::ExtractAll: rejecting entry that escapes extraction root:";
        QTest::newRow("parent") << "../x" << "" << escape;
        QTest::newRow("parent after a folder") << "a/../../x" << "" << escape;
        QTest::newRow("sibling with the same start") << "../out2/x" << "" << escape;
        QTest::newRow("absolute") << "TMP/x" << "" << "UnzipFile::ExtractAll: rejecting absolute entry path:";
        QTest::newRow("dot-dot that stays inside") << "a/../x" << "out/x" << "";
        QTest::newRow("dot segment") << "sub/./y" << "out/sub/y" << "";
        QTest::newRow("root as a file") << "." << "" << "UnzipFile::ExtractAll: cannot write";
        QTest::newRow("root as a folder") << "./" << "out" << "";
    }
    void extractionGuard()
    {
        QFETCH(QString, entry);
        QFETCH(QString, landsAt);
        QFETCH(QString, warning);
        // An absolute name that would land where the test looks, were it not refused.
        entry.replace(QStringLiteral("TMP"), tmp->path());

        const QString archive = makeArchive("evil.zip", {{"first.txt", "1"}, {entry, entry.endsWith('/') ? "" : "payload"},
                                                         {"last.txt", "3"}});
        QVERIFY(!archive.isEmpty());
        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));
        QVERIFY(QDir().mkpath(path("out2"))); // shares its start with the destination's name
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, pattern(warning));
        const bool refused = landsAt.isEmpty();
        QCOMPARE(unzip.ExtractAll(path("out")), !refused);

        QCOMPARE(readFile(path("out/first.txt")), QByteArray("1"));
        QCOMPARE(QFileInfo::exists(path("out/last.txt")), !refused);
        QVERIFY(!QFileInfo::exists(path("x")));
        QVERIFY(!QFileInfo::exists(path("out2/x")));
        if (!refused && !entry.endsWith('/'))
            QCOMPARE(readFile(path(landsAt)), QByteArray("payload"));
        if (!refused)
            QVERIFY(QFileInfo::exists(path(landsAt)));
    }

    // Links already on disk are followed before comparing: the destination itself may be one, but
    // a link inside it must not carry an entry out.
    void linksAtTheDestination()
    {
        const QString archive = makeArchive("a.zip", {{"link/x", "escaped?"}, {"y", "y"}});
        QVERIFY(!archive.isEmpty());
        QVERIFY(QDir().mkpath(path("real")));
        QVERIFY(QDir().mkpath(path("outside")));
        QVERIFY(QFile::link(path("real"), path("alias")));

        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));
        QVERIFY(QFile::link(path("outside"), path("real/link")));
        QTest::ignoreMessage(QtWarningMsg, pattern("rejecting entry that escapes extraction root: \"link/x\""));
        QVERIFY(!unzip.ExtractAll(path("alias")));
        QVERIFY(!QFileInfo::exists(path("outside/x")));

        QVERIFY(QFile::remove(path("real/link")));
        QVERIFY(unzip.ExtractAll(path("alias")));
        QCOMPARE(readFile(path("real/link/x")), QByteArray("escaped?"));
        QVERIFY(QFileInfo(path("real/link")).isDir() && !QFileInfo(path("real/link")).isSymLink());
    }

    void exactCaseSensitiveLookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("exact") << "export.xml" << QByteArray("lower");
        QTest::newRow("full path") << "dir/Export.xml" << QByteArray("in dir");
        QTest::newRow("other case") << "Export.xml" << QByteArray();
        QTest::newRow("partial path") << "xml" << QByteArray();
    }
    void exactCaseSensitiveLookup()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString archive = makeArchive("export.zip", {{"export.xml", "lower"}, {"dir/Export.xml", "in dir"}});
        QVERIFY(!archive.isEmpty());
        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));

        qint64 lastDone = -1, lastTotal = -1;
        const auto progress = [&](qint64 done, qint64 total) { lastDone = done; lastTotal = total; };
        if (content.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::ExtractEntry: entry not found: \"" + name + "\""));
        QCOMPARE(unzip.ExtractEntry(name, path("got/file.xml"), progress), !content.isEmpty());
        QCOMPARE(readFile(path("got/file.xml")), content);
        QCOMPARE(QFileInfo::exists(path("got/file.xml")), !content.isEmpty());
        if (!content.isEmpty()) {
            QCOMPARE(lastDone, qint64(content.size()));
            QCOMPARE(lastTotal, qint64(content.size()));
        }
    }

    // Corrupt data never leaves a partial file, and never replaces a file that was already there.
    void corruptEntry_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("existing");
        QTest::newRow("one entry") << false << false;
        QTest::newRow("one entry over an existing file") << false << true;
        QTest::newRow("everything over an existing file") << true << true;
    }
    void corruptEntry()
    {
        QFETCH(bool, all);
        QFETCH(bool, existing);
        const QString archive = makeArchive("c.zip", {{"good.txt", "good"}, {"data.bin", sampleBytes(200000)}});
        QVERIFY(!archive.isEmpty());
        QVERIFY(damageEntry(archive, 1));

        const QString out = path("out/data.bin");
        if (existing)
            QVERIFY(writeFile(out, "the user's file"));
        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));
        if (all) {
            QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::ExtractAll: decompression failed for \"data.bin\""));
            QVERIFY(!unzip.ExtractAll(path("out")));
            QCOMPARE(readFile(path("out/good.txt")), QByteArray("good"));
        } else {
            QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::ExtractEntry: decompression failed for \"data.bin\""));
            QVERIFY(!unzip.ExtractEntry("data.bin", out));
        }
        QCOMPARE(QFileInfo::exists(out), existing);
        if (existing)
            QCOMPARE(readFile(out), QByteArray("the user's file"));
        QStringList left = filesBelow(path("out"));
        left.removeOne("good.txt");
        QCOMPARE(left, existing ? QStringList({"data.bin"}) : QStringList());
    }

    // Unpacked through a folder's handle, each file first under a temporary name of its own: a name
    // that takes all the bytes a name may take, or that starts with U+FEFF, comes out as it was
    // stored, and a damaged entry leaves nothing behind.
    void extractAllAtNames_data()
    {
        QTest::addColumn<QByteArray>("name"); // one folder, one file
        QTest::addColumn<bool>("damaged");
        QTest::newRow("255 bytes") << "card/" + QByteArray(255, 'n') << false;
        QTest::newRow("255 bytes, two-byte letters") << "card/" + (QString(127, QChar(0xe9)) + 'n').toUtf8() << false;
        QTest::newRow("first U+FEFF") << QByteArray("\xEF\xBB\xBF" "card/x.edf") << false;
        QTest::newRow("255 bytes, damaged") << "card/" + QByteArray(255, 'n') << true;
    }
    void extractAllAtNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, damaged);
        const QString archive = path("names.zip");
        const QByteArray data = sampleBytes(200000);
        QVERIFY(writeParts(archive, {{name, data}}));
        if (damaged)
            QVERIFY(damageEntry(archive, 0));
        QVERIFY(QDir().mkpath(path("out")));
        const int folder = ::open(QFile::encodeName(path("out")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));
        if (damaged)
            QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::ExtractAllAt: decompression failed for"));
        QCOMPARE(unzip.ExtractAllAt(folder), !damaged);
        QMap<QByteArray, QByteArray> expected{{name.left(name.indexOf('/')), "/"}};
        if (!damaged)
            expected.insert(name, data);
        QCOMPARE(testfiles::filesBelowAsBytes(path("out")), expected);
    }

    void badArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing") << "missing" << "UnzipFile::Open: cannot open";
        QTest::newRow("empty file") << "empty" << "UnzipFile::Open: not a valid ZIP:";
        QTest::newRow("not a zip") << "text" << "UnzipFile::Open: not a valid ZIP:";
        QTest::newRow("truncated") << "truncated" << "UnzipFile::Open: not a valid ZIP:";
    }
    void badArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        const QString good = makeArchive("good.zip", {{"a.txt", sampleBytes(3000)}, {"b.txt", "b"}});
        QVERIFY(!good.isEmpty());
        const QString bad = path("bad.zip");
        if (kind == "empty")
            QVERIFY(writeFile(bad, QByteArray()));
        else if (kind == "text")
            QVERIFY(writeFile(bad, "PK\x03\x04 but nothing of a zip after that"));
        else if (kind == "truncated")
            QVERIFY(writeFile(bad, readFile(good).chopped(30)));

        UnzipFile unzip;
        QVERIFY(unzip.Open(good));
        QTest::ignoreMessage(QtWarningMsg, pattern(warning));
        QVERIFY(!unzip.Open(bad));
        // The first archive was closed first; nothing is open now.
        QTest::ignoreMessage(QtWarningMsg, "UnzipFile::ListEntries: archive not open");
        QVERIFY(unzip.ListEntries().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "UnzipFile::ExtractAll: archive not open");
        QVERIFY(!unzip.ExtractAll(path("out")));
        QTest::ignoreMessage(QtWarningMsg, "UnzipFile::ExtractEntry: archive not open");
        QVERIFY(!unzip.ExtractEntry("a.txt", path("out/a.txt")));
        QVERIFY(!QFileInfo::exists(path("out")));
    }

    // An archive past 4 GiB (holes in a sparse file): the entry beyond the line is found through
    // its ZIP64 position and the ZIP64 end record, and reads whole.
    void archivePast4GiB()
    {
        constexpr qint64 hole = qint64(640) * 4 * 1024 * 1024;
        const QString archive = path("past.zip");
        QVERIFY(rawzip::write(archive, {rawzip::Entry{"a.bin", {}, false, 0, 0, 9, rawzip::Entry::NoZip64, hole},
                                        rawzip::Entry{"b.bin", {}, false, 0, 0, 9, rawzip::Entry::NoZip64, hole},
                                        rawzip::Entry{"after.txt", "past the line"}}));
        QVERIFY(QFileInfo(archive).size() > 2 * hole);
        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));
        QCOMPARE(unzip.EntryCount(), qint64(3));
        const QList<UnzipFile::EntryInfo> list = unzip.ListEntries();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1).size, hole);
        QCOMPARE(list.at(2).name, QStringLiteral("after.txt"));
        QVERIFY(unzip.ExtractEntry("after.txt", path("out/after.txt")));
        QCOMPARE(readFile(path("out/after.txt")), QByteArray("past the line"));
        std::unique_ptr<UnzipEntryDevice> b = unzip.OpenEntry("b.bin");
        QVERIFY(b);
        QCOMPARE(b->read(4096), QByteArray(4096, '\0'));
    }

    // A zip stored as it is (a health export inside a package, say) holds an end record of its
    // own, near the archive's end when it is the last entry or little follows it: the archive's
    // own end record is the one its directory lies under, whatever precedes it and whatever a
    // comment holds.
    void storedZipInside_data()
    {
        QTest::addColumn<QByteArray>("innerComment");
        QTest::addColumn<bool>("last");
        QTest::addColumn<QByteArray>("comment");
        QTest::newRow("last, its end record closing the archive's data") << QByteArray() << true << QByteArray();
        QTest::newRow("last, with a comment of its own") << QByteArray("inner words") << true << QByteArray();
        QTest::newRow("followed by a small file") << QByteArray() << false << QByteArray();
        QTest::newRow("last, the archive with a comment") << QByteArray() << true << QByteArray("outer words");
        QTest::newRow("last, the comment holding an end record's signature")
            << QByteArray() << true << QByteArray("PK\x05\x06 looks like an end record");
    }
    void storedZipInside()
    {
        QFETCH(QByteArray, innerComment);
        QFETCH(bool, last);
        QFETCH(QByteArray, comment);
        const QString innerPath = path("inner.zip");
        QVERIFY(writeParts(innerPath, {{"export.xml", sampleBytes(5000)}, {"notes.txt", "n"}}, innerComment));
        const QByteArray inner = readFile(innerPath);
        QVERIFY(inner.contains("PK\x05\x06"));
        QList<Part> parts{{"a.txt", sampleBytes(3000)}, {"inner.zip", inner, true}};
        if (!last)
            parts.append(Part{"b.txt", "b"});
        const QString archive = path("outer.zip");
        QVERIFY(writeParts(archive, parts, comment));
        // Stored: the inner end record lies in the archive as it is.
        QVERIFY(readFile(archive).contains(inner));

        const QByteArray bytes = readFile(archive);
        for (const bool inMemory : {false, true}) {
            UnzipFile unzip;
            QVERIFY(inMemory ? unzip.OpenBytes(bytes) : unzip.Open(archive));
            QCOMPARE(unzip.EntryCount(), qint64(parts.size()));
            QCOMPARE(unzip.DeclaredEntries(), qint64(parts.size()));
            const QList<UnzipFile::EntryInfo> list = unzip.ListEntries();
            QCOMPARE(list.size(), parts.size());
            QCOMPARE(list.at(1).name, QStringLiteral("inner.zip"));
            std::unique_ptr<UnzipEntryDevice> entry = unzip.OpenEntry("inner.zip");
            QVERIFY(entry);
            const QByteArray unpacked = entry->readAll();
            QVERIFY(!entry->damaged());
            QCOMPARE(unpacked, inner);
            // And the zip inside opens as the zip it is.
            UnzipFile nested;
            QVERIFY(nested.OpenBytes(unpacked));
            QCOMPARE(nested.EntryCount(), qint64(2));
            std::unique_ptr<UnzipEntryDevice> xml = nested.OpenEntry("export.xml");
            QVERIFY(xml);
            QCOMPARE(xml->readAll(), sampleBytes(5000));
        }
    }

    // Directory records whose data overlap unpack the same bytes again and again: refused at
    // Open, whether they name one local header or point into another entry's data.
    void sharedData_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("two records, one entry") << "one header" << "a.txt" << "b.txt";
        QTest::newRow("forty records over one 100 MiB entry") << "forty" << "big.bin" << "copy-1.bin";
        QTest::newRow("a record pointing into another's data") << "inside" << "a.txt" << "b.txt";
        QTest::newRow("a record pointing into another's header") << "header" << "a.txt" << "b.txt";
        QTest::newRow("a whole entry hidden in another's data") << "hidden" << "a.txt" << "b.txt";
    }
    void sharedData()
    {
        QFETCH(QString, shape);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QString archive = path("shared.zip");
        QList<rawzip::Entry> entries;
        if (shape == "forty") {
            entries.append(rawzip::Entry{"big.bin", {}, false, qint64(100) << 20, 'x', 1});
            for (int i = 1; i < 40; ++i)
                entries.append(rawzip::Entry{QStringLiteral("copy-%1.bin").arg(i), {}, false, 0, 0, 9,
                                             rawzip::Entry::NoZip64, 0, 0});
        } else {
            entries = {rawzip::Entry{"a.txt", sampleBytes(3000)}, rawzip::Entry{"b.txt", "b"}};
            if (shape == "one header")
                entries[1].dataOf = 0;
            if (shape == "hidden") {
                // A local header of b.txt, as the directory names it, 1000 bytes into a.txt's data.
                QByteArray header("PK\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00", 14);
                char fields[16];
                qToLittleEndian(quint32(0x71beeff9) /* CRC-32 of "b" */, fields);
                qToLittleEndian(quint32(1), fields + 4);
                qToLittleEndian(quint32(1), fields + 8);
                qToLittleEndian(quint16(5), fields + 12);
                qToLittleEndian(quint16(0), fields + 14);
                header += QByteArray(fields, 16) + "b.txtb";
                entries[0].data = sampleBytes(1000) + header + sampleBytes(2000);
            }
        }
        QVERIFY(rawzip::write(archive, entries));
        if (shape == "inside" || shape == "header" || shape == "hidden") {
            // The second directory record's local header position moved back into the first entry.
            QByteArray bytes = readFile(archive);
            const qsizetype record = bytes.indexOf("PK\x01\x02", bytes.indexOf("PK\x01\x02") + 1);
            QVERIFY(record > 0);
            const quint32 into = shape == "header" ? 10 : 30 + 5 + 1000;
            qToLittleEndian(into, bytes.data() + record + 42);
            QVERIFY(writeFile(archive, bytes));
        }
        QVERIFY(QFileInfo(archive).size() < 1024 * 1024);

        const QString cause = QStringLiteral("its entries %1 and %2 share their data").arg(first, second);
        UnzipFile unzip;
        QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::Open: refusing " + archive + ": " + cause));
        QVERIFY(!unzip.Open(archive));
        QCOMPARE(unzip.refusal(), UnzipFile::Refusal::SharedData);
        QCOMPARE(unzip.refusalText(), cause);
        QTest::ignoreMessage(QtWarningMsg, "UnzipFile::ExtractAll: archive not open");
        QVERIFY(!unzip.ExtractAll(path("out")));
        QVERIFY(!QFileInfo::exists(path("out")));
        // From memory alike.
        QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::Open: refusing (archive in memory): " + cause));
        QVERIFY(!unzip.OpenBytes(readFile(archive)));
        QCOMPARE(unzip.refusal(), UnzipFile::Refusal::SharedData);
        // The next archive opens as any other.
        QVERIFY(unzip.Open(makeArchive("fine.zip", {{"a.txt", "a"}, {"b.txt", "b"}})));
        QCOMPARE(unzip.refusal(), UnzipFile::Refusal::None);
        QVERIFY(unzip.refusalText().isEmpty());
    }

    // The entry count comes from the end records before the library reads the directory: a
    // count past the limit is refused at once, however few records follow (a directory of
    // 19.5 million records would take the library gigabytes).
    void tooManyEntries_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("records");
        QTest::addColumn<qint64>("declared");
        QTest::newRow("ZIP64 end record: 19.5 million") << qint64(-1) << 2 << qint64(19500000);
        QTest::newRow("ZIP64 end record: one past the limit") << qint64(-1) << 2 << UnzipFile::MaxEntries + 1;
        QTest::newRow("a lower limit, as many records as declared") << qint64(3) << 4 << qint64(-1);
    }
    void tooManyEntries()
    {
        QFETCH(qint64, limit);
        QFETCH(int, records);
        QFETCH(qint64, declared);
        QList<rawzip::Entry> entries;
        for (int i = 0; i < records; ++i)
            entries.append(rawzip::Entry{QStringLiteral("e%1.txt").arg(i), "x"});
        const QString archive = path("many.zip");
        QVERIFY(rawzip::write(archive, entries, declared));
        const qint64 count = declared >= 0 ? declared : records;
        const qint64 allowed = limit >= 0 ? limit : UnzipFile::MaxEntries;

        UnzipFile unzip;
        if (limit >= 0)
            unzip.SetMaxEntries(limit);
        const QString cause =
            QStringLiteral("its directory declares %1 entries, more than the %2 an archive may hold").arg(count).arg(allowed);
        peakmemory::reset();
        QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::Open: refusing " + archive + ": " + cause));
        QVERIFY(!unzip.Open(archive));
        const qint64 peak = peakmemory::kilobytes();
        QCOMPARE(unzip.refusal(), UnzipFile::Refusal::TooManyEntries);
        QCOMPARE(unzip.refusalText(), cause);
        QCOMPARE(unzip.DeclaredEntries(), count);
        if (peak >= 0)
            QVERIFY2(peak < 200 * 1024, qPrintable(QString::number(peak)));
        QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::Open: refusing (archive in memory): " + cause));
        QVERIFY(!unzip.OpenBytes(readFile(archive)));
        // At the limit itself the archive opens (when its records are there).
        if (declared < 0) {
            unzip.SetMaxEntries(records);
            QVERIFY(unzip.Open(archive));
            QCOMPARE(unzip.EntryCount(), qint64(records));
        }
    }

    // End records that disagree with the directory: what the library reads is not what was checked.
    void directoryDisagrees()
    {
        const QString archive = path("short.zip");
        QVERIFY(rawzip::write(archive, {rawzip::Entry{"a.txt", "a"}, rawzip::Entry{"b.txt", "b"}}, 3));
        UnzipFile unzip;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^UnzipFile::Open: not a valid ZIP: "));
        QVERIFY(!unzip.Open(archive));
        QCOMPARE(unzip.refusal(), UnzipFile::Refusal::None);
    }

    // A local header that does not name its entry as the directory does (a damaged name length
    // here) marks that entry unreadable, the others read as ever.
    void damagedLocalHeader()
    {
        const QString archive = path("damaged.zip");
        QVERIFY(rawzip::write(archive, {rawzip::Entry{"a.txt", "aa"}, rawzip::Entry{"b.txt", sampleBytes(500)},
                                        rawzip::Entry{"c.txt", "cc"}}));
        QByteArray bytes = readFile(archive);
        const qsizetype header = bytes.indexOf("PK\x03\x04", 1);
        QVERIFY(header > 0);
        qToLittleEndian(quint16(0x63), bytes.data() + header + 26);
        QVERIFY(writeFile(archive, bytes));

        UnzipFile unzip;
        QVERIFY(unzip.Open(archive));
        const QList<UnzipFile::EntryInfo> list = unzip.ListEntries();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1).size, qint64(-1));
        QTest::ignoreMessage(QtWarningMsg, pattern("UnzipFile::ExtractEntry: decompression failed for \"b.txt\""));
        QVERIFY(!unzip.ExtractEntry("b.txt", path("out/b.txt")));
        QVERIFY(!QFileInfo::exists(path("out/b.txt")));
        QTest::ignoreMessage(QtWarningMsg, "UnzipFile::OpenEntry: cannot read \"b.txt\"");
        QVERIFY(!unzip.OpenEntry("b.txt"));
        QVERIFY(unzip.ExtractEntry("c.txt", path("out/c.txt")));
        QCOMPARE(readFile(path("out/c.txt")), QByteArray("cc"));
    }

    // Each entry once, in order, until the visitor stops.
    void forEachEntry()
    {
        const QString archive = makeArchive("each.zip", {{"d/", ""}, {"d/one", "1"}, {"two", "22"}, {"three", "333"}});
        QVERIFY(!archive.isEmpty());
        UnzipFile unzip;
        QStringList seen;
        QVERIFY(!unzip.ForEachEntry([&](const UnzipFile::EntryInfo &) { return true; }));
        QVERIFY(unzip.Open(archive));
        QVERIFY(unzip.ForEachEntry([&](const UnzipFile::EntryInfo &entry) {
            seen << entry.name;
            return entry.name != "two";
        }));
        QCOMPARE(seen, QStringList({"d/one", "two"}));
        seen.clear();
        QVERIFY(unzip.ForEachEntry(
            [&](const UnzipFile::EntryInfo &entry) {
                seen << entry.name;
                return true;
            },
            UnzipFile::Folders::Listed));
        QCOMPARE(seen, QStringList({"d/", "d/one", "two", "three"}));
    }

    void listing()
    {
        const QString folders = makeArchive("folders.zip", {{"a/", ""}, {"a/b/", ""}});
        const QString files = makeArchive("files.zip", {{"d/", ""}, {"d/one", "1"}, {"two", "22"}});
        QVERIFY(!folders.isEmpty() && !files.isEmpty());

        UnzipFile unzip;
        QVERIFY(unzip.Open(folders));
        QVERIFY(unzip.ListEntries().isEmpty());
        QVERIFY(unzip.ExtractAll(path("out")));
        QVERIFY(QFileInfo(path("out/a/b")).isDir());

        QVERIFY(unzip.Open(files));
        const QList<UnzipFile::EntryInfo> list = unzip.ListEntries();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).name, QStringLiteral("d/one"));
        QCOMPARE(list.at(0).size, qint64(1));
        QCOMPARE(list.at(1).name, QStringLiteral("two"));
        QCOMPARE(list.at(1).size, qint64(2));
        unzip.Close();
        QTest::ignoreMessage(QtWarningMsg, "UnzipFile::ListEntries: archive not open");
        QVERIFY(unzip.ListEntries().isEmpty());
    }
};

QUILM_TEST_MAIN(TestZip)
#include "tst_zip.moc"
