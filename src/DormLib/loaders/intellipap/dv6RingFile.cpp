#include "DormLib/loaders/intellipap/dv6RingFile.h"

#include "DormLib/common/logger.h"
#include "DormLib/loaders/intellipap/intellipapLoader.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QtEndian>

namespace {

const int kRecordLengthAt = 17;
const int kRecordIndexAt = 18;
const int kLastRecordTimeAt = 51;

quint32 u32At(const QByteArray &bytes, int offset)
{
    if (offset < 0 || offset + 4 > bytes.size())
        return 0;
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

void putU32(QByteArray &bytes, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

QString errorText(const QFile &file)
{
    return QStringLiteral("%1 %2").arg(int(file.error())).arg(file.errorString());
}

} // namespace

QString getNewFileName(const QString &name, const QByteArray &bytes, int offset)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(deviceTimeToUnix(u32At(bytes, offset)));
    const QString fileName = name.left(1) + QLatin1Char('_') + time.date().toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral(".BIN");
    qDebug() << "DV6 getNewFileName returns" << fileName;
    return fileName;
}

QByteArray fileHash(const QString &path, QCryptographicHash::Algorithm algorithm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(algorithm);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

DV6RingBuffer::~DV6RingBuffer()
{
    close();
}

bool DV6RingBuffer::open(const QString &name, const QByteArray &header, const QByteArray &oldest)
{
    m_active = false;
    m_lastRecord.clear();
    if (!m_context.writeHistory)
        return true;
    m_name = name;
    m_header = header.left(kDV6HeaderSize);
    m_recordLength = quint8(m_header.at(kRecordLengthAt));
    m_savedCount = 0;
    const QString base = QDir(m_context.historyPath).absolutePath() + QLatin1Char('/');

    const QStringList files = listHistoryFiles(m_context.historyPath, name, true);
    if (files.isEmpty()) {
        putU32(m_header, kRecordIndexAt, 0);
        putU32(m_header, kLastRecordTimeAt, 0);
        m_lastSavedTime = 0;
        return create(base + getNewFileName(name, oldest, 0));
    }

    m_file.setFileName(base + files.first());
    if (!m_file.open(QIODevice::ReadWrite)) {
        qWarning().noquote() << "DV6RingBuffer::open: could not open" << terminalSafe(m_file.fileName())
                             << "for readwrite, error code" << errorText(m_file);
        return false;
    }
    const qint64 size = m_file.size();
    const QByteArray own = m_file.read(kDV6HeaderSize);
    if (own.size() < kDV6HeaderSize || quint8(own.at(kRecordLengthAt)) != m_recordLength) {
        qWarning().noquote() << "DV6RingBuffer::open: the history file does not match its card file, not written:"
                             << terminalSafe(m_file.fileName());
        m_file.close();
        return false;
    }
    m_header = own;
    m_lastSavedTime = deviceTimeToUnix(u32At(m_header, kLastRecordTimeAt));
    // A record cut short (a write that never finished) is written over.
    const qint64 end = kDV6HeaderSize + (size - kDV6HeaderSize) / m_recordLength * m_recordLength;

    if (size > maxFileSize) {
        const QString next = getNewFileName(name, m_header, kLastRecordTimeAt);
        if (next != files.first()) {
            m_file.close();
            putU32(m_header, kRecordIndexAt, 0);
            return create(base + next);
        }
    }
    m_lastRecord.clear();
    if (end > kDV6HeaderSize && m_file.seek(end - m_recordLength))
        m_lastRecord = m_file.read(m_recordLength);
    if (!m_file.seek(end)) {
        qWarning().noquote() << "DV6RingBuffer::open: could not seek in" << terminalSafe(m_file.fileName())
                             << errorText(m_file);
        m_file.close();
        return false;
    }
    m_active = true;
    return true;
}

bool DV6RingBuffer::create(const QString &fileName)
{
    m_file.setFileName(fileName);
    // Never over an existing history file.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        qWarning().noquote() << "DV6RingBuffer::open: could not create new file" << terminalSafe(fileName)
                             << "for readwrite, error code" << errorText(m_file);
        return false;
    }
    if (m_file.write(m_header) != kDV6HeaderSize) {
        qWarning().noquote() << "DV6RingBuffer::open: could not write header to new file" << terminalSafe(fileName)
                             << "error code" << errorText(m_file);
        m_file.close();
        return false;
    }
    m_active = true;
    return true;
}

bool DV6RingBuffer::save(const QByteArray &record)
{
    if (!m_active)
        return true;
    const quint32 raw = u32At(record, 0);
    // A session record (start, end) kept as the card held it part way through is replaced by the
    // same session read on: one of its start that ends later. A shorter one changes nothing.
    const bool readOn = m_name == QLatin1String("U.BIN") && record.size() >= 8 && m_lastRecord.size() == record.size()
        && u32At(m_lastRecord, 0) == raw && u32At(record, 4) > u32At(m_lastRecord, 4);
    if (readOn && !m_file.seek(m_file.pos() - record.size())) {
        qWarning().noquote() << "DV6RingBuffer::save: could not seek in" << terminalSafe(m_file.fileName())
                             << errorText(m_file);
        close();
        return false;
    }
    if (!readOn && deviceTimeToUnix(raw) <= m_lastSavedTime)
        return true;
    if (m_file.write(record) != record.size()) {
        qWarning().noquote() << "DV6RingBuffer::save: could not save record" << terminalSafe(m_file.fileName())
                             << "for readwrite, error code" << errorText(m_file);
        close();
        return false;
    }
    putU32(m_header, kLastRecordTimeAt, raw);
    m_lastRecord = record;
    ++m_savedCount;
    return true;
}

bool DV6RingBuffer::close()
{
    if (!m_active)
        return true;
    m_active = false;
    const qint64 size = m_file.size();
    putU32(m_header, kRecordIndexAt, quint32((size - kDV6HeaderSize) / m_recordLength));
    if (!m_file.seek(0) || m_file.write(m_header) != kDV6HeaderSize) {
        qWarning().noquote() << "DV6RingBuffer::close: could not write header to file"
                             << terminalSafe(m_file.fileName()) << "error code" << errorText(m_file);
        m_file.close();
        return false;
    }
    m_file.close();
    qDebug() << "DV6 rb(close) wrote" << m_savedCount << "records.";
    return true;
}

DV6RingFile::OpenResult DV6RingFile::open(const QString &name)
{
    close();
    m_name = name;
    m_recordsRead = 0;
    m_historyQueue.clear();
    if (!m_context.readFromHistory) {
        const OpenResult result = openFile(m_context.cardDataPath + QLatin1Char('/') + name, false);
        if (result != Opened)
            return result;
        if (m_records == 0)
            return Opened;
        // The oldest record's time names a first history file.
        const qint64 at = m_file.pos();
        const QByteArray oldest = m_file.read(4);
        m_file.seek(at);
        if (!m_buffer.open(name, m_header, oldest))
            qWarning().noquote() << "DV6RingFile::open: no history is kept of" << terminalSafe(m_file.fileName());
        return Opened;
    }
    for (const QString &file : listHistoryFiles(m_context.historyPath, name, false))
        m_historyQueue.append(m_context.historyPath + QLatin1Char('/') + file);
    qDebug() << "DV6 rf(open) History file names" << m_historyQueue;
    // A ring file that never had a record has no history: the copy of the card file tells.
    if (m_historyQueue.isEmpty())
        return openFile(m_context.cardDataPath + QLatin1Char('/') + name, false);
    OpenResult result = Missing;
    while (!m_historyQueue.isEmpty()) {
        result = openFile(m_historyQueue.takeFirst(), true);
        if (result == Opened)
            break;
        warnRefused();
    }
    return result;
}

void DV6RingFile::warnRefused() const
{
    if (!m_problem.isEmpty())
        qWarning().noquote() << "DV6RingFile::open:" << terminalSafe(m_file.fileName()) << "is skipped:" << m_problem;
}

DV6RingFile::OpenResult DV6RingFile::openFile(const QString &path, bool history)
{
    m_file.close();
    m_file.setFileName(path);
    m_problem.clear();
    m_endsInsideRecord = false;
    if (!m_file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "DV6RingFile::open: could not open" << terminalSafe(path) << "for reading, error code"
                             << errorText(m_file);
        return Missing;
    }
    m_header = m_file.read(kDV6HeaderSize);
    const qint64 size = m_file.size();
    m_recordLength = m_header.size() == kDV6HeaderSize ? quint8(m_header.at(kRecordLengthAt)) : 0;
    if (m_recordLength == 0) {
        m_problem = QStringLiteral("it has no usable header");
        m_file.close();
        return Damaged;
    }
    m_recordIndex = u32At(m_header, kRecordIndexAt);
    m_records = quint32((size - kDV6HeaderSize) / m_recordLength);
    // A card file's oldest slot, a history file's record count: neither lies past the records present.
    if (m_recordIndex > m_records) {
        m_problem = QStringLiteral("its record pointer %1 lies outside its %2 records").arg(m_recordIndex).arg(m_records);
        m_file.close();
        return Damaged;
    }
    m_endsInsideRecord = (size - kDV6HeaderSize) % m_recordLength != 0;
    if (history || m_recordIndex == m_records)
        m_recordIndex = 0;
    m_walked = 0;
    m_recordNumber = int(m_recordIndex);
    m_record.resize(m_recordLength);
    if (!m_file.seek(kDV6HeaderSize + qint64(m_recordIndex) * m_recordLength)) {
        m_problem = QStringLiteral("its oldest record cannot be reached: ") + errorText(m_file);
        m_file.close();
        return Damaged;
    }
    return Opened;
}

const char *DV6RingFile::get()
{
    while (m_file.isOpen() && m_walked >= m_records) {
        m_file.close();
        OpenResult next = Missing;
        while (next != Opened && !m_historyQueue.isEmpty()) {
            next = openFile(m_historyQueue.takeFirst(), true);
            if (next != Opened)
                warnRefused();
        }
    }
    if (!m_file.isOpen())
        return nullptr;
    const quint32 slot = (m_recordIndex + m_walked) % m_records;
    if (slot == 0 && m_walked > 0 && !m_file.seek(kDV6HeaderSize)) {
        qWarning().noquote() << "DV6RingFile::get: unable to seek to first data record in"
                             << terminalSafe(m_file.fileName());
        m_file.close();
        return nullptr;
    }
    m_recordNumber = int(slot) + 1;
    if (m_file.read(m_record.data(), m_recordLength) != m_recordLength) {
        qWarning().noquote() << "DV6RingFile::get: record" << m_recordNumber << "has the wrong length in"
                             << terminalSafe(m_file.fileName());
        m_file.close();
        return nullptr;
    }
    if (!m_buffer.save(m_record))
        qWarning().noquote() << "DV6RingFile::get: the history of" << terminalSafe(m_file.fileName())
                             << "is not written";
    ++m_walked;
    ++m_recordsRead;
    return m_record.constData();
}

void DV6RingFile::close()
{
    m_file.close();
    m_buffer.close();
    m_historyQueue.clear();
}
