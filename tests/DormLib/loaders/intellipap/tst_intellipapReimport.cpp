// IntelliPAP DV5 imports of a card with a damaged file followed by the intact card.

#include "support/intellipap/intellipapCard.h"
#include "support/intellipap/intellipapReimport.h"
#include "support/testMain.h"

#include <QtEndian>
#include <QtTest>

using namespace intellipapcard;

namespace {

const qint64 kIndexRecord = 9;
const qint64 kDataRecord = 26;
const int kMinutes = 40;

QDateTime night(int n)
{
    return QDateTime(QDate(2024, 3, 1 + n), QTime(22, 0));
}

// Three nights in APAP, a row a minute, with ramp and SmartFlex settings; the last night
// lastMinutes long, its pressures from lastPressure on.
DV5Card threeNights(int lastMinutes = kMinutes, int lastPressure = 90)
{
    DV5Card card;
    card.settings = {{"Sn", "IP5001"}, {"Mn", "IntelliPAP AutoAdjust"}, {"Mo", "1"}, {"Pe", "0"},
                     {"Pd", "45"},     {"Dt", "200"},                  {"Sf", "2"}, {"Sm", "1"}};
    for (int n = 0; n < 3; ++n) {
        const int minutes = n == 2 ? lastMinutes : kMinutes;
        card.sessions << qMakePair(night(n), night(n).addSecs(60 * (minutes - 1)));
        for (int i = 0; i < minutes; ++i) {
            DV5Row row;
            row.time = night(n).addSecs(60 * i);
            row.pressure = (n == 2 ? lastPressure : 90) + i % 7;
            row.lower = 40;
            row.upper = 120;
            row.tidal = 480 + n;
            row.rate = 12;
            row.totalLeak = 20 + i % 5;
            row.maxLeak = 30;
            row.obstructive = i == 10 ? 1 : 0;
            card.rows << row;
        }
    }
    return card;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

class TestIntellipapReimport : public IntellipapReimportTest
{
    Q_OBJECT

public:
    TestIntellipapReimport() : IntellipapReimportTest(QStringLiteral("SL")) { }

private:
    QMap<QString, QByteArray> intactFiles() const override { return dv5Files(threeNights()); }
    // The last night read while the device still recorded it: its first 25 minutes.
    bool writePart() const override { return writeFiles(dv5Files(threeNights(25))); }
    // The last night's start holds a longer recording of other pressures.
    bool writeOtherUnderHeldId() const override { return writeFiles(dv5Files(threeNights(kMinutes + 15, 70))); }

private slots:
    // A DV5 card with a damaged file, then the intact card: every table holds what a clean import
    // holds, and the intact card once more adds nothing. A settings, index or data file that
    // cannot be read fails the import and is named.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        QTest::newRow("settings cut: the ramp and SmartFlex lost")
            << "SET1"
            << "cut" << "Pd" << qint64(0) << QByteArray() << 3 << 3 << "";
        wholeFileDamages("SET1", -1, 0);
        QTest::newRow("index cut inside the last night's record")
            << "U"
            << "cut" << QString() << 2 * kIndexRecord + 5 << QByteArray() << 2 << 2 << "it ends inside record 3";
        QTest::newRow("an index record's bytes: the second night ends early")
            << "U"
            << "bytes" << QString() << kIndexRecord + 4 << bigEndian(deviceTime(night(1).addSecs(600))) << 3 << 3
            << "";
        wholeFileDamages("U", -1, 0);
        QTest::newRow("data cut inside the last night")
            << "L"
            << "cut" << QString() << (2 * kMinutes + 20) * kDataRecord + 7 << QByteArray() << 3 << 3
            << "it ends inside record 101";
        QTest::newRow("a data record's bytes: a pressure")
            << "L"
            << "bytes" << QString() << (kMinutes + 5) * kDataRecord + 13 << QByteArray("\x70", 1) << 3 << 3 << "";
        wholeFileDamages("L", -1, 0);
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, name);
        damagedThenIntact(file(name));
    }

    // The intact card, then a copy whose data file is cut inside the last night: the night
    // stored whole stays.
    void damagedCopyAfterIntactCard_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        zoneColumns();
        for (const ZoneRow &zone : zoneRows())
            QTest::addRow("data cut inside the last night, %s", zone.name)
                << "L"
                << "cut" << QString() << (2 * kMinutes + 20) * kDataRecord + 7 << QByteArray() << 0 << 3
                << "it ends inside record 101" << zone.first << zone.second;
    }

    void damagedCopyAfterIntactCard()
    {
        QFETCH(QString, name);
        damagedCopyAfterIntact(file(name));
    }
};

QUILM_TEST_GUILESS_MAIN(TestIntellipapReimport)
#include "tst_intellipapReimport.moc"
