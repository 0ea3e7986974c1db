#include "DormLib/import/edfInfo.h"

#include "DormLib/common/gzip.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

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

} // namespace

// Daylight-saving changes later in the run must not move dates read from headers.
QTimeZone EDFInfo::timeZone = QTimeZone(QDateTime::currentDateTime().offsetFromUtc());

EDFInfo::EDFInfo() = default;

EDFInfo::~EDFInfo() = default;

void EDFInfo::UseUtcTimes()
{
    timeZone = QTimeZone::utc();
}

QDateTime EDFInfo::ParseStartDateTime(const QString &field)
{
    const QDate date = QDate::fromString(field.left(8), QStringLiteral("dd.MM.yy"));
    const QTime time = QTime::fromString(field.right(8), QStringLiteral("HH.mm.ss"));
    return QDateTime(date, time, timeZone);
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
        qWarning().noquote() << "EDFInfo::Open() called with file already open" << path;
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
        qDebug().noquote() << "EDFInfo::Open() File too short" << path;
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
        qWarning().noquote() << "EDFInfo::ReadFixedHeader():" << filename << "has an unreadable"
                             << field << "field";
        FreeData();
        return false;
    };
    bool ok = false;
    edfHdr.version = fieldBytes(header, 0, 8).toLongLong(&ok);
    if (!ok)
        return refuse("version");
    edfHdr.patientIdent = QString::fromLatin1(fieldBytes(header, 8, 80));
    edfHdr.recordingIdent = QString::fromLatin1(fieldBytes(header, 88, 80));

    QDateTime start = ParseStartDateTime(QString::fromLatin1(header + 168, 16));
    if (start.date().isValid() && start.date().year() <= 1999)
        start = QDateTime(start.date().addYears(100), start.time(), timeZone);
    edfHdr.startDate = start;

    edfHdr.numHeaderBytes = fieldBytes(header, 184, 8).toLongLong(&ok);
    if (!ok)
        return refuse("header size");
    edfHdr.reserved = QString::fromLatin1(fieldBytes(header, 192, 44));
    edfHdr.numDataRecords = fieldBytes(header, 236, 8).toLongLong(&ok);
    if (!ok)
        edfHdr.numDataRecords = 0;
    edfHdr.recordDuration = fieldBytes(header, 244, 8).toDouble(&ok);
    if (!ok)
        return refuse("record duration");
    edfHdr.numSignals = fieldBytes(header, 252, 4).toInt(&ok);
    if (!ok)
        return refuse("signal count");
    if (edfHdr.numSignals < 1 || edfHdr.numSignals > kMaxSignals) {
        qWarning().noquote() << "EDFInfo::ReadFixedHeader():" << filename << "has"
                             << edfHdr.numSignals << "signals";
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

qint64 EDFInfo::ReadQint64(qint64 width)
{
    return ReadBytes(width).toLongLong();
}

float EDFInfo::ReadFloat(qint64 width)
{
    return ReadBytes(width).toFloat();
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
        qWarning().noquote() << "EDFInfo::Parse() called without valid EDF data" << filename;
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
        qWarning().noquote() << "EDFInfo::Parse() Early end of file" << filename;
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
    for (auto &sig : edfSignals)
        sig.transducerType = ReadBytes(80);
    for (auto &sig : edfSignals)
        sig.physicalDimension = ReadBytes(8);
    for (auto &sig : edfSignals)
        sig.physicalMinimum = ReadFloat(8);
    for (auto &sig : edfSignals)
        sig.physicalMaximum = ReadFloat(8);
    for (auto &sig : edfSignals)
        sig.digitalMinimum = ReadFloat(8);
    for (auto &sig : edfSignals) {
        sig.digitalMaximum = ReadFloat(8);
        sig.gain = (sig.physicalMaximum - sig.physicalMinimum)
                / (sig.digitalMaximum - sig.digitalMinimum);
        sig.offset = 0;
    }
    for (auto &sig : edfSignals)
        sig.prefiltering = ReadBytes(80);
    for (auto &sig : edfSignals)
        sig.sampleCount = ReadQint64(8);
    for (auto &sig : edfSignals)
        sig.reserved = ReadBytes(32);
    if (eof)
        return earlyEnd();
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
        qWarning().noquote() << "EDFInfo::Parse():" << filename << why;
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
        if (!isAnnotationSignal(sig) && sig.digitalMaximum == sig.digitalMinimum)
            return refuse(QStringLiteral("has a zero digital range in signal \"%1\"").arg(sig.label));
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
        qWarning().noquote() << "EDFInfo::Parse():" << filename << "is too short!";
        FreeData();
        return false;
    }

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
        qint16 *samples;   // null for an annotation signal
    };
    QVector<Target> targets;
    targets.reserve(edfSignals.size());
    for (auto &sig : edfSignals) {
        qint16 *samples = nullptr;
        if (!isAnnotationSignal(sig)) {
            sig.dataArray = sampleArray(records * sig.sampleCount);
            samples = sig.dataArray.data();
        }
        targets.append({sig.sampleCount * 2, samples});
    }
    const char *data = hdrPtr;
    for (qint64 r = 0; r < records; ++r) {
        for (Target &t : targets) {
            if (!t.samples) {
                annotations.append(ReadAnnotations(data + pos, t.bytes));
            } else {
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
        qWarning().noquote() << "EDFInfo::Parse():" << filename << "could not be read to its end";
        return false;
    }
    fileData += rest;
    hdrPtr = fileData.constData() + kFixedHeaderSize;
    return true;
}

bool EDFInfo::ReadRecordsFromFile(qint64 records)
{
    const auto failed = [this] {
        qWarning().noquote() << "EDFInfo::Parse():" << filename << "is too short!";
        return false;
    };
#if defined(Q_OS_UNIX) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    for (auto &sig : edfSignals)
        sig.dataArray = sampleArray(records * sig.sampleCount);
    qint64 offset = kFixedHeaderSize + pos;
    // One scattered read per batch of records puts each signal's samples where they belong.
    const int fd = recordFile->handle();
    QVector<iovec> batch;
    batch.reserve(1024);
    QVector<qint16 *> next;
    for (auto &sig : edfSignals)
        next.append(sig.dataArray.data());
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

QList<Annotation> EDFInfo::ReadAnnotations(const char *d, qint64 n)
{
    QList<Annotation> list;
    qint64 i = 0;
    while (i < n && (d[i] == '+' || d[i] == '-')) {
        const bool negative = d[i] == '-';
        qint64 start = ++i;
        while (i < n && d[i] != 0x14 && d[i] != 0x15)
            ++i;
        if (i >= n)
            break;
        bool ok = false;
        double onset = QByteArray(d + start, i - start).toDouble(&ok);
        if (!ok)
            break;
        if (negative)
            onset = -onset;
        double duration = -1.0;
        if (d[i] == 0x15) {
            start = ++i;
            while (i < n && d[i] != 0x14)
                ++i;
            duration = QByteArray(d + start, i - start).toDouble(&ok);
            if (!ok)
                break;
        }
        while (i < n && d[i] == 0x14) {
            if (i + 1 >= n) {
                ++i;
                break;
            }
            if (d[i + 1] == 0x00) {
                ++i;
                break;
            }
            if (d[i + 1] == 0x14) {
                i += 2;
                break;
            }
            const qint64 textStart = i + 1;
            qint64 j = textStart;
            while (j < n && d[j] != 0x14)
                ++j;
            list.append(Annotation(onset, duration, QString::fromUtf8(d + textStart, j - textStart)));
            i = j;
        }
        if (i >= n)
            break;
        while (i < n && d[i] == 0x00)
            ++i;
    }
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
        qDebug().noquote() << "EDFInfo::PeekHeader() no complete header in" << path;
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
