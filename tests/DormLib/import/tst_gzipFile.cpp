#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

#include "DormLib/common/gzip.h"
#include "DormLib/import/gzipFile.h"
#include "support/messageLog.h"
#include "support/testFiles.h"
#include "support/testMain.h"

class TestGzipFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_content;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < 5000; ++i)
            m_content += QByteArray::number(i * 31) + '\0';
    }

    void compressNames_data()
    {
        QTest::addColumn<QString>("outName");
        QTest::addColumn<QString>("written");
        QTest::newRow("no name") << QString() << "c1.edf.gz";
        QTest::newRow("gets .gz") << "copy.edf" << "copy.edf.gz";
        QTest::newRow("kept") << "other.gz" << "other.gz";
        QTest::newRow("capital GZ is not the ending") << "upper.GZ" << "upper.GZ.gz";
    }
    void compressNames()
    {
        QFETCH(QString, outName);
        QFETCH(QString, written);
        const QString in = path(QStringLiteral("c1.edf"));
        if (!QFile::exists(in))
            QVERIFY(testfiles::writeFile(in, m_content));
        QVERIFY(compressFile(in, outName.isEmpty() ? QString() : path(outName)));
        const QByteArray gz = testfiles::readFile(path(written));
        QVERIFY(!gz.isEmpty());
        QCOMPARE(gUncompress(gz), m_content);
    }

    // What compressFile writes, uncompressFile gives back byte for byte.
    void roundTrip()
    {
        const QString in = path(QStringLiteral("round.edf"));
        QVERIFY(testfiles::writeFile(in, m_content));
        QVERIFY(compressFile(in));
        const QString out = path(QStringLiteral("round.copy"));
        QVERIFY(uncompressFile(in + QStringLiteral(".gz"), out));
        QCOMPARE(testfiles::readFile(out), m_content);
    }

    void existingOutputKept()
    {
        const QString in = path(QStringLiteral("keep.edf"));
        const QString out = path(QStringLiteral("keep.edf.gz"));
        QVERIFY(testfiles::writeFile(in, m_content));
        QVERIFY(testfiles::writeFile(out, "old"));
        MessageLog log;
        QVERIFY(!compressFile(in));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("already exists")));
        QCOMPARE(testfiles::readFile(out), QByteArray("old"));
        QCOMPARE(testfiles::readFile(in), m_content);

        const QString plain = path(QStringLiteral("keep.plain"));
        QVERIFY(testfiles::writeFile(plain, "mine"));
        QVERIFY(!uncompressFile(out, plain));
        QCOMPARE(testfiles::readFile(plain), QByteArray("mine"));
    }

    void compressRefusals()
    {
        MessageLog log;
        QVERIFY(!compressFile(path(QStringLiteral("absent.edf"))));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("does not exist")));
        QVERIFY(!QFile::exists(path(QStringLiteral("absent.edf.gz"))));
    }

    // Each bad input is refused with its message and leaves no output behind.
    void uncompressRefusals_data()
    {
        QTest::addColumn<QString>("inName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        const QByteArray gz = gCompress(QByteArray(100000, 'x') + "end");
        QTest::newRow("not .gz") << "plain.edf" << gz << "missing .gz extension???";
        QTest::newRow("empty stream") << "empty.gz" << gCompress(QByteArray())
                                      << "uncompressFile() Couldn't decompress";
        QTest::newRow("truncated") << "cut.gz" << gz.left(gz.size() / 2)
                                   << "uncompressFile() Couldn't decompress";
        QTest::newRow("bad crc") << "crc.gz" << QByteArray(gz).replace(gz.size() - 6, 1, "\x55")
                                 << "uncompressFile() Couldn't decompress";
        QTest::newRow("not gzip") << "junk.gz" << QByteArray("this is not compressed data")
                                  << "uncompressFile() Couldn't decompress";
    }
    void uncompressRefusals()
    {
        QFETCH(QString, inName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString in = path(inName);
        QVERIFY(testfiles::writeFile(in, bytes));
        const QString out = path(inName + QStringLiteral(".out"));
        MessageLog log;
        QVERIFY(!uncompressFile(in, out));
        QVERIFY2(log.contains(QtDebugMsg, message), qPrintable(log.messages(QtDebugMsg).join('\n')));
        QVERIFY(!QFile::exists(out));
    }

    void uncompressCapitalExtension()
    {
        const QString in = path(QStringLiteral("UPPER.EDF.GZ"));
        QVERIFY(testfiles::writeFile(in, gCompress(m_content)));
        QVERIFY(uncompressFile(in, path(QStringLiteral("upper.edf"))));
        QCOMPARE(testfiles::readFile(path(QStringLiteral("upper.edf"))), m_content);
    }

    // An output that cannot be made is a failure, not a success without a file.
    void unwritableOutput()
    {
        const QString in = path(QStringLiteral("w.edf.gz"));
        QVERIFY(testfiles::writeFile(in, gCompress(m_content)));
        const QString out = path(QStringLiteral("no/such/folder/w.edf"));
        MessageLog log;
        QVERIFY(!uncompressFile(in, out));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("uncompressFile() Couldn't open")));
        QVERIFY(!QFile::exists(out));

        const QString src = path(QStringLiteral("w.edf"));
        QVERIFY(testfiles::writeFile(src, m_content));
        QVERIFY(!compressFile(src, out));
    }
    // A write that falls short (here: a file-size limit, as a full disk would) is a failure
    // and the partial output is removed.
    void shortWrite()
    {
#ifdef Q_OS_LINUX
        const QString gz = path(QStringLiteral("limit.edf.gz"));
        const QString src = path(QStringLiteral("limit.src"));
        QVERIFY(testfiles::writeFile(gz, gCompress(m_content)));
        QVERIFY(testfiles::writeFile(src, m_content + m_content));
        const QString out = path(QStringLiteral("limit.edf"));
        const QString compressed = path(QStringLiteral("limit.out.gz"));

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 1000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        MessageLog log;
        const bool expanded = uncompressFile(gz, out);
        const bool packed = compressFile(src, compressed);
        setrlimit(RLIMIT_FSIZE, &old);

        QVERIFY(!expanded);
        QVERIFY(!packed);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("uncompressFile() Couldn't write all of ") + out));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("compressFile() Couldn't write all of ") + compressed));
        QVERIFY(!QFile::exists(out));
        QVERIFY(!QFile::exists(compressed));
#else
        QSKIP("needs a file-size limit");
#endif
    }
};

QUILM_TEST_GUILESS_MAIN(TestGzipFile)
#include "tst_gzipFile.moc"
