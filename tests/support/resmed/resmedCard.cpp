#include "support/resmed/resmedCard.h"

#include "support/edfWriter.h"
#include "support/testFiles.h"

#include "DormLib/import/edfInfo.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>
#include <QVector>
#include <QtMath>

#include <algorithm>
#include <functional>

namespace resmedcard {

namespace {

const int kMaskSlots = 10;     // mask pairs per STR record, as an AirSense 10 writes

QDateTime inEdfZone(const QDateTime &t)
{
    return t.toTimeZone(EDFInfo::timeZone);
}

// Physical and digital range of a signal; the offset is 0, so gain = physical / digital.
struct Scale
{
    QByteArray dimension;
    double physicalMaximum;
    int digitalMaximum;
    double gain() const { return physicalMaximum / digitalMaximum; }
};

Scale strScale(const QByteArray &label)
{
    auto starts = [&](const char *p) { return label.startsWith(p); };
    if (starts("MaskOn") || starts("MaskOff") || starts("Mask On") || starts("Mask Off")
        || label == "Duration" || label == "OnDuration" || label == "Mask Dur" || label == "CSR")
        return {"min.", 1440, 1440};
    if (starts("Leak"))
        return {"L/s", 2, 100};
    if (starts("RespRate"))
        return {"bpm", 50, 250};
    if (starts("TidVol"))
        return {"L", 4, 200};
    if (starts("MinVent"))
        return {"L/min", 30, 240};
    if (label == "AHI" || label == "HI" || label == "AI" || label == "OAI" || label == "CAI"
        || label == "UAI" || label == "RIN")
        return {"", 240, 2400};
    if (label == "S.Temp")
        return {"\xC2\xB0""C", 30, 300};
    if (label.contains("Press") || label.contains("EPAP") || label.contains("IPAP")
        || label.endsWith("PS") || label == "S.EPR.Level" || label == "EPR Level")
        return {"cmH2O", 40, 2000};
    if (label == "S.RampTime")
        return {"min.", 45, 45};
    if (label == "Date")
        return {"", 24836, 24836};
    return {"", 16, 16};
}

qint16 digital(double value, const Scale &scale)
{
    return qint16(qRound(value / scale.gain()));
}

edfwriter::Signal signal(const QByteArray &label, const QByteArray &dimension, double physicalMinimum,
                         double physicalMaximum, int digitalMinimum, int digitalMaximum,
                         int samplesPerRecord, QVector<qint16> samples)
{
    edfwriter::Signal s = edfwriter::dataSignal(label, samplesPerRecord, samples, dimension);
    s.physicalMinimum = QByteArray::number(physicalMinimum, 'f', 2);
    s.physicalMaximum = QByteArray::number(physicalMaximum, 'f', 2);
    s.digitalMinimum = QByteArray::number(digitalMinimum);
    s.digitalMaximum = QByteArray::number(digitalMaximum);
    return s;
}

edfwriter::Signal crcSignal(int records)
{
    edfwriter::Signal s = edfwriter::dataSignal("Crc16", 1, QVector<qint16>(records, 0x1d0f));
    s.physicalMinimum = "-32768";
    s.physicalMaximum = "32767";
    return s;
}

edfwriter::File header(const QDateTime &start, const QString &serial)
{
    const QDateTime t = inEdfZone(start);
    edfwriter::File f;
    f.patient = "X X X X 0000 0000";
    f.recording = recordingField(t.date(), serial);
    f.startDate = t.toString(QStringLiteral("dd.MM.yy")).toLatin1();
    f.startTime = t.toString(QStringLiteral("hh.mm.ss")).toLatin1();
    f.reserved = "EDF";
    return f;
}

// A signal file of the night: one-minute records, as BRP, PLD and SAD files have.
edfwriter::File minuteRecords(const Card &card, const Night &night)
{
    edfwriter::File f = header(night.start, card.serial);
    f.recordCount = QByteArray::number(night.minutes);
    f.recordDuration = "60.00";
    return f;
}

// A breath every 4 s (100 samples at 25 Hz), repeated.
QVector<qint16> repeated(int count, int period, const std::function<qint16(int)> &shape)
{
    QVector<qint16> cycle(period);
    for (int i = 0; i < period; ++i)
        cycle[i] = shape(i);
    QVector<qint16> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = cycle[i % period];
    return out;
}

QByteArray onsetText(double seconds)
{
    return "+" + QByteArray::number(seconds, 'g', 12);
}

// EVE and CSL files: EDF+D, record duration 0, one annotation per record after the
// "Recording starts" record.
edfwriter::File annotationFile(const Card &card, const Night &night, const QList<QByteArray> &tals)
{
    QList<QByteArray> records;
    records << edfwriter::timeKeepingTal("+0") + edfwriter::tal("+0", "0", {QStringLiteral("Recording starts")});
    for (const auto &t : tals)
        records << edfwriter::timeKeepingTal("+0") + t;
    int longest = 0;
    for (const auto &r : records)
        longest = std::max(longest, int(r.size()));
    edfwriter::File f = header(night.start, card.serial);
    f.reserved = "EDF+D";
    f.recordDuration = "0";
    f.recordCount = QByteArray::number(records.size());
    edfwriter::Signal a = edfwriter::annotationSignal(std::max(19, (longest + 1) / 2 + 1), records);
    a.physicalMinimum = "0.00";
    a.physicalMaximum = "86400.00";
    f.signalList << a << crcSignal(int(records.size()));
    return f;
}

bool writeEdf(const QString &path, const edfwriter::File &file, bool gzip, QStringList *written)
{
    const QString target = gzip ? path + QStringLiteral(".gz") : path;
    if (!edfwriter::write(target, file, gzip))
        return false;
    // Card folders hold a checksum beside every file; the importer does not read it.
    QString crc = path;
    crc.replace(QStringLiteral(".edf"), QStringLiteral(".crc"));
    if (!testfiles::writeFile(crc, QByteArray("\x12\x34\x56\x78\x9a\xbc\xde\xf0", 8)))
        return false;
    if (written)
        *written << target;
    return true;
}

} // namespace

QDate Night::day() const
{
    // Twelve hours before is another hour of the clock on a day the clocks change.
    const QDateTime local = inEdfZone(start);
    return local.time().hour() < 12 ? local.date().addDays(-1) : local.date();
}

QString Night::stamp() const
{
    return inEdfZone(start).toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

Night &Card::addNight(const QDateTime &start, int minutes)
{
    Night n;
    n.start = start;
    n.minutes = minutes;
    nights << n;
    return nights.last();
}

QMap<QByteArray, double> Card::defaultStrValues()
{
    return {
        {"Mode", 1},
        {"S.RampEnable", 2}, {"S.RampTime", 45},
        {"S.C.StartPress", 4}, {"S.C.Press", 8},
        {"S.EPR.ClinEnable", 1}, {"S.EPR.EPREnable", 1}, {"S.EPR.Level", 2}, {"S.EPR.EPRType", 1},
        {"S.AS.Comfort", 0}, {"S.AS.StartPress", 5}, {"S.AS.MaxPress", 15}, {"S.AS.MinPress", 6},
        {"S.SmartStart", 0}, {"S.PtAccess", 1}, {"S.ABFilter", 0}, {"S.Mask", 2}, {"S.Tube", 0},
        {"S.ClimateControl", 1}, {"S.HumEnable", 1}, {"S.HumLevel", 4}, {"S.TempEnable", 1},
        {"S.Temp", 27},
        {"MaskPress.50", 8.5}, {"MaskPress.95", 11}, {"MaskPress.Max", 12.5},
        {"TgtIPAP.50", 9.5}, {"TgtIPAP.95", 12}, {"TgtIPAP.Max", 13.5},
        {"TgtEPAP.50", 7.5}, {"TgtEPAP.95", 10}, {"TgtEPAP.Max", 11.5},
        {"Leak.50", 0.04}, {"Leak.95", 0.3}, {"Leak.Max", 0.7},
        {"MinVent.50", 6.5}, {"MinVent.95", 9.5}, {"MinVent.Max", 12},
        {"RespRate.50", 15}, {"RespRate.95", 20}, {"RespRate.Max", 24},
        {"TidVol.50", 0.44}, {"TidVol.95", 0.7}, {"TidVol.Max", 1},
        {"AHI", 2.5}, {"HI", 0.5}, {"AI", 2}, {"OAI", 1.2}, {"CAI", 0.8}, {"UAI", 0}, {"CSR", 0},
    };
}

QByteArray recordingField(const QDate &date, const QString &serial)
{
    const QString month = QLocale::c().monthName(date.month(), QLocale::ShortFormat).toUpper();
    return QStringLiteral("Startdate %1-%2-%3 X X X SRN=%4  MID=36  VID=39")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(month)
        .arg(date.year())
        .arg(serial)
        .toLatin1();
}

int brpSamples(const Night &night) { return night.minutes * 1500; }
int pldSamples(const Night &night) { return night.minutes * 30; }
int sadSamples(const Night &night) { return night.minutes * 60; }

QString datalogPath(const QString &root, const Card &card, const Night &night, const QByteArray &kind)
{
    Q_UNUSED(card);
    return root + QStringLiteral("/DATALOG/") + night.day().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('/')
        + night.stamp() + QLatin1Char('_') + QString::fromLatin1(kind) + QStringLiteral(".edf");
}

bool writeIdentification(const QString &root, const Card &card)
{
    if (card.json) {
        QJsonObject product{{QStringLiteral("SerialNumber"), card.serial},
                            {QStringLiteral("ProductCode"), card.productCode},
                            {QStringLiteral("ProductName"), QString(card.productName).replace(QLatin1Char('_'), QLatin1Char(' '))}};
        QJsonObject profiles{{QStringLiteral("Product"), product}};
        QJsonObject generator{{QStringLiteral("IdentificationProfiles"), profiles}};
        QJsonObject top{{QStringLiteral("FlowGenerator"), generator}};
        if (!testfiles::writeFile(root + QStringLiteral("/Identification.json"), QJsonDocument(top).toJson()))
            return false;
    } else {
        QByteArray tgt;
        auto line = [&](const QByteArray &key, const QString &value) {
            tgt += "\r\n#" + key + ' ' + value.toUtf8() + '\n';
        };
        line("IMF", QStringLiteral("0001"));
        line("VIR", QStringLiteral("0065"));
        line("SRN", card.serial);
        line("SID", QStringLiteral("SX567-0401"));
        line("PNA", card.productName);
        line("PCD", card.productCode);
        line("FGT", QStringLiteral("24_M36_V39"));
        if (!testfiles::writeFile(root + QStringLiteral("/Identification.tgt"), tgt))
            return false;
    }
    return testfiles::writeFile(root + QStringLiteral("/Identification.crc"), QByteArray("\xc3\x1f\x85\x47", 4));
}

bool writeStr(const QString &root, const Card &card)
{
    // Nights by their noon-to-noon day.
    QMap<QDate, QList<const Night *>> byDay;
    for (const auto &n : card.nights)
        if (n.inStr)
            byDay[n.day()] << &n;
    QDate first = card.strFirstDay;
    QDate last = first;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        if (!first.isValid() || it.key() < first)
            first = it.key();
        if (!last.isValid() || it.key() > last)
            last = it.key();
    }
    if (!first.isValid())
        return false;
    const int days = int(first.daysTo(last)) + 1 + std::max(0, card.strExtraDays);

    // Every label written, in the order of an AirSense 10 file.
    QList<QByteArray> labels{card.s9Labels ? "Mask On" : "MaskOn", card.s9Labels ? "Mask Off" : "MaskOff",
                             card.s9Labels ? "Mask Events" : "MaskEvents", card.s9Labels ? "Mask Dur" : "Duration"};
    QList<QByteArray> valueLabels = card.strValues.keys();
    for (const auto &n : card.nights)
        for (auto it = n.strValues.cbegin(); it != n.strValues.cend(); ++it)
            if (!valueLabels.contains(it.key()))
                valueLabels << it.key();

    QMap<QByteArray, QVector<qint16>> samples;
    QVector<qint16> date(days), on(days * kMaskSlots, -1), off(days * kMaskSlots, -1);
    QVector<qint16> events(days, -1), duration(days, -1);
    for (const auto &label : valueLabels)
        samples[label] = QVector<qint16>(days, -1);
    for (int k = 0; k < days; ++k) {
        const QDate d = first.addDays(k);
        date[k] = qint16(QDate(1970, 1, 1).daysTo(d));
        const auto nights = byDay.value(d);
        if (nights.isEmpty())
            continue;
        // Minutes after noon on the device's clock, which has no zone: the wall-clock time its
        // file names also give, whatever the zone's offset did in between.
        const QDateTime noon(d, QTime(12, 0), QTimeZone::utc());
        const auto minutesAfterNoon = [&noon](const QDateTime &t) {
            const QDateTime local = inEdfZone(t);
            return noon.secsTo(QDateTime(local.date(), local.time(), QTimeZone::utc())) / 60;
        };
        int total = 0;
        QMap<QByteArray, double> values = card.strValues;
        // A day of more periods than slots lists its first ones; its event count and duration
        // take in all of them.
        for (int j = 0; j < nights.size(); ++j) {
            const Night &n = *nights[j];
            total += n.minutes;
            if (j >= kMaskSlots)
                continue;
            const int minutesOn = int(minutesAfterNoon(n.start));
            on[k * kMaskSlots + j] = qint16(minutesOn);
            off[k * kMaskSlots + j] = qint16(std::min(minutesOn + n.minutes, 1440));
            for (auto it = n.strValues.cbegin(); it != n.strValues.cend(); ++it)
                values[it.key()] = it.value();
        }
        events[k] = qint16(2 * nights.size());
        duration[k] = qint16(total);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            samples[it.key()][k] = digital(it.value(), strScale(it.key()));
    }

    const QDateTime start(first, QTime(12, 0), EDFInfo::timeZone);
    edfwriter::File f = header(start, card.strSerial.isEmpty() ? card.serial : card.strSerial);
    f.recordCount = QByteArray::number(days);
    f.recordDuration = "86400.00";
    auto add = [&](const QByteArray &label, int perRecord, const QVector<qint16> &data) {
        const Scale s = strScale(label);
        f.signalList << signal(label, s.dimension, 0, s.physicalMaximum, 0, s.digitalMaximum, perRecord, data);
    };
    add("Date", 1, date);
    add(labels[0], kMaskSlots, on);
    add(labels[1], kMaskSlots, off);
    add(labels[2], 1, events);
    add(labels[3], 1, duration);
    for (const auto &label : valueLabels)
        add(label, 1, samples.value(label));
    f.signalList << crcSignal(days);

    const QString path = root + QStringLiteral("/STR.edf");
    if (!edfwriter::write(card.strGzip ? path + QStringLiteral(".gz") : path, f, card.strGzip))
        return false;
    return testfiles::writeFile(root + QStringLiteral("/STR.crc"), QByteArray("\x0b\xad\xf0\x0d", 4));
}

bool writeNight(const QString &root, const Card &card, const Night &night, QStringList *paths)
{
    QStringList written;
    const int records = night.minutes;   // one-minute records
    bool ok = true;
    // A signal file as the night has it: whole, or its header alone promising no records.
    const auto signalFile = [&night](edfwriter::File f) {
        if (night.unfilled) {
            f.recordCount = "-1";
            for (edfwriter::Signal &s : f.signalList)
                s.samples.clear();
        }
        return f;
    };

    if (night.brp) {
        edfwriter::File f = minuteRecords(card, night);
        const int n = brpSamples(night);
        // Flow in L/s (gain 0.002) and mask pressure in cmH2O (gain 0.02).
        f.signalList << signal("Flow.40ms", "L/s", -2, 3, -1000, 1500, 1500,
                               repeated(n, 100, [p = night.wavePhase](int i) { return qint16(250 * qSin(2 * M_PI * (i + p) / 100)); }))
                     << signal("Press.40ms", "cmH2O", 0, 40, 0, 2000, 1500,
                               repeated(n, 100, [p = night.wavePhase](int i) { return qint16(400 + 10 * qSin(2 * M_PI * (i + p) / 100)); }))
                     << crcSignal(records);
        ok = ok && writeEdf(datalogPath(root, card, night, "BRP"), signalFile(f), card.datalogGzip, &written);
    }
    if (night.pld) {
        edfwriter::File f = minuteRecords(card, night);
        const int n = pldSamples(night);
        auto steady = [&](qint16 base, int swing) {
            return repeated(n, 30, [=, p = night.wavePhase](int i) { return qint16(base + ((i + p) % 10 < 5 ? 0 : swing)); });
        };
        f.signalList << signal("MaskPress.2s", "cmH2O", 0, 40, 0, 2000, 30, steady(420, 10))
                     << signal("Press.2s", "cmH2O", 0, 30, 0, 1500, 30, steady(400, 20))
                     << signal("EprPress.2s", "cmH2O", 0, 30, 0, 1500, 30, steady(300, 20))
                     << signal("Leak.2s", "L/s", 0, 2, 0, 100, 30, steady(2, 3))
                     << signal("RespRate.2s", "bpm", 0, 50, 0, 250, 30, steady(75, 5))
                     << signal("TidVol.2s", "L", 0, 4, 0, 200, 30, steady(22, 4))
                     << signal("MinVent.2s", "L/min", 0, 30, 0, 240, 30, steady(52, 8))
                     << signal("Snore.2s", "", 0, 5, 0, 250, 30, steady(0, 2))
                     << signal("FlowLim.2s", "", 0, 1, 0, 100, 30, steady(0, 5))
                     << crcSignal(records);
        ok = ok && writeEdf(datalogPath(root, card, night, "PLD"), signalFile(f), card.datalogGzip, &written);
    }
    if (night.sad) {
        edfwriter::File f = minuteRecords(card, night);
        const int n = sadSamples(night);
        const bool oximeter = night.oximeter;
        f.signalList << signal("Pulse.1s", "bpm", 18, 300, 18, 300, 60,
                               repeated(n, 60, [oximeter, p = night.wavePhase](int i) { return qint16(oximeter ? 60 + (i + p) % 10 : -1); }))
                     << signal("SpO2.1s", "%", 0, 100, 0, 100, 60,
                               repeated(n, 60, [oximeter, p = night.wavePhase](int i) { return qint16(oximeter ? 95 + (i + p) % 3 : -1); }))
                     << crcSignal(records);
        ok = ok && writeEdf(datalogPath(root, card, night, "SAD"), signalFile(f), card.datalogGzip, &written);
    }
    if (night.eve) {
        QList<QByteArray> tals;
        for (const auto &e : night.events)
            tals << edfwriter::tal(onsetText(e.onset), QByteArray::number(e.duration, 'g', 12),
                                   {QString::fromUtf8(e.text)});
        ok = ok && writeEdf(datalogPath(root, card, night, "EVE"), annotationFile(card, night, tals),
                            card.datalogGzip, &written);
    }
    if (night.csl) {
        QList<QByteArray> tals;
        for (const auto &p : night.csr) {
            tals << edfwriter::tal(onsetText(p.first), QByteArray(), {QStringLiteral("CSR Start")});
            tals << edfwriter::tal(onsetText(p.second), QByteArray(), {QStringLiteral("CSR End")});
        }
        ok = ok && writeEdf(datalogPath(root, card, night, "CSL"), annotationFile(card, night, tals),
                            card.datalogGzip, &written);
    }
    if (paths)
        *paths = written;
    return ok;
}

bool write(const QString &root, const Card &card)
{
    if (!writeIdentification(root, card) || !writeStr(root, card))
        return false;
    // A card always has its DATALOG folder, even when no night has files.
    if (!QDir().mkpath(root + QStringLiteral("/DATALOG")))
        return false;
    for (const auto &n : card.nights)
        if (n.datalog && !writeNight(root, card, n))
            return false;
    return true;
}

} // namespace resmedcard
