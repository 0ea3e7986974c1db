// Zip archives read from memory.
#include "DormLib/loaders/prisma/prismaVentArchive.h"

#include "support/prisma/prismaCard.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QTemporaryDir>
#include <QtTest>

class TestPrismaVentArchive : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

private slots:
    // Names come back in the archive's order, UTF-8 names included; extraction ignores letter case
    // and a missing entry leaves the archive usable.
    void listsAndExtracts()
    {
        const QString path = m_tmp.filePath("1_2024-03-01.zip");
        const QString accented = QStringLiteral("Lüftung/ämter.xml");
        QVERIFY(prismacard::writeZip(path, {{"parameter.xml", "<p/>"},
                                            {"parametersmap.xml", "<m/>"},
                                            {"7.wmedf", QByteArray(3000, 'w')},
                                            {"event_7.xml", "<e/>"},
                                            {accented, "u"},
                                            {"empty.txt", ""}}));
        PrismaVentArchive archive;
        QVERIFY(archive.Open(path));
        QCOMPARE(archive.ListEntries(), (QStringList{"parameter.xml", "parametersmap.xml", "7.wmedf", "event_7.xml",
                                                     accented, "empty.txt"}));
        QVERIFY(archive.ExtractEntry("missing.xml").isEmpty());
        QCOMPARE(archive.ExtractEntry("7.WMEDF"), QByteArray(3000, 'w'));
        QCOMPARE(archive.ExtractEntry(accented), QByteArray("u"));
        QCOMPARE(archive.ExtractEntry("EVENT_7.xml"), QByteArray("<e/>"));
        QVERIFY(archive.ExtractEntry("empty.txt").isEmpty());
    }

    void refusesWhatIsNoArchive_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("too short") << QByteArray("PK\x05\x06") << true;
        QTest::newRow("text") << QByteArray(500, 'x') << true;
    }
    void refusesWhatIsNoArchive()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        const QString path = m_tmp.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (exists)
            QVERIFY(testfiles::writeFile(path, bytes));
        PrismaVentArchive archive;
        QVERIFY(!archive.Open(path));
        QVERIFY(archive.ListEntries().isEmpty());
        QVERIFY(archive.ExtractEntry("a").isEmpty());
    }

    // A damaged entry gives no bytes rather than bytes that are wrong.
    void damagedEntryGivesNothing()
    {
        const QString path = m_tmp.filePath("damaged.zip");
        QByteArray content;
        for (int i = 0; i < 4000; ++i)
            content += QByteArray::number(i * 7919 % 1000);
        QVERIFY(prismacard::writeZip(path, {{"a.wmedf", content}, {"b.xml", "<b/>"}}));
        QByteArray bytes = testfiles::readFile(path);
        const int at = bytes.indexOf("a.wmedf") + 7 + 200;
        bytes[at] = char(bytes[at] ^ 0x55);
        PrismaVentArchive archive;
        QVERIFY(archive.OpenBytes(bytes));
        QVERIFY(archive.ExtractEntry("a.wmedf").isEmpty());
        QCOMPARE(archive.ExtractEntry("b.xml"), QByteArray("<b/>"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrismaVentArchive)
#include "tst_prismaVentArchive.moc"
