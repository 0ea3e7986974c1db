#include <QtTest>

#include "DormLib/common/rawDataFile.h"
#include "support/testFiles.h"
#include "support/testMain.h"

using testfiles::readFile;
using testfiles::writeFile;

Q_DECLARE_METATYPE(QIODevice::OpenMode)

namespace {

// Reaches the write path that QIODevice::write never calls on a read-only device, as a
// deriving reader could.
class WriteProbe : public RawDataFile
{
public:
    using RawDataFile::RawDataFile;
    qint64 tryWrite(const QByteArray &bytes) { return writeData(bytes.constData(), bytes.size()); }
};

QByteArray pattern(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char(i % 251);
    return out;
}

} // namespace

class TestRawDataDevice : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_path;

private slots:
    void initTestCase()
    {
        m_path = m_tmp.filePath("data.bin");
        // Larger than QIODevice's read buffer, so seeks land inside and outside it.
        QVERIFY(writeFile(m_path, pattern(40000)));
    }
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void opening_data()
    {
        QTest::addColumn<QIODevice::OpenMode>("fileMode");
        QTest::addColumn<QIODevice::OpenMode>("mode");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QIODevice::OpenMode>("fileModeAfter");

        using M = QIODevice::OpenMode;
        const M closed = QIODevice::NotOpen, ro = QIODevice::ReadOnly;
        const QString refused = "^RawDataDevice does not support writing. Use QDataStream.$";
        QTest::newRow("closed file, read") << closed << ro << true << QString() << ro;
        QTest::newRow("closed file, read-write") << closed << M(QIODevice::ReadWrite) << false << refused << closed;
        QTest::newRow("closed file, write") << closed << M(QIODevice::WriteOnly) << false << refused << closed;
        QTest::newRow("open file, same mode") << ro << ro << true << QString() << ro;
        QTest::newRow("open file, other read mode")
                << ro << M(QIODevice::ReadOnly | QIODevice::Text) << false << "^QFile::open: File .* already open$" << ro;
    }
    void opening()
    {
        QFETCH(QIODevice::OpenMode, fileMode);
        QFETCH(QIODevice::OpenMode, mode);
        QFETCH(bool, opened);
        QFETCH(QString, warning);
        QFETCH(QIODevice::OpenMode, fileModeAfter);

        QFile file(m_path);
        if (fileMode != QIODevice::NotOpen) {
            QVERIFY(file.open(fileMode));
            QVERIFY(file.seek(7));
        }
        RawDataFile raw(file);
        // Over an open file the wrapper is open from the start; over a closed one it waits.
        QCOMPARE(raw.openMode(), fileMode);

        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QCOMPARE(raw.open(mode), opened);
        // A refused open leaves an already open wrapper as it was.
        QCOMPARE(raw.isOpen(), opened || fileMode != QIODevice::NotOpen);
        QCOMPARE(file.openMode(), fileModeAfter);
        // Not reopened: the file keeps its place, and the wrapper reads on from there.
        if (fileMode != QIODevice::NotOpen) {
            QCOMPARE(file.pos(), qint64(7));
            QCOMPARE(raw.pos(), qint64(7));
            QCOMPARE(raw.read(3), pattern(10).mid(7));
        }
        QCOMPARE(readFile(m_path), pattern(40000));
    }

    void openMissingFile()
    {
        QFile file(m_tmp.filePath("missing.bin"));
        RawDataFile raw(file);
        QVERIFY(!raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.isOpen());
        QCOMPARE(raw.errorString(), file.errorString());
        QVERIFY(!raw.errorString().isEmpty());
    }

    void openOverWritableFile()
    {
        QTemporaryFile scratch;
        QVERIFY(scratch.open());
        QTest::ignoreMessage(QtWarningMsg, "RawDataDevice does not support writing. Use QDataStream.");
        RawDataFile raw(scratch);
        QVERIFY(!raw.isOpen());
        QVERIFY(scratch.isOpen());
    }

    void readingAndSeeking()
    {
        const QByteArray data = pattern(40000);
        QFile file(m_path);
        RawDataFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.isSequential());
        QCOMPARE(raw.size(), qint64(40000));

        QCOMPARE(raw.read(1), data.left(1));
        // Forward inside what was already buffered, far forward, then back.
        QVERIFY(raw.seek(10));
        QCOMPARE(raw.read(10), data.mid(10, 10));
        QCOMPARE(raw.read(20000), data.mid(20, 20000));
        QVERIFY(raw.seek(30000));
        QCOMPARE(raw.pos(), qint64(30000));
        QCOMPARE(raw.read(100), data.mid(30000, 100));
        QVERIFY(raw.seek(5));
        QCOMPARE(raw.read(5), data.mid(5, 5));
        QVERIFY(raw.seek(39990));
        QCOMPARE(raw.readAll(), data.right(10));
        QVERIFY(raw.atEnd());

        // A refused seek leaves the position as it was.
        QVERIFY(raw.seek(100));
        QVERIFY(!raw.seek(-1));
        QCOMPARE(raw.pos(), qint64(100));
        QCOMPARE(raw.read(3), data.mid(100, 3));
    }

    void writingRefused()
    {
        // Opened through a link: messages name the file itself.
        const QString link = m_tmp.filePath("link.bin");
        QVERIFY(QFile::link(m_path, link));
        QFile file(link);
        QVERIFY(file.open(QIODevice::ReadOnly));
        WriteProbe raw(file);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^QIODevice::write.*ReadOnly device$"));
        QCOMPARE(raw.write("x"), qint64(-1));

        const QString canonical = QFileInfo(m_path).canonicalFilePath();
        QTest::ignoreMessage(QtWarningMsg, qPrintable('"' + canonical + "\" writing not supported"));
        QCOMPARE(raw.tryWrite("x"), qint64(-1));
        QCOMPARE(raw.errorString(), QStringLiteral("RawDataDevice does not support writing."));
        QCOMPARE(readFile(m_path), pattern(40000));
    }

    void closing()
    {
        QFile file(m_path);
        {
            RawDataFile raw(file);
            QVERIFY(raw.open(QIODevice::ReadOnly));
            QSignalSpy aboutToClose(&raw, &QIODevice::aboutToClose);
            raw.close();
            QVERIFY(!file.isOpen());
            QVERIFY(!raw.isOpen());
            QVERIFY(aboutToClose.count() >= 1);
        }
        // Destroying the wrapper leaves the file to its owner.
        QVERIFY(file.open(QIODevice::ReadOnly));
        { RawDataFile raw(file); }
        QVERIFY(file.isOpen());
        QCOMPARE(file.read(2), pattern(2));
    }
};

QUILM_TEST_GUILESS_MAIN(TestRawDataDevice)
#include "tst_rawDataDevice.moc"
