#include "DormLib/loaders/resmed/resmedFiles.h"

#include "DormLib/common/gzip.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/spo2Readings.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/resmed/resmedSignalLabels.h"
#include "DormLib/loaders/resmed/resmedTimeDelta.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kSixHoursSecs = 21600;
constexpr qint64 kSixHoursMs = kSixHoursSecs * 1000;
constexpr qint64 kHeaderPeekBytes = 4096;
// The header fields read here end with the record duration, at byte 251.
constexpr qsizetype kHeaderFieldsEnd = 252;
// Event times are 32-bit ms offsets from a list's start, so no file can usefully span more.
constexpr qint64 kMaxSpanMs = std::numeric_limits<quint32>::max();

QString fileNameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// The day folder and file name, enough to find the file on the card.
QString shortPath(const QString &path)
{
    return path.section(QLatin1Char('/'), -2);
}

QString suffixOf(const QString &path)
{
    return fileNameOf(path).section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0).toUpper();
}


QString isoUtc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

qint64 recordCount(const ResMedEDFInfo &edf)
{
    return std::max<qint64>(edf.edfHdr.numDataRecords, 0);
}

// Opens and parses one DATALOG file; false, logged with the loader's name, when it cannot be used.
bool openDatalogFile(ResmedLoader &loader, ResMedEDFInfo &edf, const QString &path, const char *loaderName)
{
    QElapsedTimer timer;
    timer.start();
    const bool opened = edf.Open(path);
    loader.timeInEDFOpen += timer.nsecsElapsed();
    if (!opened) {
        qWarning().noquote() << QStringLiteral("%1 failed to open").arg(QLatin1String(loaderName))
                             << terminalSafe(shortPath(path));
        return false;
    }
    timer.restart();
    const bool parsed = edf.Parse();
    loader.timeInEDFInfo += timer.nsecsElapsed();
    if (!parsed) {
        qWarning().noquote() << QStringLiteral("%1 failed to parse").arg(QLatin1String(loaderName))
                             << terminalSafe(shortPath(path));
        return false;
    }
    // A file the device had only begun (its header says -1 or 0 records) holds nothing yet.
    if (recordCount(edf) == 0) {
        qWarning().noquote() << QStringLiteral("%1:").arg(QLatin1String(loaderName)) << terminalSafe(shortPath(path))
                             << "holds no data records - skipping file";
        return false;
    }
    return true;
}

// Checks a parsed signal file against what it holds, makes its start time usable and widens the
// session to its span, which is returned in duration (ms). False (logged) skips the file before
// anything of it reaches the session.
bool prepareSignalFile(ResMedEDFInfo &edf, Session *sess, const QString &path, qint64 &duration)
{
    const qint64 records = recordCount(edf);
    const qint64 recordMs = edf.recordDurationMs;
    if (recordMs < 0 || (records > 0 && (recordMs == 0 || recordMs > kMaxSpanMs / records))) {
        qWarning().noquote() << "ResMed: implausible record duration" << recordMs << "ms in"
                             << terminalSafe(shortPath(path)) << "- skipping file";
        return false;
    }
    for (const EDFSignalInfo &es : edf.edfSignals) {
        // The reader leaves a signal it skipped (with its warning) without samples.
        if (isAnnotationSignal(es) || es.dataArray.isEmpty())
            continue;
        if (es.sampleCount < 0 || es.dataArray.size() != records * es.sampleCount
            || es.dataArray.size() > std::numeric_limits<int>::max()) {
            qWarning().noquote() << "ResMed: signal" << es.label << "in" << terminalSafe(shortPath(path)) << "holds"
                                 << es.dataArray.size() << "samples where its header gives" << records << "x"
                                 << es.sampleCount << "- skipping file";
            return false;
        }
    }
    if (!repairEDFStartDate(edf, sess, path))
        return false;

    duration = records * recordMs;
    if (sess->realFirst() == 0 || sess->realFirst() > edf.startdate)
        sess->set_first(edf.startdate);
    const qint64 end = edf.startdate + duration;
    if (end > sess->realFirst())
        sess->set_last(end);
    return true;
}

// Opens one DATALOG file, for a signal file also checks and places it, hands it to work, and adds
// the whole time to the loader's counter; false when the file could not be used, or (work's
// answer) used only in part. An event file's start is repaired like a signal file's, or its
// events would miss the session they belong to.
template <typename Work>
bool loadDatalogFile(ResmedLoader &loader, Session *sess, const QString &path, const char *loaderName,
                     bool signalFile, std::atomic<qint64> &counter, Work work)
{
    QElapsedTimer total;
    total.start();
    ResMedEDFInfo edf;
    qint64 duration = 0;
    if (!openDatalogFile(loader, edf, path, loaderName)
        || (signalFile ? !prepareSignalFile(edf, sess, path, duration) : !repairEDFStartDate(edf, sess, path)))
        return false;
    const bool whole = work(edf, duration);
    counter += total.nsecsElapsed();
    return whole;
}

// Whether an event file's annotations can all be read. A file without an annotation signal, or
// with annotation blocks that cannot be read whole, would lose the night's events in silence: it
// is named (once, though every session of the day reads it) and noted for the run's summary.
bool annotationsReadWhole(const ResmedLoader &loader, const ResMedEDFInfo &edf, const QString &path)
{
    QString why;
    if (std::none_of(edf.edfSignals.cbegin(), edf.edfSignals.cend(), isAnnotationSignal)) {
        why = QStringLiteral("it holds no annotation signal");
    } else if (edf.damagedAnnotationRecords > 0) {
        why = QStringLiteral("its annotations cannot be read whole (%1 of its %2 records, the first record %3)")
                  .arg(edf.damagedAnnotationRecords)
                  .arg(edf.edfHdr.numDataRecords)
                  .arg(edf.firstDamagedAnnotationRecord + 1);
    }
    if (why.isEmpty())
        return true;
    if (loader.noteSkippedFile(path, why))
        qWarning().noquote() << "ResMed:" << terminalSafe(path) << "is damaged, its events are incomplete:" << why;
    return false;
}

// Converts a signal in L/s (or L) to the per-minute (or mL) units the channels use.
void scaleSignal(EDFSignalInfo &es, float factor, const QString &dimension)
{
    es.gain *= factor;
    es.physicalMinimum *= factor;
    es.physicalMaximum *= factor;
    es.physicalDimension = dimension;
}

void loadWaveform(ResmedLoader &loader, Session *sess, const ResMedEDFInfo &edf, const EDFSignalInfo &es,
                  ChannelID code, qint64 duration)
{
    const qint64 n = es.dataArray.size();
    const double rate = double(duration) / double(n);
    EventList *el = sess->AddEventList(code, EventListType::Waveform, false, es.gain, es.offset, 0.0F, 0.0F,
                                       float(rate));
    el->setDimension(es.physicalDimension);

    QElapsedTimer timer;
    timer.start();
    el->AddWaveform(edf.startdate, es.dataArray.constData(), int(n), duration);
    loader.timeInAddWaveform += timer.nsecsElapsed();

    widenChannelRange(sess, code, std::max(es.physicalMinimum, el->min()), std::min(es.physicalMaximum, el->max()),
                      es);
}

EventList *newEventList(Session *sess, ChannelID code)
{
    return sess->AddEventList(code, EventListType::Event, false, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F);
}

// The time of an annotation in ms since the epoch; false (logged) for an onset no recording can have.
bool annotationTime(const ResMedEDFInfo &edf, const Annotation &a, const QString &path, qint64 &time)
{
    // Well beyond any recording, yet far inside what a qint64 of ms holds.
    constexpr double kMaxOnsetSecs = 1e9;
    if (!std::isfinite(a.onset) || std::fabs(a.onset) > kMaxOnsetSecs) {
        qWarning().noquote() << "ResMed: annotation" << a.text << "at an impossible onset in"
                             << terminalSafe(shortPath(path)) << "- ignored";
        return false;
    }
    time = edf.startdate + qint64(a.onset * 1000.0);
    return true;
}

// Whole seconds as the 16-bit value an event stores.
qint16 secondsValue(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    return qint16(std::clamp(std::trunc(seconds), double(std::numeric_limits<qint16>::min()),
                             double(std::numeric_limits<qint16>::max())));
}

bool insideSession(const Session *sess, qint64 t)
{
    return sess->realFirst() <= t && t <= sess->realLast();
}

} // namespace

EDFType lookupEDFType(const QString &text)
{
    const QString ext = suffixOf(text);
    if (ext == QLatin1String("EVE"))
        return EDF_EVE;
    if (ext == QLatin1String("BRP"))
        return EDF_BRP;
    if (ext == QLatin1String("PLD"))
        return EDF_PLD;
    if (ext == QLatin1String("SAD") || ext == QLatin1String("SA2"))
        return EDF_SAD;
    if (ext == QLatin1String("CSL"))
        return EDF_CSL;
    if (ext == QLatin1String("AEV"))
        return EDF_AEV;
    return EDF_UNKNOWN;
}

EDFDuration getEDFDuration(const QString &path)
{
    const EDFType type = lookupEDFType(path);
    if (type == EDF_EVE || type == EDF_CSL) {
        EDFDuration d(0, 0, path);
        d.type = type;
        qDebug().noquote() << "File ext is" << suffixOf(path);
        dumpEDFDuration(d);
        return d;
    }

    const EDFDuration none(0, 0, path);
    const auto unusable = [&](const char *why) {
        qWarning().noquote() << "ResMed: no usable recording span in" << terminalSafe(path) << "-" << why;
        return none;
    };

    QByteArray dateField;
    QByteArray countField;
    QByteArray durationField;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unusable("cannot open it");
    if (path.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive)) {
        QByteArray header = gUncompressPeek(file.read(kHeaderPeekBytes), kHeaderPeekBytes);
        if (header.size() < kHeaderFieldsEnd && file.seek(0))
            header = gUncompress(file.readAll());
        if (header.size() < kHeaderFieldsEnd)
            return unusable("no complete header");
        dateField = header.mid(168, 16);
        countField = header.mid(236, 8);
        durationField = header.mid(244, 8);
    } else {
        if (!file.seek(168))
            return unusable("cannot read its header");
        dateField = file.read(16);
        if (!file.seek(236))
            return unusable("cannot read its header");
        const QByteArray fields = file.read(16);
        countField = fields.left(8);
        durationField = fields.mid(8, 8);
    }

    const QDateTime header = EDFInfo::HeaderStartDateTime(QString::fromLatin1(dateField.trimmed()));
    bool countOk = false;
    bool durationOk = false;
    const qint64 records = countField.trimmed().toLongLong(&countOk);
    const double recordSecs = durationField.trimmed().toDouble(&durationOk);
    const qint64 v = datalogFileStart(path);

    const bool plausible = header.isValid() && header <= QDateTime::currentDateTime() && header.date().year() >= 2005;

    if (!countOk || !durationOk || !std::isfinite(recordSecs))
        return unusable("unreadable record count or duration");

    qint64 start = 0;
    if (plausible) {
        start = header.toSecsSinceEpoch();
        if (v != 0 && std::llabs(start - v) > kSixHoursSecs) {
            qWarning().noquote() << "ResMed: EDF header time disagrees with filename for" << terminalSafe(path)
                                 << "- using filename-derived start time";
            start = v;
        }
    } else if (v == 0) {
        qDebug().noquote() << "Invalid date time and unparseable filename for" << terminalSafe(path);
        qDebug().noquote() << "Time zone(Utc) is" << header.timeZone().abbreviation(QDateTime::currentDateTimeUtc());
        qDebug().noquote() << "Time zone is" << header.timeZone().abbreviation(QDateTime::currentDateTime());
        return none;
    } else {
        qWarning().noquote() << "ResMed: corrupt EDF header time in" << terminalSafe(path)
                             << "- falling back to filename-derived start time";
        start = v;
    }

    const double end = double(start) + double(records) * recordSecs;
    if (end > double(std::numeric_limits<quint32>::max()))
        return unusable("its recorded span runs past any possible date");
    EDFDuration d(quint32(start), end < double(start) ? quint32(start) : quint32(end), path);
    d.type = type;
    return d;
}

bool headerOnlyEdf(const QFileInfo &file)
{
    // The fixed header and at most 256 signal headers of 256 bytes each.
    constexpr qint64 kBlock = 256;
    constexpr qint64 kLargestHeader = kBlock * (1 + 256);
    const qint64 size = file.size();
    const bool gz = file.fileName().endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
    // Only a size a header can have is worth a look: most files are passed by their size alone.
    // A packed header of blanks is far smaller than itself.
    if (size <= 0 || size > kLargestHeader || (!gz && (size < kBlock || size % kBlock != 0)))
        return false;
    QFile f(file.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The fixed header first: a file that promises records is passed at once.
    const QByteArray start = f.read(gz ? kHeaderPeekBytes : kBlock);
    const QByteArray fixed = gz ? gUncompressPeek(start, kBlock) : start;
    if (fixed.size() < kBlock)
        return false;
    bool signalsOk = false;
    bool recordsOk = false;
    const int signalCount = fixed.mid(252, 4).trimmed().toInt(&signalsOk);
    const qint64 records = fixed.mid(236, 8).trimmed().toLongLong(&recordsOk);
    if (!signalsOk || !recordsOk || signalCount < 1 || (records != -1 && records != 0))
        return false;
    // One byte more than any header: a file that inflates to it holds more.
    const qint64 length = gz ? gUncompressPeek(start + f.readAll(), kLargestHeader + 1).size() : size;
    return length == kBlock * (1 + signalCount);
}

namespace {

// The device's clock at the start a DATALOG file's name gives; -1 when it gives none.
qint64 datalogNameClock(const QString &pathOrName)
{
    const QString stamp = fileNameOf(pathOrName).section(QLatin1Char('_'), 0, 1);
    return deviceClockMs(QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd")),
                         QTime::fromString(stamp.right(6), QStringLiteral("hhmmss")));
}

} // namespace

quint32 datalogFileStart(const QString &pathOrName)
{
    const qint64 device = datalogNameClock(pathOrName);
    if (device < 0)
        return 0;
    const qint64 secs = EDFInfo::instantOf(device) / 1000;
    // The span record keeps unsigned 32-bit seconds.
    return secs > 0 && secs <= qint64(std::numeric_limits<quint32>::max()) ? quint32(secs) : 0;
}

QDate datalogNightAt(qint64 ms)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(EDFInfo::deviceTimeOf(ms), QTimeZone::utc());
    return t.time().hour() < 12 ? t.date().addDays(-1) : t.date();
}

void addDatalogRecordings(DeviceClock &clock, const QString &datalogFolder)
{
    const auto add = [&clock](const QFileInfoList &files) {
        for (const QFileInfo &file : files) {
            const qint64 start = datalogNameClock(file.fileName());
            if (start < 0
                || (!DeviceClock::nearForwardChange(clock.zone(), QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc()).date())
                    && !clock.runsOnTo(start)))
                continue;
            const EDFDuration d = getEDFDuration(file.absoluteFilePath());
            clock.addRecording(start, start + qint64(d.end - d.start) * 1000);
        }
    };
    const QStringList edf{QStringLiteral("*.edf"), QStringLiteral("*.edf.gz")};
    const QDir dir(datalogFolder);
    add(dir.entryInfoList(edf, QDir::Files | QDir::NoSymLinks));
    for (const QFileInfo &folder : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString name = folder.fileName();
        const QDate date = name.size() == 8 ? QDate::fromString(name, QStringLiteral("yyyyMMdd")) : QDate();
        const bool year = name.size() == 4 && name.toInt() > 0;
        // Night folders in date order: a night the old offset may run on to is known from those before.
        if (year || (date.isValid() && (DeviceClock::nearForwardChange(clock.zone(), date)
                                        || DeviceClock::nearForwardChange(clock.zone(), date.addDays(1))
                                        || clock.runsOnTo(deviceClockMs(date, QTime(12, 0))))))
            add(QDir(folder.absoluteFilePath()).entryInfoList(edf, QDir::Files | QDir::NoSymLinks));
    }
}

bool repairEDFStartDate(ResMedEDFInfo &edf, Session *sess, const QString &path)
{
    qint64 e = datalogFileStart(path);
    if (e <= 0)
        e = sess ? qint64(sess->session()) : 0;

    const QDateTime start = QDateTime::fromMSecsSinceEpoch(edf.startdate, Qt::UTC);
    const bool inRange = start.isValid() && start.date().year() >= 2005 && start.date().year() <= 2099;
    if (inRange && (e == 0 || std::llabs(edf.startdate - e * 1000) <= kSixHoursMs))
        return true;
    if (!inRange && e == 0) {
        qWarning().noquote() << "ResMed: corrupt EDF startdate in" << terminalSafe(shortPath(path))
                             << "and no filename/session fallback; skipping file.";
        return false;
    }

    const qint64 old = edf.startdate;
    edf.startdate = e * 1000;
    const qint64 records = edf.edfHdr.numDataRecords;
    const qint64 recordMs = edf.recordDurationMs;
    if (records > 0 && recordMs > 0 && recordMs <= kMaxSpanMs / records)
        edf.enddate = edf.startdate + records * recordMs;
    else
        edf.enddate = edf.startdate;
    qWarning().noquote() << "ResMed: repaired corrupt EDF startdate in" << terminalSafe(shortPath(path))
                         << "header:" << isoUtc(old) << "-> filename:" << isoUtc(edf.startdate);
    return true;
}

bool ResmedLoader::LoadBRP(Session *sess, const QString &path)
{
    return loadDatalogFile(*this, sess, path, "LoadBRP", true, timeInLoadBRP,
                           [&](ResMedEDFInfo &edf, qint64 duration) {
        for (EDFSignalInfo &es : edf.edfSignals) {
            // Nothing to draw, and no rate to draw it at.
            if (es.dataArray.isEmpty())
                continue;
            ChannelID code = 0;
            if (matchSignal(ch::FlowRate, es.label)) {
                code = ch::FlowRate;
                scaleSignal(es, 60.0F, QStringLiteral("L/M"));
            } else if (matchSignal(ch::MaskPressureHi, es.label)) {
                code = ch::MaskPressureHi;
            } else if (matchSignal(ch::RespEvent, es.label)) {
                code = ch::RespEvent;
            } else if (es.label == QLatin1String("Crc16")) {
                continue;
            } else {
                qDebug().noquote() << QStringLiteral("Unobserved ResMed BRP Signal ") + es.label;
                continue;
            }
            loadWaveform(*this, sess, edf, es, code, duration);
        }
        return true;
    });
}

bool ResmedLoader::LoadPLD(Session *sess, const QString &path)
{
    return loadDatalogFile(*this, sess, path, "LoadPLD", true, timeInLoadPLD,
                           [&](ResMedEDFInfo &edf, qint64 duration) {
        const bool squareSetting = appSettings && appSettings->squareWavePlots();
        int emptyLabels = 0;
        bool haveTi = false;
        bool haveTe = false;
        for (EDFSignalInfo &es : edf.edfSignals) {
            const qint64 n = es.dataArray.size();
            if (n <= 0)
                continue;
            const QString &label = es.label;
            ChannelID code = 0;
            // Set values hold until changed, so they always draw as steps.
            bool square = squareSetting;
            if (matchSignal(ch::Snore, label)) {
                code = ch::Snore;
            } else if (matchSignal(ch::Pressure, label)) {
                code = ch::Pressure;
                square = true;
            } else if (matchSignal(ch::IPAP, label)) {
                code = ch::IPAP;
                square = true;
            } else if (matchSignal(ch::EPAP, label)) {
                code = ch::EPAP;
                square = true;
            } else if (matchSignal(ch::MinuteVent, label)) {
                code = ch::MinuteVent;
            } else if (matchSignal(ch::RespRate, label)) {
                code = ch::RespRate;
            } else if (matchSignal(ch::TidalVolume, label)) {
                code = ch::TidalVolume;
                scaleSignal(es, 1000.0F, QStringLiteral("mL"));
            } else if (matchSignal(ch::Leak, label)) {
                code = ch::Leak;
                scaleSignal(es, 60.0F, QStringLiteral("L/M"));
                square = true;
            } else if (matchSignal(ch::FLG, label)) {
                code = ch::FLG;
            } else if (matchSignal(ch::MaskPressure, label)) {
                code = ch::MaskPressure;
            } else if (matchSignal(ch::IE, label)) {
                continue;
            } else if (matchSignal(ch::Ti, label)) {
                if (haveTi)
                    continue;
                haveTi = true;
                code = ch::Ti;
            } else if (matchSignal(ch::Te, label)) {
                if (haveTe)
                    continue;
                haveTe = true;
                code = ch::Te;
            } else if (matchSignal(ch::TgMV, label)) {
                code = ch::TgMV;
            } else if (label == QLatin1String("Va")) {
                continue;
            } else if (matchSignal(RMVENT_AlvMinVent, label)) {
                code = RMVENT_AlvMinVent;
            } else if (matchSignal(RMVENT_SpontCyc, label)) {
                code = RMVENT_SpontCyc;
            } else if (matchSignal(RMVENT_SpontTrig, label)) {
                code = RMVENT_SpontTrig;
            } else if (label.isEmpty()) {
                // Devices write two unnamed signals; only more than that is worth a note.
                if (++emptyLabels > 2)
                    qDebug().noquote() << QStringLiteral("Unobserved Empty Signal ") + label;
                continue;
            } else if (label == QLatin1String("Crc16")) {
                continue;
            } else {
                qDebug().noquote() << QStringLiteral("Unobserved ResMed PLD Signal ") + label;
                continue;
            }
            toTimeDelta(sess, edf, es, code, n, 0.0F, 0.0F, duration, square);
            if (code == ch::Leak) {
                sess->setPhysMax(ch::Leak, 120.0F);
                sess->setPhysMin(ch::Leak, 0.0F);
            }
        }
        return true;
    });
}

bool ResmedLoader::LoadSAD(Session *sess, const QString &path)
{
    return loadDatalogFile(*this, sess, path, "LoadSAD", true, timeInLoadSAD,
                           [&](ResMedEDFInfo &edf, qint64 duration) {
        for (EDFSignalInfo &es : edf.edfSignals) {
            const qint64 n = es.dataArray.size();
            // A signal of nothing but -1 is an oximeter that was never connected.
            if (n <= 0 || std::all_of(es.dataArray.cbegin(), es.dataArray.cend(), [](qint16 v) { return v == -1; }))
                continue;
            if (matchSignal(ch::Pulse, es.label)) {
                toTimeDelta(sess, edf, es, ch::Pulse, n, 0.0F, 0.0F, duration, false);
                sess->setPhysMax(ch::Pulse, 180.0F);
                sess->setPhysMin(ch::Pulse, 18.0F);
            } else if (matchSignal(ch::SPO2, es.label)) {
                // Readings below 60 % are not real saturations, nor any above 100 %: both end a
                // segment.
                SpO2Readings readings(QStringLiteral("ResmedLoader::LoadSAD"), path);
                for (const qint16 v : std::as_const(es.dataArray)) {
                    if (v != -1)
                        readings.accept(double(v) * es.gain + es.offset);
                }
                es.physicalMinimum = 60.0F;
                es.physicalMaximum = std::min(es.physicalMaximum, 100.0F);
                toTimeDelta(sess, edf, es, ch::SPO2, n, 0.0F, 0.0F, duration, false);
                sess->setPhysMax(ch::SPO2, 100.0F);
                sess->setPhysMin(ch::SPO2, 60.0F);
            } else if (es.label != QLatin1String("Crc16")) {
                qDebug().noquote() << QStringLiteral("Unobserved ResMed SAD Signal ") + es.label;
            }
        }
        return true;
    });
}

bool ResmedLoader::LoadEVE(Session *sess, const QString &path)
{
    return loadDatalogFile(*this, sess, path, "LoadEVE", false, timeInLoadEVE,
                           [&](ResMedEDFInfo &edf, qint64) {
        const bool whole = annotationsReadWhole(*this, edf, path);
        EventList *obstructive = newEventList(sess, ch::Obstructive);
        EventList *hypopnea = newEventList(sess, ch::Hypopnea);
        EventList *apnea = newEventList(sess, ch::Apnea);
        EventList *rera = nullptr;
        EventList *clearAirway = nullptr;

        for (const QList<Annotation> &list : std::as_const(edf.annotations)) {
            for (const Annotation &a : list) {
                if (a.text.isEmpty())
                    continue;
                EventList *el = nullptr;
                if (matchSignal(ch::Obstructive, a.text)) {
                    el = obstructive;
                } else if (matchSignal(ch::Hypopnea, a.text)) {
                    el = hypopnea;
                } else if (matchSignal(ch::Apnea, a.text)) {
                    el = apnea;
                } else if (matchSignal(ch::RERA, a.text)) {
                    if (!rera)
                        rera = newEventList(sess, ch::RERA);
                    el = rera;
                } else if (matchSignal(ch::ClearAirway, a.text)) {
                    if (!clearAirway)
                        clearAirway = newEventList(sess, ch::ClearAirway);
                    el = clearAirway;
                } else {
                    if (a.text != QLatin1String("SpO2 Desaturation") && a.text != QLatin1String("Recording starts"))
                        qDebug().noquote() << QStringLiteral("Unobserved ResMed annotation field: ") + a.text;
                    continue;
                }
                qint64 t = 0;
                if (!annotationTime(edf, a, path, t))
                    continue;
                if (insideSession(sess, t))
                    el->AddEvent(t, secondsValue(a.duration));
            }
        }
        return whole;
    });
}

bool ResmedLoader::LoadCSL(Session *sess, const QString &path)
{
    return loadDatalogFile(*this, sess, path, "LoadCSL", false, timeInLoadCSL,
                           [&](ResMedEDFInfo &edf, qint64) {
        const bool whole = annotationsReadWhole(*this, edf, path);
        EventList *csr = nullptr;
        qint64 openStart = 0;   // 0: no period open
        for (const QList<Annotation> &list : std::as_const(edf.annotations)) {
            for (const Annotation &a : list) {
                if (a.text.isEmpty())
                    continue;
                const bool isStart = a.text == QLatin1String("CSR Start");
                const bool isEnd = a.text == QLatin1String("CSR End");
                if (!isStart && !isEnd) {
                    if (a.text != QLatin1String("Recording starts"))
                        qWarning().noquote() << QStringLiteral("Unobserved ResMed CSL annotation field: ") + a.text;
                    continue;
                }
                qint64 t = 0;
                if (!annotationTime(edf, a, path, t))
                    continue;
                if (isStart) {
                    openStart = t;
                } else if (openStart == 0) {
                    qWarning().noquote() << QStringLiteral("Split csr event flag in ") + path;
                } else {
                    if (insideSession(sess, openStart)) {
                        if (!csr)
                            csr = newEventList(sess, ch::CSR);
                        // The event sits at the end of the period and holds its length.
                        csr->AddEvent(t, secondsValue(double(t - openStart) / 1000.0));
                    }
                    openStart = 0;
                }
            }
        }
        if (openStart != 0)
            qDebug().noquote() << QStringLiteral("Unfinished csr event in ") + path;
        return whole;
    });
}
