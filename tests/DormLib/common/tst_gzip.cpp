#include <QtTest>

#include "DormLib/common/gzip.h"
#include "support/testMain.h"

#include <zlib.h>

namespace {

// One gzip member made by zlib itself, so inflation is not only checked against our writer.
QByteArray zlibGzip(const QByteArray &data)
{
    z_stream strm = {};
    if (deflateInit2(&strm, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(int(deflateBound(&strm, uLong(data.size()))) + 32, Qt::Uninitialized);
    strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    strm.avail_in = uInt(data.size());
    strm.next_out = reinterpret_cast<Bytef *>(out.data());
    strm.avail_out = uInt(out.size());
    const int ret = deflate(&strm, Z_FINISH);
    out.resize(qsizetype(strm.total_out));
    deflateEnd(&strm);
    return ret == Z_STREAM_END ? out : QByteArray();
}

// A zlib-wrapped stream: qCompress's output without its 4-byte length prefix.
QByteArray zlibWrapped(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

// Text that compresses but not to nothing, so streams span several inflate passes.
QByteArray sampleText(qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    quint32 x = 12345;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        out.append(QByteArray::number((x >> 16) % 1000)).append(x & 0x100 ? ' ' : '\n');
    }
    out.truncate(size);
    return out;
}

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

class TestGzip : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Only the warnings a case names may appear.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short text") << QByteArray("EDF header and a few samples");
        QTest::newRow("binary with zeros") << QByteArray("\x00\x01\xff\x00\x80", 5).repeated(1000);
        QTest::newRow("exactly one pass") << sampleText(0x100000);
        QTest::newRow("several passes") << sampleText(3 * 0x100000 + 17);
    }
    void roundTrip()
    {
        QFETCH(QByteArray, data);
        const QByteArray gz = gCompress(data);
        QCOMPARE(gUncompress(gz), data);
        // Streams from zlib's own writer, in both framings.
        QCOMPARE(gUncompress(zlibGzip(data)), data);
        if (!data.isEmpty())
            QCOMPARE(gUncompress(zlibWrapped(data)), data);
    }

    void compressedLayout()
    {
        const QByteArray data = sampleText(5000);
        const QByteArray gz = gCompress(data);
        QCOMPARE(gz.left(10), QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x0b", 10));
        QCOMPARE(le32(gz, gz.size() - 8), crc32(data));
        QCOMPARE(le32(gz, gz.size() - 4), quint32(data.size()));
        // The body is plain deflate data: zlib's raw inflater takes it whole.
        QByteArray body = gz.mid(10, gz.size() - 18);
        z_stream strm = {};
        QCOMPARE(inflateInit2(&strm, -15), Z_OK);
        QByteArray out(data.size() + 16, Qt::Uninitialized);
        strm.next_in = reinterpret_cast<Bytef *>(body.data());
        strm.avail_in = uInt(body.size());
        strm.next_out = reinterpret_cast<Bytef *>(out.data());
        strm.avail_out = uInt(out.size());
        QCOMPARE(inflate(&strm, Z_FINISH), Z_STREAM_END);
        QCOMPARE(strm.avail_in, 0u);
        out.resize(qsizetype(strm.total_out));
        inflateEnd(&strm);
        QCOMPARE(out, data);
    }

    void checksum()
    {
        const QByteArray digits("123456789");
        QCOMPARE(crc32(digits), 0xCBF43926u);
        QCOMPARE(crc32(reinterpret_cast<const unsigned char *>(digits.constData()), 9), 0xCBF43926u);
        QCOMPARE(crc32(QByteArray()), 0u);
    }

    void multiMember_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("content");
        const QByteArray a = sampleText(70000), b = "second member", c = sampleText(1500000);
        QTest::newRow("two of ours") << gCompress(a) + gCompress(b) << a + b;
        QTest::newRow("three, mixed writers") << zlibGzip(a) + gCompress(b) + zlibGzip(c) << a + b + c;
        QTest::newRow("empty member between") << gCompress(a) + gCompress(QByteArray()) + gCompress(b) << a + b;
        QTest::newRow("zero padding after") << gCompress(b) + QByteArray(512, '\0') << b;
    }
    void multiMember()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, content);
        QCOMPARE(gUncompress(file), content);
        // A peek sees the same bytes, across member boundaries.
        QCOMPARE(gUncompressPeek(file, 4096), content.left(4096));
        QCOMPARE(gUncompressPeek(file, content.size() + 100), content);
    }

    void truncated_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("prefix");
        const QByteArray text = sampleText(300000);
        const QByteArray gz = gCompress(text);
        const QByteArray two = gCompress(text) + gCompress("tail");
        // What zlib can decode from the cut-off part is the prefix a peek must return.
        QTest::newRow("header only") << gz.left(10) << QByteArray();
        QTest::newRow("cut mid-stream") << gz.left(gz.size() / 2) << QByteArray("?");
        QTest::newRow("trailer missing") << gz.left(gz.size() - 8) << text;
        QTest::newRow("one byte short") << gz.left(gz.size() - 1) << text;
        QTest::newRow("second member cut") << two.left(two.size() - 10) << QByteArray("?");
        QTest::newRow("lone magic byte after") << gz + QByteArray("\x1f") << text;
        QTest::newRow("zlib-wrapped cut") << zlibWrapped(text).left(2000) << QByteArray("?");
    }
    void truncated()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, prefix);

        QTest::ignoreMessage(QtWarningMsg, "gUncompress: Input data is truncated");
        QVERIFY(gUncompress(file).isEmpty());

        const QByteArray text = sampleText(300000);
        const QByteArray peeked = gUncompressPeek(file, 1 << 30);
        if (prefix == "?") {
            // Some, not all, of the content: exactly the start of it.
            QVERIFY(!peeked.isEmpty());
            QVERIFY(peeked.size() < text.size() + 4);
            QVERIFY((text + "tail").startsWith(peeked));
        } else {
            QCOMPARE(peeked, prefix);
        }
        // The header-sized peek an EDF reader makes works from a prefix of the file.
        QCOMPARE(gUncompressPeek(file, 4096), peeked.left(4096));
    }

    void peekStopsAtLimit()
    {
        const QByteArray text = sampleText(2 * 0x100000);
        const QByteArray gz = gCompress(text);
        QCOMPARE(gUncompressPeek(gz, 256), text.left(256));
        QCOMPARE(gUncompressPeek(gz, 0x100000 + 1), text.left(0x100000 + 1));
        QVERIFY(gUncompressPeek(gz, 0).isEmpty());
        // Only the first 4096 bytes of a large file need to be read for a header.
        QCOMPARE(gUncompressPeek(gz.left(4096), 4096), text.left(4096));
    }

    void tooShort()
    {
        QTest::ignoreMessage(QtWarningMsg, "gUncompress: Input data is truncated");
        QVERIFY(gUncompress(QByteArray("\x1f\x8b\x08\x00", 4)).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "gUncompress: Input data is truncated");
        QVERIFY(gUncompressPeek(QByteArray("\x1f\x8b\x08\x00", 4), 4096).isEmpty());
        // Five bytes that are no stream at all are corrupt, not truncated: no message.
        QVERIFY(gUncompress(QByteArray("hello")).isEmpty());
    }

    void corrupt_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray text = sampleText(100000);
        const QByteArray gz = gCompress(text);
        QByteArray badCrc = gz;
        badCrc[badCrc.size() - 8] = char(badCrc[badCrc.size() - 8] ^ 0x01);
        QByteArray hugeLength = gz;
        hugeLength.replace(hugeLength.size() - 4, 4, QByteArray(4, char(0xff)));
        QByteArray badBody = gz;
        for (int i = 100; i < 200; ++i)
            badBody[i] = char(0xA5);
        QByteArray badMethod = gz;
        badMethod[2] = 7;

        QTest::newRow("plain text") << sampleText(5000);
        QTest::newRow("random bytes") << QByteArray("\x9c\x13\xee\x02\x41\x00\xfe\x77\x10\x01", 10).repeated(50);
        QTest::newRow("checksum wrong") << badCrc;
        QTest::newRow("length field lies") << hugeLength;
        QTest::newRow("body overwritten") << badBody;
        QTest::newRow("unknown method") << badMethod;
        QTest::newRow("second member corrupt") << gz + badCrc;
    }
    void corrupt()
    {
        QFETCH(QByteArray, file);
        QVERIFY(gUncompress(file).isEmpty());
    }

    void trailingData()
    {
        const QByteArray gz = gCompress("content");
        // Bytes after the last member that are no member: the file is not what it claims.
        QTest::ignoreMessage(QtWarningMsg, "gUncompress: unexpected data after the compressed stream, 5 bytes");
        QVERIFY(gUncompress(gz + "junk!").isEmpty());
        QCOMPARE(gUncompressPeek(gz + "junk!", 4096), QByteArray("content"));
        // A zlib stream is one stream; a second one after it is not inflated.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unexpected data after the compressed stream"));
        QVERIFY(gUncompress(zlibWrapped("one") + zlibWrapped("two")).isEmpty());
    }

    void outputLimit()
    {
        // Highly compressible input must not grow without bound.
        const QByteArray zeros(3 * 0x100000, '\0');
        const QByteArray gz = gCompress(zeros);
        QVERIFY(gz.size() < 8000);
        QTest::ignoreMessage(QtWarningMsg, "gUncompress: inflated data exceeds 2097152 bytes");
        QVERIFY(gUncompress(gz, 2 * 0x100000).isEmpty());
        QCOMPARE(gUncompress(gz, zeros.size()), zeros);
        QCOMPARE(gUncompressPeek(gz, 2 * 0x100000), zeros.left(2 * 0x100000));
    }
};

QUILM_TEST_GUILESS_MAIN(TestGzip)
#include "tst_gzip.moc"
