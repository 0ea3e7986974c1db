// vREM imports of a data folder with a damaged file followed by the intact folder.

#include "DormLib/loaders/vrem/vremLoader.h"

#include "support/reimportTest.h"
#include "support/testMain.h"
#include "support/vrem/vremFolder.h"

#include <QtTest>

using namespace vremfolder;

namespace {

// 1 March 2024 22:00 UTC and two nights after it, all in one data file.
const qint64 kNight = 1709330400;

// The last night lastSeconds of an hour long by PI.txt, of lastFlow seconds of flow from
// lastFlowFrom on.
Folder threeNights(int lastSeconds = 3600, int lastFlow = 160, int lastFlowFrom = 0)
{
    Folder f;
    QByteArray data;
    for (int n = 0; n < 3; ++n) {
        const qint64 start = kNight + n * 86400;
        f.program << programLine(start * 1000, (start + (n == 2 ? lastSeconds : 3600)) * 1000);
        data += n == 2 ? night(start, lastFlow, 90 + n, true, lastFlowFrom) : night(start, 120 + 20 * n, 90 + n);
    }
    f.data[QStringLiteral("OD123")][QStringLiteral("OD0001.dat")] = data;
    return f;
}

} // namespace

class TestVremReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<VREMLoader>(); }
    QString loaderClass() const override { return QStringLiteral("VREMLoader"); }
    void prepare() override { VREMLoader().registerChannels(); }
    bool writeIntact() const override { return writeFolder(threeNights()); }
    // The last night read while the device still recorded it: its first half hour, a minute of
    // flow.
    bool writePart() const override { return writeFolder(threeNights(1800, 60)); }
    // The last night's start holds a longer recording of another flow.
    bool writeOtherUnderHeldId() const override { return writeFolder(threeNights(5400, 200, 40)); }
    bool writeFolder(const Folder &f) const
    {
        // The data file first: what a damage left in its place goes.
        return ReimportCase::rewrite(dataFile(), f.data.value("OD123").value("OD0001.dat"))
            && write(folder() + QStringLiteral("/VREM_data"), f);
    }
    int importData() const override { return f().import(folder() + QStringLiteral("/VREM_data")); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString dataFile() const { return folder() + QStringLiteral("/VREM_data/OD123/OD0001.dat"); }

private slots:
    // A data file with damage, then the intact folder: every table holds what a clean import
    // holds, and the intact folder once more adds nothing. A night cut off before its end record
    // is named and kept as far as it goes until the intact file replaces it.
    void damagedFileThenIntact_data()
    {
        ReimportCase::addDamageColumns();
        const QByteArray last = shortPacket('O', kNight + 2 * 86400);
        QTest::newRow("cut inside the last night")
            << "cut" << QStringLiteral("hex:") + QString::fromLatin1(last.toHex()) << qint64(1500) << QByteArray() << 3
            << 3 << "has no end record";
        QTest::newRow("a packet's bytes: a flow sample")
            << "bytes" << QString() << qint64(200) << QByteArray("\x11", 1) << 3 << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("%s", kind) << kind << QString() << qint64(0) << QByteArray() << 0 << 0
                                      << "could not be read";
    }

    void damagedFileThenIntact() { damagedThenIntact(dataFile()); }
};

QUILM_TEST_GUILESS_MAIN(TestVremReimport)
#include "tst_vremReimport.moc"
