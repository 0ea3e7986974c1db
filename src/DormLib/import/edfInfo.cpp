#include "DormLib/import/edfInfo.h"

#include "DormLib/common/gzip.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <sys/uio.h>
#endif

namespace {

constexpr qint64 kFixedHeaderSize = 256;
constexpr qint64 kSignalHeaderSize = 256;
constexpr int kMaxSignals = 256;
// A gzip header of blanks compresses well; this much compressed data normally covers it.
constexpr qint64 kPeekChunk = 4096;

// A sample array of n values left uninitialised: every value is written by the record
// reader, and zero-filling first costs as much as the copy itself.
QVector<qint16> sampleArray(qint64 n)
{
    auto allocation = QTypedArrayData<qint16>::allocate(n);
    if (!allocation.first)
        return QVector<qint16>(n, 0);
    return QVector<qint16>(QArrayDataPointer<qint16>(allocation.first, allocation.second, n));
}

QByteArray fieldBytes(const char *header, int offset, int width)
{
    return QByteArray(header + offset, width).trimmed();
}

// The start field is "dd.MM.yy" then "HH.mm.ss"; each part is checked on its own, since a
// QDateTime quietly turns an impossible time such as 24.00.00 into midnight.
QDate headerDate(const QString &field)
{
    return QDate::fromString(field.left(8), QStringLiteral("dd.MM.yy"));
}

QTime headerTime(const QString &field)
{
    return QTime::fromString(field.right(8), QStringLiteral("HH.mm.ss"));
}

// A data signal whose digital range is empty has no scale: its samples cannot be read.
bool zeroRange(const EDFSignalInfo &sig)
{
    return !isAnnotationSignal(sig) && sig.digitalMaximum == sig.digitalMinimum;
}

} // namespace

// The zone's offset at each recorded time, not the run's: a file reads alike on any day.
QTimeZone EDFInfo::timeZone = QTimeZone::systemTimeZone();

namespace {
// Set only between runs' tasks, on the thread that runs the import; read by its tasks.
std::shared_ptr<const DeviceClock> s_clock;
} // namespace

qint64 EDFInfo::instantOf(qint64 deviceMs)
{
    if (s_clock && s_clock->zone() == timeZone)
        return s_clock->ms(deviceMs);
    return localClockMs(deviceMs, timeZone);
}

qint64 EDFInfo::deviceTimeOf(qint64 ms)
{
    return (s_clock && s_clock->zone() == timeZone ? *s_clock : DeviceClock(timeZone)).deviceMs(ms);
}

EDFInfo::ClockScope::ClockScope() : m_previous(s_clock) {}

EDFInfo::ClockScope::~ClockScope()
{
    s_clock = m_previous;
}

void EDFInfo::ClockScope::set(const DeviceClock &clock)
{
    s_clock = std::make_shared<const DeviceClock>(clock);
}

EDFInfo::EDFInfo() = default;

EDFInfo::~EDFInfo() = default;

void EDFInfo::UseUtcTimes()
{
    timeZone = QTimeZone::utc();
}

QDateTime EDFInfo::ParseStartDateTime(const QString &field)
{
    const qint64 device = deviceClockMs(headerDate(field), headerTime(field));
    if (device < 0)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(instantOf(device), timeZone.isValid() ? timeZone : QTimeZone::utc());
}

QDateTime EDFInfo::HeaderStartDateTime(const QString &field, const QTimeZone &zone)
{
    QDate date = headerDate(field);
    if (date.isValid() && date.year() <= 1999)
        date = date.addYears(100);
    return localClockDateTime(date, headerTime(field), zone);
}

QDateTime EDFInfo::HeaderStartDateTime(const QString &field)
{
    QDate date = headerDate(field);
    if (date.isValid() && date.year() <= 1999)
        date = date.addYears(100);
    const qint64 device = deviceClockMs(date, headerTime(field));
    if (device < 0)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(instantOf(device), timeZone.isValid() ? timeZone : QTimeZone::utc());
}

void EDFInfo::FreeData()
{
    fileData.clear();
    fileData.squeeze();
    hdrPtr = nullptr;
    recordFile.reset();
    recordFileSize = 0;
}

bool EDFInfo::Open(const QString &path)
{
    if (opened) {
        qWarning().noquote() << "EDFInfo::Open() called with file already open" << terminalSafe(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "EDFInfo::Open() Couldn't open file" << path << "error" << int(file.error())
                 << file.errorString();
        return false;
    }
    const bool gz = path.endsWith(QLatin1String(".gz"));
    recordFile.reset();
    recordFileSize = 0;
    if (gz) {
        fileData = gUncompress(file.readAll());
    } else {
        // Only the headers now; Parse reads the records into the signal arrays directly.
        fileData = file.read(kFixedHeaderSize);
        const qint64 size = file.size();
        const int ns = fileData.size() == kFixedHeaderSize ? fileData.mid(252, 4).trimmed().toInt() : 0;
        const qint64 headerBytes = qint64(ns) * 256;
        if (ns > 0 && headerBytes <= size - kFixedHeaderSize) {
            fileData += file.read(headerBytes);
            if (fileData.size() == kFixedHeaderSize + headerBytes && size > fileData.size()) {
                recordFileSize = size;
                recordFile = std::make_unique<QFile>(path);
                if (!recordFile->open(QIODevice::ReadOnly))
                    recordFile.reset();
            }
        }
        if (!recordFile)
            fileData += file.readAll();
    }
    file.close();

    if (fileData.size() <= kFixedHeaderSize && !recordFile) {
        FreeData();
        qDebug().noquote() << "EDFInfo::Open() File too short" << terminalSafe(path);
        return false;
    }
    filename = path;
    return true;
}

bool EDFInfo::Open(const QByteArray &data)
{
    if (data.size() <= kFixedHeaderSize) {
        FreeData();
        qDebug() << "EDFInfo::Open() buffer too short";
        return false;
    }
    fileData = data;
    filename = QStringLiteral("bytearray");
    return true;
}

bool EDFInfo::ReadFixedHeader(const char *header)
{
    const auto refuse = [this](const char *field) {
        qWarning().noquote() << "EDFInfo::ReadFixedHeader():" << terminalSafe(filename) << "has an unreadable" << field
                             << "field";
        FreeData();
        return false;
    };
    bool ok = false;
    edfHdr.version = fieldBytes(header, 0, 8).toLongLong(&ok);
    if (!ok)
        return refuse("version");
    edfHdr.patientIdent = QString::fromLatin1(fieldBytes(header, 8, 80));
    edfHdr.recordingIdent = QString::fromLatin1(fieldBytes(header, 88, 80));

    const QString startField = QString::fromLatin1(header + 168, 16);
    if (!headerDate(startField).isValid())
        return refuse("start date");
    if (!headerTime(startField).isValid())
        return refuse("start time");
    edfHdr.startDate = HeaderStartDateTime(startField);

    edfHdr.numHeaderBytes = fieldBytes(header, 184, 8).toLongLong(&ok);
    if (!ok)
        return refuse("header size");
    edfHdr.reserved = QString::fromLatin1(fieldBytes(header, 192, 44));
    // A count that is not a number would make every later check measure against nothing.
    edfHdr.numDataRecords = fieldBytes(header, 236, 8).toLongLong(&ok);
    if (!ok)
        return refuse("record count");
    edfHdr.recordDuration = fieldBytes(header, 244, 8).toDouble(&ok);
    if (!ok || !std::isfinite(edfHdr.recordDuration))
        return refuse("record duration");
    edfHdr.numSignals = fieldBytes(header, 252, 4).toInt(&ok);
    if (!ok)
        return refuse("signal count");
    if (edfHdr.numSignals < 1 || edfHdr.numSignals > kMaxSignals) {
        qWarning().noquote() << "EDFInfo::ReadFixedHeader():" << terminalSafe(filename) << "has" << edfHdr.numSignals
                             << "signals";
        FreeData();
        return false;
    }
    return true;
}

QString EDFInfo::ReadBytes(qint64 width)
{
    if (fileData.size() - kFixedHeaderSize < pos + width) {
        eof = true;
        return QString();
    }
    const QByteArray bytes = QByteArray(hdrPtr + pos, width).trimmed();
    pos += width;
    return QString::fromUtf8(bytes);
}

bool EDFInfo::ReadQint64(qint64 width, qint64 &value)
{
    bool ok = false;
    value = ReadBytes(width).toLongLong(&ok);
    return ok;
}

bool EDFInfo::ReadFloat(qint64 width, float &value)
{
    bool ok = false;
    value = ReadBytes(width).toFloat(&ok);
    return ok && std::isfinite(value);
}

qint16 EDFInfo::ReadSample16()
{
    if (fileData.size() - kFixedHeaderSize - pos < 2) {
        eof = true;
        return 0;
    }
    const qint16 value = qFromLittleEndian<qint16>(hdrPtr + pos);
    pos += 2;
    return value;
}

bool EDFInfo::Parse()
{
    if (fileData.isEmpty()) {
        qWarning().noquote() << "EDFInfo::Parse() called without valid EDF data" << terminalSafe(filename);
        return false;
    }
    opened = true;
    fileSize = recordFile ? recordFileSize : fileData.size();
    hdrPtr = fileData.constData() + kFixedHeaderSize;
    dataSize = fileSize - kFixedHeaderSize;
    pos = 0;
    eof = false;

    if (!ReadFixedHeader(fileData.constData()))
        return false;

    const auto earlyEnd = [this] {
        qWarning().noquote() << "EDFInfo::Parse() Early end of file" << terminalSafe(filename);
        FreeData();
        return false;
    };
    const int ns = edfHdr.numSignals;
    edfSignals.clear();
    signalLabels.clear();
    signalIndex.clear();
    edfSignals.resize(ns);
    // The index holds pointers into edfSignals, which is not resized again.
    for (int i = 0; i < ns; ++i) {
        EDFSignalInfo &sig = edfSignals[i];
        sig.label = ReadBytes(16);
        signalLabels.append(sig.label);
        signalIndex[sig.label].append(&sig);
    }
    if (eof)
        return earlyEnd();
    // The first signal-header number that is not one: signal label and field name.
    QString badLabel;
    const char *badField = nullptr;
    const auto check = [&](bool ok, const EDFSignalInfo &sig, const char *field) {
        if (!ok && !badField) {
            badLabel = sig.label;
            badField = field;
        }
    };
    for (auto &sig : edfSignals)
        sig.transducerType = ReadBytes(80);
    for (auto &sig : edfSignals)
        sig.physicalDimension = ReadBytes(8);
    for (auto &sig : edfSignals)
        check(ReadFloat(8, sig.physicalMinimum), sig, "physical minimum");
    for (auto &sig : edfSignals)
        check(ReadFloat(8, sig.physicalMaximum), sig, "physical maximum");
    for (auto &sig : edfSignals)
        check(ReadFloat(8, sig.digitalMinimum), sig, "digital minimum");
    for (auto &sig : edfSignals) {
        check(ReadFloat(8, sig.digitalMaximum), sig, "digital maximum");
        // A signal without a digital range is skipped; it needs no scale.
        sig.gain = zeroRange(sig) ? 0.0F
                                  : (sig.physicalMaximum - sig.physicalMinimum)
                                      / (sig.digitalMaximum - sig.digitalMinimum);
        sig.offset = 0;
    }
    for (auto &sig : edfSignals)
        sig.prefiltering = ReadBytes(80);
    for (auto &sig : edfSignals)
        check(ReadQint64(8, sig.sampleCount), sig, "samples per record");
    for (auto &sig : edfSignals)
        sig.reserved = ReadBytes(32);
    if (eof)
        return earlyEnd();
    if (badField) {
        qWarning().noquote() << "EDFInfo::Parse():" << terminalSafe(filename) << "has an unreadable" << badField
                             << QStringLiteral("field in signal \"%1\"").arg(badLabel);
        FreeData();
        return false;
    }
    if (!SignalHeadersSane()) {
        FreeData();
        return false;
    }
    const bool ok = ParseRecords();
    FreeData();
    return ok;
}

bool EDFInfo::SignalHeadersSane()
{
    const auto refuse = [this](const QString &why) {
        qWarning().noquote() << "EDFInfo::Parse():" << terminalSafe(filename) << why;
        return false;
    };
    // -1 marks a file whose writer never filled in the count: read as no records.
    if (edfHdr.numDataRecords < -1)
        return refuse(QStringLiteral("has a negative record count %1").arg(edfHdr.numDataRecords));

    qint64 recordBytes = 0;
    for (const auto &sig : edfSignals) {
        if (sig.sampleCount < 0)
            return refuse(QStringLiteral("has a negative sample count in signal \"%1\"").arg(sig.label));
        // One record of one signal larger than the whole file cannot be real (a file still being
        // written holds no records yet, so its counts are measured against nothing).
        if (edfHdr.numDataRecords > 0 && sig.sampleCount > dataSize / 2)
            return refuse(QStringLiteral("has an absurd sample count %1 in signal \"%2\"")
                          .arg(sig.sampleCount).arg(sig.label));
        // One placeholder signal must not cost the file's other signals.
        if (zeroRange(sig)) {
            const QString text = QStringLiteral("has a zero digital range in signal \"%1\" - its samples are skipped")
                                     .arg(sig.label);
            if (warnZeroRange)
                qWarning().noquote() << "EDFInfo::Parse():" << terminalSafe(filename) << text;
            else
                qDebug().noquote() << "EDFInfo::Parse():" << terminalSafe(filename) << text;
        }
        recordBytes += sig.sampleCount * 2;
    }
    if (edfHdr.numDataRecords > 0 && recordBytes == 0)
        return refuse(QStringLiteral("has %1 records without samples").arg(edfHdr.numDataRecords));
    return true;
}

bool EDFInfo::ParseRecords()
{
    const qint64 records = edfHdr.numDataRecords;
    if (records <= 0)
        return true;
    qint64 recordBytes = 0;
    for (const auto &sig : edfSignals) {
        if (sig.sampleCount < 0 || sig.sampleCount > dataSize / 2)
            return false;
        recordBytes += sig.sampleCount * 2;
    }
    const qint64 available = dataSize - pos;
    // Divided first, so an absurd record count cannot overflow the product.
    if (records > 0 && recordBytes > 0
        && (records > available / recordBytes || records * recordBytes > available)) {
        qWarning().noquote() << "EDFInfo::Parse():" << terminalSafe(filename) << "is too short!";
        FreeData();
        return false;
    }
    // A whole record or more that the header does not count: a count not brought up to date,
    // or a header that does not describe this data.
    const qint64 extra = available - records * recordBytes;
    if (recordBytes > 0 && extra >= recordBytes)
        qWarning().noquote() << "EDFInfo::Parse():" << terminalSafe(filename)
                             << QStringLiteral(
                                    "holds %1 bytes after the %2 records its header counts; they are not read")
                                    .arg(extra)
                                    .arg(records);

    if (recordFile) {
        bool hasAnnotations = false;
        for (const auto &sig : edfSignals)
            hasAnnotations = hasAnnotations || isAnnotationSignal(sig);
        if (!hasAnnotations)
            return ReadRecordsFromFile(records);
        // Annotations are decoded from memory: fetch the records like a compressed file's.
        if (!ReadRestOfFile())
            return false;
    }

    // Worked out once per signal rather than once per record.
    struct Target
    {
        qint64 bytes;
        qint16 *samples;   // null for an annotation signal and a skipped one
        bool annotation;
    };
    QVector<Target> targets;
    targets.reserve(edfSignals.size());
    for (auto &sig : edfSignals) {
        qint16 *samples = nullptr;
        if (!isAnnotationSignal(sig) && !zeroRange(sig)) {
            sig.dataArray = sampleArray(records * sig.sampleCount);
            samples = sig.dataArray.data();
        }
        targets.append({sig.sampleCount * 2, samples, isAnnotationSignal(sig)});
    }
    const char *data = hdrPtr;
    damagedAnnotationRecords = 0;
    firstDamagedAnnotationRecord = -1;
    for (qint64 r = 0; r < records; ++r) {
        for (Target &t : targets) {
            if (t.annotation) {
                bool whole = true;
                annotations.append(ReadAnnotations(data + pos, t.bytes, &whole));
                if (!whole && damagedAnnotationRecords++ == 0)
                    firstDamagedAnnotationRecord = r;
            } else if (t.samples) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
                std::memcpy(t.samples, data + pos, size_t(t.bytes));
#else
                qFromLittleEndian<qint16>(data + pos, t.bytes / 2, t.samples);
#endif
                t.samples += t.bytes / 2;
            }
            pos += t.bytes;
        }
    }
    return true;
}

bool EDFInfo::ReadRestOfFile()
{
    const qint64 wanted = recordFileSize - fileData.size();
    const QByteArray rest = recordFile->seek(fileData.size()) ? recordFile->read(wanted) : QByteArray();
    recordFile.reset();
    if (rest.size() != wanted) {
        qWarning().noquote() << "EDFInfo::Parse():" << terminalSafe(filename) << "could not be read to its end";
        return false;
    }
    fileData += rest;
    hdrPtr = fileData.constData() + kFixedHeaderSize;
    return true;
}

bool EDFInfo::ReadRecordsFromFile(qint64 records)
{
    const auto failed = [this] {
        qWarning().noquote() << "EDFInfo::Parse():" << terminalSafe(filename) << "is too short!";
        return false;
    };
#if defined(Q_OS_UNIX) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // A skipped signal's samples are read over and over into one scratch record.
    qint64 skippedCount = 0;
    for (auto &sig : edfSignals) {
        if (zeroRange(sig))
            skippedCount = std::max(skippedCount, sig.sampleCount);
        else
            sig.dataArray = sampleArray(records * sig.sampleCount);
    }
    QVector<qint16> scratch(skippedCount);
    qint64 offset = kFixedHeaderSize + pos;
    // One scattered read per batch of records puts each signal's samples where they belong.
    const int fd = recordFile->handle();
    QVector<iovec> batch;
    batch.reserve(1024);
    QVector<qint16 *> next;
    for (auto &sig : edfSignals)
        next.append(zeroRange(sig) ? scratch.data() : sig.dataArray.data());
    qint64 batchBytes = 0;
    const auto flush = [&] {
        qint64 done = 0;
        int first = 0;
        while (done < batchBytes) {
            const ssize_t n = ::preadv(fd, batch.data() + first, int(batch.size() - first), offset + done);
            if (n <= 0)
                return false;
            done += n;
            // Skip the buffers filled completely and continue inside a partly filled one.
            qint64 left = n;
            while (first < batch.size() && left >= qint64(batch[first].iov_len)) {
                left -= qint64(batch[first].iov_len);
                ++first;
            }
            if (left > 0) {
                batch[first].iov_base = static_cast<char *>(batch[first].iov_base) + left;
                batch[first].iov_len -= size_t(left);
            }
        }
        offset += batchBytes;
        batch.clear();
        batchBytes = 0;
        return true;
    };
    for (qint64 r = 0; r < records; ++r) {
        for (int i = 0; i < edfSignals.size(); ++i) {
            const qint64 count = edfSignals[i].sampleCount;
            if (count == 0)
                continue;
            batch.append(iovec{next[i], size_t(count * 2)});
            if (!zeroRange(edfSignals[i]))
                next[i] += count;
            batchBytes += count * 2;
            if (batch.size() == batch.capacity() && !flush())
                return failed();
        }
    }
    if (!batch.isEmpty() && !flush())
        return failed();
#else
    return ReadRestOfFile() && ParseRecords();
#endif
    pos = offset - kFixedHeaderSize;
    recordFile.reset();
    return true;
}

QList<Annotation> EDFInfo::ReadAnnotations(const char *d, qint64 n, bool *whole)
{
    QList<Annotation> list;
    bool intact = true;
    // A number field of a TAL: all of it a finite number.
    const auto number = [&](qint64 from, qint64 to, double &value) {
        bool ok = false;
        value = QByteArray(d + from, to - from).toDouble(&ok);
        return ok && std::isfinite(value);
    };
    qint64 i = 0;
    while (i < n && (d[i] == '+' || d[i] == '-')) {
        const bool negative = d[i] == '-';
        qint64 start = ++i;
        while (i < n && d[i] != 0x14 && d[i] != 0x15)
            ++i;
        double onset = 0.0;
        if (i >= n || !number(start, i, onset)) {
            intact = false;
            break;
        }
        if (negative)
            onset = -onset;
        double duration = -1.0;
        if (d[i] == 0x15) {
            start = ++i;
            while (i < n && d[i] != 0x14)
                ++i;
            if (i >= n || !number(start, i, duration)) {
                intact = false;
                break;
            }
        }
        // The texts, each closed by 0x14; the TAL ends with 0x00.
        bool closed = false;
        while (i < n && d[i] == 0x14) {
            if (i + 1 >= n) {
                ++i;
                break;
            }
            if (d[i + 1] == 0x00) {
                ++i;
                closed = true;
                break;
            }
            if (d[i + 1] == 0x14) {
                // An empty text (the time-keeping TAL's); more texts may follow it.
                ++i;
                continue;
            }
            const qint64 textStart = i + 1;
            qint64 j = textStart;
            bool controls = false;
            while (j < n && d[j] != 0x14) {
                controls = controls || static_cast<unsigned char>(d[j]) < 0x20;
                ++j;
            }
            if (j >= n) {
                i = j;
                break;
            }
            const QString text = QString::fromUtf8(d + textStart, j - textStart);
            // A changed byte turns a text into something no device writes: it is not an event.
            if (controls || text.contains(QChar::ReplacementCharacter))
                intact = false;
            else
                list.append(Annotation(onset, duration, text));
            i = j;
        }
        if (!closed) {
            intact = false;
            break;
        }
        while (i < n && d[i] == 0x00)
            ++i;
    }
    // Anything but padding after the last TAL read is a TAL that could not be read.
    for (; i < n && intact; ++i)
        intact = d[i] == 0x00;
    if (whole)
        *whole = intact;
    return list;
}

EDFSignalInfo *EDFInfo::FindSignal(const QString &label, int index)
{
    if (index < 0)
        return nullptr;
    const auto it = signalIndex.constFind(label);
    if (it == signalIndex.constEnd() || index >= it->size())
        return nullptr;
    return it->at(index);
}

const EDFHeaderInfo *EDFInfo::PeekHeader(const QString &path)
{
    filename = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "EDFInfo::Open() Couldn't open file" << path << "error" << int(file.error())
                 << file.errorString();
        return nullptr;
    }
    opened = true;
    QByteArray header;
    if (path.endsWith(QLatin1String(".gz"))) {
        // Only a prefix is read; more is fetched when it does not yet hold the whole header.
        QByteArray compressed;
        while (!file.atEnd() && header.size() < kFixedHeaderSize) {
            compressed += file.read(kPeekChunk);
            header = gUncompressPeek(compressed, kFixedHeaderSize);
            if (header.isEmpty() && compressed.size() >= kPeekChunk)
                break;  // not inflatable at all
        }
    } else {
        header = file.read(kFixedHeaderSize);
    }
    file.close();
    if (header.size() < kFixedHeaderSize) {
        qDebug().noquote() << "EDFInfo::PeekHeader() no complete header in" << terminalSafe(path);
        return nullptr;
    }
    return ReadFixedHeader(header.constData()) ? &edfHdr : nullptr;
}

int EDFInfo::SignalCount()
{
    return edfHdr.numSignals;
}

qint64 EDFInfo::DataRecordCount()
{
    return edfHdr.numDataRecords;
}

double EDFInfo::RecordDuration()
{
    return edfHdr.recordDuration;
}

QString EDFInfo::PatientIdent()
{
    return edfHdr.patientIdent;
}

bool isAnnotationSignal(const EDFSignalInfo &sig)
{
    return sig.label.contains(QLatin1String("Annotations"));
}
