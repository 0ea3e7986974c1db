#include <QtTest>

#include "DormLib/common/crc16.h"
#include "support/testMain.h"

#include <QRandomGenerator>

namespace {

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

} // namespace

class TestCrc16 : public QObject
{
    Q_OBJECT

private slots:
    // Every length around the eight-byte step, unaligned starts and large buffers: the sliced
    // tables must give Qt's checksum on all of them.
    void equalsQtChecksum_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("offset"); // where the checked bytes start in buffer

        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("check string") << QByteArray("123456789") << 0;
        const QByteArray small = randomBytes(64, 7);
        for (int length : {1, 2, 7, 8, 9, 15, 16, 17, 63})
            QTest::addRow("length %d", length) << small.left(length) << 0;
        for (int offset : {1, 3, 5, 7})
            QTest::addRow("offset %d", offset) << small << offset;
        QTest::newRow("all ones") << QByteArray(1000, char(0xff)) << 0;
        QTest::newRow("all zeros") << QByteArray(1001, '\0') << 0;
        QTest::newRow("2 MB random") << randomBytes(2 * 1024 * 1024, 20240101) << 0;
        QTest::newRow("2 MB random, odd start") << randomBytes(2 * 1024 * 1024 + 3, 977) << 3;
    }
    void equalsQtChecksum()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, offset);
        // Not copied, so the bytes really start at the odd address.
        const QByteArray view = QByteArray::fromRawData(buffer.constData() + offset, buffer.size() - offset);
        const quint16 expected = qChecksum(view, Qt::ChecksumIso3309);
        QCOMPARE(crc16Iso3309(view.constData(), view.size()), expected);
        QCOMPARE(crc16Iso3309(view), expected);
    }
};

QUILM_TEST_GUILESS_MAIN(TestCrc16)
#include "tst_crc16.moc"
