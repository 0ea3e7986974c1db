#include <QtTest>

#include "DormLib/reports/qrfFileIO.h"
#include "DormLib/reports/reportTreeRepository.h"
#include "support/messageLog.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <memory>

class TestQrfFileIO : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writeText(const QString &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("in.qrf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(text.toUtf8());
        return path;
    }

    // "F:path" for a folder, "R:path|description|query" for a report.
    static QStringList describe(const QList<QrfEntry> &entries)
    {
        QStringList result;
        for (const QrfEntry &e : entries)
            result << (e.isFolder ? QStringLiteral("F:") + e.path
                                  : QStringLiteral("R:%1|%2|%3").arg(e.path, e.description, e.query));
        return result;
    }

    static QrfEntry report(const QString &path, const QString &description, const QString &query)
    {
        QrfEntry e;
        e.path = path;
        e.name = QrfFileIO::nameFromPath(path);
        e.description = description;
        e.query = query;
        return e;
    }

private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("report declares its folders")
            << "=== Report: A/B/r ===\nDescription:  about r \nQuery: <<SQL\nSELECT 1\nSQL\n"
            << QStringList{"F:A", "F:A/B", "R:A/B/r|about r|SELECT 1"};
        QTest::newRow("missing ancestors go to the front")
            << "=== Folder: Q ===\n=== Folder: A/B ===\n=== Folder: X/Y ===\n=== Folder: A/B ===\n"
            << QStringList{"F:X", "F:A", "F:Q", "F:A/B", "F:X/Y"};
        QTest::newRow("block kept raw, leading blank lines dropped, CR dropped")
            << "# c\r\n=== Report: r ===\r\nQuery: x <<SQL\r\n\r\n  -- # kept\r\n\r\nSELECT 2\r\n  SQL  \r\n"
            << QStringList{"R:r||  -- # kept\n\nSELECT 2"};
        QTest::newRow("query line without heredoc is ignored")
            << "=== Report: r ===\nQuery: SELECT 1\nSQL\n=== Report: s ===\nQuery: <<SQL\nSELECT 3\nSQL\n"
            << QStringList{"R:s||SELECT 3"};
        QTest::newRow("header without closing mark is ignored")
            << "=== Folder: A\n=== Report: r\n" << QStringList{};
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QList<QrfEntry> entries;
        QString error;
        QVERIFY2(QrfFileIO::readFile(writeText(text), entries, error), qPrintable(error));
        QCOMPARE(describe(entries), expected);
        for (const QrfEntry &e : entries)
            QCOMPARE(e.name, QrfFileIO::nameFromPath(e.path));
    }

    void readErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty folder path") << "# x\n\n=== Folder:    ===\n" << "Line 3: Invalid folder declaration";
        QTest::newRow("empty report path") << "=== Report: ===\n" << "Line 1: Invalid report declaration";
        QTest::newRow("empty level in a folder path") << "=== Folder: A//B ===\n" << "Line 1: Invalid folder declaration";
        QTest::newRow("trailing slash in a report path") << "=== Report: A/ ===\n" << "Line 1: Invalid report declaration";
        QTest::newRow("control character in a name") << "=== Report: A\x01B ===\n" << "Line 1: Invalid report declaration";
        QTest::newRow("unterminated block") << "=== Report: r ===\nQuery: <<SQL\nSELECT 1\n"
                                            << "Unexpected end of file: unterminated SQL heredoc block";
    }
    void readErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QList<QrfEntry> entries;
        QString message;
        QVERIFY(!QrfFileIO::readFile(writeText(text), entries, message));
        QCOMPARE(message, error);
    }

    void missingFile()
    {
        MessageLog log;
        QList<QrfEntry> entries{report(QStringLiteral("kept"), QString(), QString())};
        QString error;
        QVERIFY(!QrfFileIO::readFile(m_dir.filePath(QStringLiteral("none.qrf")), entries, error));
        QVERIFY(error.startsWith(QStringLiteral("Failed to open file: ")));
        QCOMPARE(entries.size(), 1);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("QrfFileIO::readFile: Failed to open file:")));
        QVERIFY(!QrfFileIO::writeFile(m_dir.filePath(QStringLiteral("no/such/dir.qrf")), {}, QStringLiteral("User"), error));
        QVERIFY(error.startsWith(QStringLiteral("Failed to create file: ")));
    }

    void oversizedFileIsNotRead()
    {
        const QString path = m_dir.filePath(QStringLiteral("big.qrf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(17 * 1024 * 1024));
        file.close();
        QList<QrfEntry> entries;
        QString error;
        QVERIFY(!QrfFileIO::readFile(path, entries, error));
        QCOMPARE(error, QStringLiteral("File is too large to be a report file: 17825792 bytes"));
    }

    void writerDeclaresParentFolder()
    {
        const QString path = m_dir.filePath(QStringLiteral("out.qrf"));
        QString error;
        QVERIFY(QrfFileIO::writeFile(path, {report(QStringLiteral("F/G/r"), QString(), QStringLiteral("SELECT 1\n"))},
                                     QStringLiteral("User"), error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith(QStringLiteral("# Quilm Report File\n# Format: QRF 1.0\n# Exported: ")));
        QVERIFY(text.contains(QStringLiteral("# Source: User\n\n=== Folder: F/G ===\n\n=== Report: F/G/r ===\n"
                                             "Query: <<SQL\nSELECT 1\nSQL\n\n")));
        QCOMPARE(text.count(QStringLiteral("=== Folder:")), 1);
        QList<QrfEntry> entries;
        QVERIFY(QrfFileIO::readFile(path, entries, error));
        QCOMPARE(describe(entries), (QStringList{"F:F", "F:F/G", "R:F/G/r||SELECT 1"}));
    }

    void databaseRoundTrip()
    {
        TestDatabase db;
        QVERIFY(db.open());
        ReportTreeRepository repository;
        const qint64 user = repository.findRootId(QStringLiteral("User"));
        QVERIFY(user > 0);

        const QList<QrfEntry> source{report(QStringLiteral("Mine/b"), QStringLiteral("second"), QStringLiteral("SELECT 2")),
                                     report(QStringLiteral("Mine/Deep/a"), QString(), QStringLiteral("SELECT 1\n  -- x")),
                                     report(QStringLiteral("top"), QStringLiteral("t"), QStringLiteral("SELECT 3"))};
        QString error;
        const QString path = m_dir.filePath(QStringLiteral("trip.qrf"));
        QVERIFY(QrfFileIO::writeFile(path, source, QStringLiteral("User"), error));
        QList<QrfEntry> read;
        QVERIFY(QrfFileIO::readFile(path, read, error));
        QCOMPARE(QrfFileIO::importToDatabase(read, user, QStringLiteral("user"), error), 3);
        // A second import reuses the folders and skips every report.
        MessageLog log;
        QCOMPARE(QrfFileIO::importToDatabase(read, user, QStringLiteral("user"), error), 0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("QrfFileIO::importToDatabase: Report \"b\" already exists, skipping")));
        QCOMPARE(QrfFileIO::importToDatabase({}, user, QStringLiteral("user"), error), 0);

        // Exported in display order then name; a root adds no level.
        QCOMPARE(describe(QrfFileIO::exportFromDatabase(user)),
                 (QStringList{"F:Mine", "F:Mine/Deep", "R:Mine/Deep/a||SELECT 1\n  -- x", "R:Mine/b|second|SELECT 2",
                              "R:top|t|SELECT 3"}));
        const qint64 mine = repository.findChildren(user).first().id;
        QCOMPARE(describe(QrfFileIO::exportFromDatabase(mine)).first(), QStringLiteral("F:Mine"));
        QVERIFY(QrfFileIO::exportFromDatabase(99999).isEmpty());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("QrfFileIO::exportNodeRecursive: Node 99999 not found")));

        QCOMPARE(QrfFileIO::ensureFolderPath(QString(), user, QStringLiteral("user")), user);
        const qint64 deep = QrfFileIO::ensureFolderPath(QStringLiteral("Mine/Deep"), user, QStringLiteral("user"));
        QCOMPARE(repository.findById(deep).name, QStringLiteral("Deep"));
        const qint64 fresh = QrfFileIO::ensureFolderPath(QStringLiteral("Mine/New/Leaf"), user, QStringLiteral("user"));
        QCOMPARE(repository.findById(repository.findById(fresh).parentId).name, QStringLiteral("New"));
    }

    void importFailureKeepsWhatWasMade()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 user = ReportTreeRepository().findRootId(QStringLiteral("User"));
        QString error;
        // "bad" as source breaks the CHECK constraint on the first node.
        QCOMPARE(QrfFileIO::importToDatabase({report(QStringLiteral("r"), QString(), QStringLiteral("SELECT 1"))}, user,
                                             QStringLiteral("bad"), error),
                 -1);
        QCOMPARE(error, QStringLiteral("Failed to create report: r"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestQrfFileIO)
#include "tst_qrfFileIO.moc"
