#include "DormLib/common/displayStrings.h"
#include "DormLib/common/gzip.h"
#include "DormLib/migration/profileImporter.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/legacyProfileFolder.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QTemporaryDir>
#include <QtTest>

using Flags = QHash<quint32, bool>;
using Records = QList<QPair<quint32, qint8>>;

class TestLegacyMachineFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
    }

    // The enabled flags of a machine folder: the binary file first, else the XML, plain or gzip.
    void readsEnabledFlags_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<Flags>("expected");
        const QByteArray xml = "<Sessions><s id=\"10\" enabled=\"0\"/><s id=\"11\"/><s id=\"12\" enabled=\"no\"/>"
                               "<s enabled=\"0\"/><s id=\"-3\" enabled=\"0\"/><s id=\"99999999999\"/></Sessions>";
        const Flags fromXml = {{10, false}, {11, true}, {12, false}, {0, false}};
        QTest::newRow("records; bit 0 counts") << legacyprofile::sessionsInfo({{1, 2}, {2, 3}, {1, 1}}) << xml << false
                                               << Flags{{1, true}, {2, true}};
        QTest::newRow("no records hides the XML") << legacyprofile::sessionsInfo({}) << xml << false << Flags{};
        QTest::newRow("wrong file type falls back") << legacyprofile::sessionsInfo({{1, 0}}, 4) << xml << false
                                                    << fromXml;
        QTest::newRow("version 1 table skipped") << legacyprofile::sessionsInfo({{5, 0}}, 5, 1) << QByteArray() << false
                                                 << Flags{{5, false}};
        QTest::newRow("records cut short") << legacyprofile::sessionsInfo({{1, 0}, {2, 0}}).chopped(3) << QByteArray()
                                           << false << Flags{{1, false}};
        QTest::newRow("plain XML") << QByteArray() << xml << false << fromXml;
        QTest::newRow("gzip XML") << QByteArray() << xml << true << fromXml;
        QTest::newRow("other root") << QByteArray() << QByteArray("<days><s id=\"1\" enabled=\"0\"/></days>") << false
                                    << Flags{};
        QTest::newRow("not XML") << QByteArray() << QByteArray("<sessions>") << false << Flags{};
        QTest::newRow("nothing") << QByteArray() << QByteArray() << false << Flags{};
    }

    void readsEnabledFlags()
    {
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, xml);
        QFETCH(bool, compressed);
        QFETCH(Flags, expected);
        QTemporaryDir dir;
        if (!info.isEmpty())
            QVERIFY(testfiles::writeFile(dir.path() + QStringLiteral("/Sessions.info"), info));
        if (!xml.isEmpty()) {
            const QString name = compressed ? QStringLiteral("/Summaries.xml.gz") : QStringLiteral("/Summaries.xml");
            QVERIFY(testfiles::writeFile(dir.path() + name, compressed ? gCompress(xml) : xml));
        }
        QCOMPARE(ProfileImporter::readSummariesEnabledMap(dir.path()), expected);
    }

    // Folder names match machines by serial after the last "_", by hex id, by either inside the
    // name, and else go to the only CPAP machine.
    void findsMachineForFolder_data()
    {
        QTest::addColumn<int>("cpaps");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("expected"); // index of the machine, -1 none
        QTest::newRow("serial after underscore") << 2 << QStringLiteral("Any_Brand_S2") << 1;
        QTest::newRow("hex id") << 2 << QStringLiteral("0000000a") << 0;
        QTest::newRow("serial inside") << 2 << QStringLiteral("xS2y") << 1;
        QTest::newRow("hex id inside") << 2 << QStringLiteral("old-0000000b-copy") << 1;
        QTest::newRow("only CPAP") << 1 << QStringLiteral("Unknown_42") << 0;
        QTest::newRow("no match") << 2 << QStringLiteral("Unknown_42") << -1;
    }

    void findsMachineForFolder()
    {
        QFETCH(int, cpaps);
        QFETCH(QString, folder);
        QFETCH(int, expected);
        FilingProfile filing;
        QList<Machine *> machines;
        for (int i = 0; i < 2; ++i) {
            auto *m = new Machine(filing.profile.get(), MachineID(10 + i));
            filing.profile->AddMachine(m);
            m->setInfo(MachineInfo(i < cpaps ? MT_CPAP : MT_OXIMETER, 0, QStringLiteral("L"), QStringLiteral("B"),
                                   QString(), QString(), QStringLiteral("S%1").arg(i + 1), QString()));
            m->m_type = i < cpaps ? MT_CPAP : MT_OXIMETER;
            machines.append(m);
        }
        ProfileImporter importer;
        Machine *found = importer.findMachineForFolder(filing.profile.get(), folder);
        QCOMPARE(found, expected < 0 ? nullptr : machines.at(expected));
    }
};

QUILM_TEST_GUILESS_MAIN(TestLegacyMachineFolders)
#include "tst_legacyMachineFolders.moc"
