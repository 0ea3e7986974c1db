#include "DormLib/loaders/viatom/viatomPOD2File.h"

#include "DormLib/common/logger.h"
#include "DormLib/loaders/viatom/viatomFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

const int kRecordSize = 6;

} // namespace

ViatomPOD2File::ViatomPOD2File(QFile &file) : m_file(file) {}

ViatomPOD2File::~ViatomPOD2File() = default;

QDateTime ViatomPOD2File::FilenameTimestamp(const QString &path)
{
    bool ok = false;
    const qint64 ms = QFileInfo(path).baseName().toLongLong(&ok);
    if (!ok || ms <= 0 || ms / 1000 > qint64(std::numeric_limits<SessionID>::max()))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

bool ViatomPOD2File::ParseHeader()
{
    const QDateTime start = FilenameTimestamp(m_file.fileName());
    if (!start.isValid()) {
        // Without it the recording would be filed at 1970.
        qWarning().noquote() << terminalSafe(m_file.fileName()) << "no start time in the name of the POD 2 file";
        return false;
    }
    m_timestamp = start.toMSecsSinceEpoch();
    m_sessionid = SessionID(m_timestamp / 1000);
    m_record_count = qint32(qMin<qint64>(m_file.size() / kRecordSize, std::numeric_limits<qint32>::max()));
    if (const qint64 over = m_file.size() % kRecordSize)
        m_damage = QStringLiteral("it ends inside a record (%1 bytes over whole records)").arg(over);
    return true;
}

QList<ViatomPOD2File::Record> ViatomPOD2File::ReadData()
{
    const QByteArray data = m_file.readAll();
    QList<Record> records;
    records.reserve(qMax(1, m_record_count));
    qint64 pos = 0;
    do {
        Record rec;
        rec.spo2 = viatomByte(data, pos);
        rec.hr = viatomByte(data, pos + 1);
        rec.unknown1 = viatomByte(data, pos + 2);
        rec.pi = viatomByte(data, pos + 3);
        rec.unknown2 = viatomByte(data, pos + 4);
        rec.battery = viatomByte(data, pos + 5);
        records.append(rec);
        pos += kRecordSize;
    } while (records.size() < m_record_count);
    return records;
}
