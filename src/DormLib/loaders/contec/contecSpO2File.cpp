#include "DormLib/loaders/contec/contecSpO2File.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/import/importedFiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QtEndian>

namespace {

const int kSpO2DateOffset = 200;    // from H to the year
const int kSpO2SamplesOffset = 228; // from H to the first sample
const int kOldTextOffset = 8;
const int kOldTextChars = 18;

void tellFileProblem(const char *text, const QString &path)
{
    messageBoxWarning(nullptr, txtTitleError,
                      QStringLiteral("<h2>") + QCoreApplication::translate("ContecSpO2File", text)
                          + QStringLiteral("<br/><br/>") + terminalSafe(path).toHtmlEscaped() + QStringLiteral("</h2>"),
                      QMessageBox::Ok, QMessageBox::Ok);
}

// Bytes past the end read as 0.
quint8 byteAt(const QByteArray &data, qint64 pos)
{
    return pos >= 0 && pos < data.size() ? quint8(data[int(pos)]) : 0;
}

qint32 int32At(const QByteArray &data, qint64 pos)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | byteAt(data, pos + i);
    return qint32(v);
}

// A made-up start: today at time on the computer's clock, placed as a device time.
QDateTime todayAt(const QTime &time)
{
    return localClockDateTime(QDate::currentDate(), time, QTimeZone::systemTimeZone());
}

// The start of an older-type file from its "MM/dd/yy HH:mm:ss" text, its fields as UTC; invalid
// when it does not parse.
QDateTime oldTypeFields(const QString &text)
{
    const QString datePart = text.size() > 8 ? text.left(8) : text;
    const QString timePart = text.size() > 8 ? text.right(8) : text;
    QDate date = QDate::fromString(datePart, QStringLiteral("MM/dd/yy"));
    const QTime time = QTime::fromString(timePart, QStringLiteral("HH:mm:ss"));
    if (date.isValid() && date.year() < 2000)
        date = date.addYears(100);
    return date.isValid() && time.isValid() ? QDateTime(date, time, QTimeZone::utc()) : QDateTime();
}

OxiSample sampleOf(quint8 first, quint8 second, quint8 pulse, quint8 spo2)
{
    OxiSample s;
    if (first == 0x7F && second == 0xFF)
        return s;
    s.pulse = pulse;
    s.spo2 = spo2;
    return s;
}

// Reads the bytes of a file of the type into night, its start on the device's clock (deviceStart)
// or made up; quiet, nothing is logged. False when the layout cannot be walked.
bool parseNight(const QByteArray &data, bool spo2Type, ContecMissingDate missingDate, const QString &logPrefix,
                const QString &path, bool quiet, ContecSpO2Night &night)
{
    const qint64 size = data.size();
    const qint64 h = size >= 2 ? qFromLittleEndian<quint16>(data.constData()) : -1;

    night = ContecSpO2Night();
    qint64 pos = 0;
    qint64 end = size;
    int sampleSize = 2;
    if (spo2Type) {
        if (h < 2 || h + kSpO2SamplesOffset > size) {
            if (!quiet)
                qWarning().noquote() << logPrefix + "readContecSpO2File: header of" << terminalSafe(path)
                                     << "lies beyond its end";
            return false;
        }
        if (byteAt(data, h) != 1 && !quiet)
            qWarning().noquote() << logPrefix + "oximeter file" << terminalSafe(path) << "might be odd format";
        const qint64 d = h + kSpO2DateOffset;
        const int year = int32At(data, d), month = int32At(data, d + 4), day = int32At(data, d + 8);
        const QTime time(int32At(data, d + 12), int32At(data, d + 16), int32At(data, d + 20));
        const bool noDate = missingDate == ContecMissingDate::KeepFileTime ? year == 0 : year + month + day == 0;
        if (noDate) {
            night.start = missingDate == ContecMissingDate::KeepFileTime ? todayAt(time) : todayAt(QTime(0, 0));
            night.startGuessed = true;
        } else {
            if (const QDate date(year, month, day); date.isValid() && time.isValid())
                night.deviceStart = QDateTime(date, time, QTimeZone::utc());
        }
        const quint32 count = quint32(int32At(data, h + 224));
        pos = h + kSpO2SamplesOffset;
        if (count == 0) {
            if (!quiet)
                qWarning().noquote() << logPrefix + "readContecSpO2File: no sample count in" << terminalSafe(path);
        } else {
            // Samples are of 2 or 4 bytes. Fewer bytes than the count's are a file cut short: the
            // whole samples it holds are read.
            const qint64 bytes = size - pos;
            sampleSize = bytes > qint64(count) * 2 ? 4 : 2;
            const qint64 samples = qMin<qint64>(count, bytes / sampleSize);
            if (bytes != qint64(count) * sampleSize) {
                if (!quiet)
                    qWarning().noquote() << logPrefix + "readContecSpO2File:" << terminalSafe(path)
                                         << QStringLiteral(
                                                "could not be read whole: it holds %1 bytes of samples where "
                                                "its header gives %2 samples; %3 samples are read")
                                                .arg(bytes)
                                                .arg(count)
                                                .arg(samples);
                if (samples == 0)
                    return false;
                end = pos + samples * sampleSize;
            }
        }
        if (!quiet)
            qDebug().noquote() << logPrefix << count << "samples of" << sampleSize << "bytes each";
    } else {
        if (h < kOldTextOffset + 2 * kOldTextChars || h > size) {
            if (!quiet)
                qWarning().noquote() << logPrefix + "readContecSpO2File: first sample of" << terminalSafe(path)
                                     << "lies outside the header";
            return false;
        }
        QString text;
        for (int i = 0; i < kOldTextChars; ++i) {
            const quint8 c = byteAt(data, kOldTextOffset + 2 * i);
            if (c == 0 && byteAt(data, kOldTextOffset + 2 * i + 1) == 0)
                break;
            text.append(QLatin1Char(char(c)));
        }
        if (text.isEmpty()) {
            night.start = todayAt(QTime(0, 0));
            night.startGuessed = true;
        } else {
            night.deviceStart = oldTypeFields(text);
        }
        pos = h;
        // Two bytes a sample: an odd byte at the end is half a sample of a file cut short.
        if ((size - pos) % 2 != 0) {
            if (!quiet)
                qWarning().noquote() << logPrefix + "readContecSpO2File:" << terminalSafe(path)
                                     << "is cut short inside a sample; the samples before it are read";
            end = size - 1;
        }
    }
    // A date that is not a date is made up, not offered as the device's.
    if (!night.startGuessed && !night.deviceStart.isValid()) {
        if (!quiet)
            qWarning().noquote() << logPrefix + "readContecSpO2File: no valid start time in" << terminalSafe(path);
        night.start = todayAt(QTime(0, 0));
        night.startGuessed = true;
    }

    night.samples.reserve(int(qMin<qint64>((end - pos) / 2 + 1, 1 << 20)));
    do {
        if (spo2Type && sampleSize >= 3)
            pos += 2;
        const quint8 a = byteAt(data, pos), b = byteAt(data, pos + 1);
        pos += 2;
        night.samples.append(spo2Type ? sampleOf(a, b, b, a) : sampleOf(a, b, a, b));
    } while (pos < end);
    return true;
}

} // namespace

bool isContecSpO2Path(const QString &path)
{
    const QString ext = path.section(QLatin1Char('.'), -1).toLower();
    return path.contains(QLatin1Char('.'))
        && (ext == QLatin1String("spo2") || ext == QLatin1String("spo") || ext == QLatin1String("spor"));
}

namespace {

// Adds to clock the recordings of the other Contec files in path's folder; read quietly, those
// that cannot be read left out. Any of them can decide where a recording lies: the old offset of a
// change forward runs on for as long as the device is in use without an hour's rest.
void addNeighbours(const QString &path, ContecMissingDate missingDate, DeviceClock &clock)
{
    const QFileInfo chosen(path);
    const QFileInfoList files = chosen.dir().entryInfoList(QDir::Files);
    for (const QFileInfo &other : files) {
        if (other == chosen || !isContecSpO2Path(other.fileName()))
            continue;
        QFile file(other.filePath());
        ContecSpO2Night night;
        const bool spo2Type = other.suffix().compare(QLatin1String("spo2"), Qt::CaseInsensitive) == 0;
        if (!file.open(QIODevice::ReadOnly)
            || !parseNight(file.readAll(), spo2Type, missingDate, QString(), other.filePath(), true, night)
            || night.startGuessed || !night.deviceStart.isValid())
            continue;
        const qint64 start = night.deviceStart.toMSecsSinceEpoch();
        clock.addRecording(start, start + night.samples.size() * qint64(1000));
    }
}

} // namespace

bool readContecSpO2File(const QString &path, ContecMissingDate missingDate, const QString &logPrefix,
                        ContecSpO2Night &night)
{
    QFile file(path);
    if (!file.exists()) {
        qWarning().noquote() << logPrefix + "Can't find the oximeter file: " + path;
        tellFileProblem(QT_TRANSLATE_NOOP("ContecSpO2File", "Could not find the oximeter file:"), path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << logPrefix + "Can't open the oximeter file: " + path;
        tellFileProblem(QT_TRANSLATE_NOOP("ContecSpO2File", "Could not open the oximeter file:"), path);
        return false;
    }
    const QString ext = path.section(QLatin1Char('.'), -1);
    qDebug().noquote() << logPrefix + "Oximeter file extention is " + ext;
    const bool spo2Type = ext.compare(QLatin1String("spo2"), Qt::CaseInsensitive) == 0;
    if (spo2Type)
        qDebug().noquote() << logPrefix + "Oximeter file looks like an SpO2 type";
    if (!parseNight(file.readAll(), spo2Type, missingDate, logPrefix, path, false, night))
        return false;
    if (night.startGuessed)
        return true;
    // The PC software writes a file of each recording, in one folder, and the wizard reads one:
    // the clock knows its neighbours too.
    DeviceClock clock;
    const qint64 start = night.deviceStart.toMSecsSinceEpoch();
    clock.addRecording(start, start + night.samples.size() * qint64(1000));
    addNeighbours(path, missingDate, clock);
    night.start = SerialOximeter::startOn(clock, start);
    return true;
}

FileFingerprint contecRecordingPart(const QString &path, const ContecSpO2Night &night)
{
    QFile file(path);
    if (!night.deviceStart.isValid() || night.startGuessed || !file.open(QIODevice::ReadOnly))
        return {};
    return ImportedFiles::ofPart(QFileInfo(path).fileName() + QLatin1Char('@')
                                     + night.deviceStart.toString(QStringLiteral("yyyyMMdd_HHmmss")),
                                 file.readAll());
}
