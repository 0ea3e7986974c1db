#include "DormLib/import/machineLoader.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/positionSensor.h"
#include "DormLib/model/sleepStage.h"
#include "DormLib/profiles/profile.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

MachineInfo info(MachineType type, const QString &loader, const QString &serial, const QString &model = QString())
{
    return MachineInfo(type, 0, loader, QStringLiteral("Brand"), model, QString(), serial, QString());
}

class NamedLoader : public MachineLoader
{
public:
    NamedLoader(const QString &name, int version) : MachineLoader(MT_OXIMETER), m_name(name), m_version(version) {}
    const QString &loaderName() const override { return m_name; }
    int loaderVersion() const override { return m_version; }

private:
    QString m_name;
    int m_version;
};

} // namespace

class TestProfileMachines : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FilingProfile> m_filing;

    Profile *profile() const { return m_filing->profile.get(); }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_filing = std::make_unique<FilingProfile>();
        (*profile())[QStringLiteral("DataFolder")] = m_filing->profileFolder();
        QVERIFY(QDir().mkpath(m_filing->profileFolder()));
    }

    void cleanup()
    {
        deleteLoaders();
        m_filing.reset();
    }

    void classByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className");
        QTest::newRow("unknown") << 0 << "Machine";
        QTest::newRow("cpap") << 1 << "CPAP";
        QTest::newRow("oximeter") << 2 << "Oximeter";
        QTest::newRow("sleep stage") << 3 << "SleepStage";
        QTest::newRow("journal") << 4 << "Machine";
        QTest::newRow("position") << 5 << "PositionSensor";
        QTest::newRow("out of range") << 9 << "Machine";
    }

    void classByType()
    {
        QFETCH(int, type);
        QFETCH(QString, className);
        Machine *machine = profile()->CreateMachine(info(MachineType(type), QStringLiteral("L"), QStringLiteral("S")));
        QVERIFY(machine);
        QString made = QStringLiteral("Machine");
        if (dynamic_cast<CPAP *>(machine))
            made = QStringLiteral("CPAP");
        else if (dynamic_cast<Oximeter *>(machine))
            made = QStringLiteral("Oximeter");
        else if (dynamic_cast<SleepStage *>(machine))
            made = QStringLiteral("SleepStage");
        else if (dynamic_cast<PositionSensor *>(machine))
            made = QStringLiteral("PositionSensor");
        QCOMPARE(made, className);
        QCOMPARE(int(machine->type()), type == 9 ? 0 : type);
        QVERIFY(machine->id() != 0);
        QCOMPARE(profile()->GetMachines(), QList<Machine *>{machine});
    }

    void sameDeviceIsOneMachine_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::newRow("with serial") << "P1";
        QTest::newRow("empty serial") << "";
    }

    void sameDeviceIsOneMachine()
    {
        QFETCH(QString, serial);
        Machine *first = profile()->CreateMachine(info(MT_CPAP, QStringLiteral("PRS1"), serial, QStringLiteral("A")));
        Machine *again = profile()->CreateMachine(info(MT_CPAP, QStringLiteral("PRS1"), serial, QStringLiteral("B")));
        QCOMPARE(again, first);
        QCOMPARE(again->m_info.model, QStringLiteral("B"));
        Machine *other = profile()->CreateMachine(info(MT_CPAP, QStringLiteral("ResMed"), serial));
        QVERIFY(other != first);
        QCOMPARE(profile()->GetMachines().size(), 2);
    }

    // A device that reports a new serial under a known id keeps its machine, indexed anew.
    void knownIdTakesNewSerial()
    {
        Machine *machine = profile()->CreateMachine(info(MT_CPAP, QStringLiteral("PRS1"), QStringLiteral("OLD")), 0x1234);
        Machine *found = profile()->CreateMachine(info(MT_CPAP, QStringLiteral("PRS1"), QStringLiteral("NEW")), 0x1234);
        QCOMPARE(found, machine);
        QCOMPARE(found->serial(), QStringLiteral("NEW"));
        const auto &byLoader = profile()->m_machineIndex.value(QStringLiteral("PRS1"));
        QCOMPARE(byLoader.keys(), QStringList{QStringLiteral("NEW")});
        QCOMPARE(profile()->GetMachines().size(), 1);
    }

    void idFromLegacyFolder_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("taken");
        QTest::newRow("oximeter, hexadecimal suffix") << 2 << "CMS50_0000abcd" << true;
        QTest::newRow("oximeter, not hexadecimal") << 2 << "CMS50_0000zzzz" << false;
        QTest::newRow("oximeter, past 32-bit signed") << 2 << "CMS50_80000000" << false;
        QTest::newRow("cpap never looks") << 1 << "CMS50_0000abcd" << false;
        QTest::newRow("other loader's folder") << 2 << "Viatom_0000abcd" << false;
    }

    void idFromLegacyFolder()
    {
        QFETCH(int, type);
        QFETCH(QString, folder);
        QFETCH(bool, taken);
        QVERIFY(QDir().mkpath(m_filing->profileFolder() + folder));
        Machine *machine = profile()->CreateMachine(info(MachineType(type), QStringLiteral("CMS50"), QString()));
        QVERIFY(machine->id() != 0);
        QCOMPARE(machine->id() == 0xabcdU, taken);
    }

    void dataFormatErrorWithoutAnybody_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("loaderVersion");
        QTest::newRow("registered loader") << true << 7;
        QTest::newRow("no such loader") << false << 0;
    }

    void dataFormatErrorWithoutAnybody()
    {
        QFETCH(bool, registered);
        QFETCH(int, loaderVersion);
        if (registered)
            registerLoader(new NamedLoader(QStringLiteral("CMS50"), 7));
        MachineInfo device = info(MT_OXIMETER, QStringLiteral("CMS50"), QStringLiteral("X9"), QStringLiteral("F"));
        device.dataversion = 2;
        Machine *machine = profile()->CreateMachine(device, 5);
        LogCapture log;
        profile()->DataFormatError(machine);
        QVERIFY(profile()->refusedUpgrade());
        QCOMPARE(log.texts(QtCriticalMsg),
                 QStringList{QStringLiteral("Profile::DataFormatError: Machine 'Brand F' (serial X9) requires a "
                                            "database upgrade (data version 2 < loader version %1). Run Quilm "
                                            "interactively to upgrade.")
                                 .arg(loaderVersion)});
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfileMachines)
#include "tst_profileMachines.moc"
