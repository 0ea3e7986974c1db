#include "DormLib/loaders/viatom/o2RingS.h"

#include <QDebug>
#include <QFile>
#include <QTimeZone>
#include <QtEndian>

namespace {

const int kLeadSize = 10;
const int kTrailerSize = 48;

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

O2RingS::O2RingS(QFile &file) : ViatomFile(file) {}

O2RingS::~O2RingS() = default;

bool O2RingS::ParseHeader()
{
    const qint64 realSize = m_file.size();
    if (realSize < kLeadSize + kTrailerSize || !m_file.seek(realSize - kTrailerSize)) {
        note(QStringLiteral("error locating Viatom trailer"));
        return false;
    }
    const QByteArray trailer = m_file.read(kTrailerSize);
    if (trailer.size() < kTrailerSize) {
        note(QStringLiteral("too short for a Viatom data file"));
        return false;
    }
    const auto *t = reinterpret_cast<const uchar *>(trailer.constData());
    m_sig = 0x0301;
    m_record_count = qFromLittleEndian<quint16>(t + 12);
    const qint64 dataSize = realSize - kLeadSize - kTrailerSize;
    if (m_record_count == 0 || dataSize < 3 * qint64(m_record_count)) {
        note(QStringLiteral("invalid record count in Viatom data file %1").arg(m_record_count));
        return false;
    }

    // The device counts its wall-clock seconds as if they were UTC: its clock as setStart takes it.
    QDateTime trailerTime;
    if (const quint32 seconds = qFromLittleEndian<quint32>(t + 8))
        trailerTime = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    const QDateTime nameTime = FilenameTimestamp(m_file.fileName());
    if (!nameTime.isValid()) {
        if (!trailerTime.isValid()) {
            warn(QStringLiteral("no valid timestamp in Viatom filename or trailer"));
            m_failure = QStringLiteral("no valid timestamp in Viatom filename or trailer");
            return false;
        }
        warn(QStringLiteral("invalid timestamp in Viatom filename, using trailer timestamp"));
        setStart(trailerTime);
    } else {
        if (trailerTime.isValid() && trailerTime != nameTime && !m_quiet)
            qDebug().noquote() << "Using filename timestamp" << nameTime.toString(kTimeFormat)
                               << "instead of trailer timestamp" << trailerTime.toString(kTimeFormat);
        setStart(nameTime);
    }

    // A trailer that does not fit the bytes before it, or gives no time between records: damaged.
    const QString trailerPart = QStringLiteral("its trailer does not fit its records");
    if (3 * qint64(m_record_count) != dataSize)
        checkDamage(trailerPart, QStringLiteral("ParseHeader"), 851, QStringLiteral("(qint64) m_record_count * 3"),
                    3 * qint64(m_record_count), dataSize);
    m_interval = t[16];
    if (m_interval == 0) {
        checkDamage(trailerPart, QStringLiteral("ParseHeader"), 854, QStringLiteral("m_interval"), 0,
                    QStringLiteral("nonzero"));
        m_interval = 1;
    }
    m_duration = m_interval * m_record_count;
    m_resolution = m_interval * 1000;

    m_summary.asleep_time = qFromLittleEndian<quint16>(t + 32);
    m_summary.drops_3 = t[36];
    m_summary.drops_4 = t[37];
    m_summary.time_below_90 = qFromLittleEndian<quint16>(t + 39);
    m_summary.o2_score = t[42];
    m_summary.steps = qFromLittleEndian<quint32>(t + 43);
    return m_file.seek(kLeadSize);
}

QList<ViatomFile::Record> O2RingS::ReadData()
{
    const QByteArray data = m_file.read(3 * qint64(m_record_count));
    QList<Record> records;
    records.reserve(qMax(1, m_record_count));
    qint64 pos = 0;
    do {
        Record rec;
        rec.spo2 = viatomByte(data, pos);
        rec.hr = viatomByte(data, pos + 1);
        const quint8 flags = viatomByte(data, pos + 2);
        rec.oximetry_invalid = rec.spo2 == 0xFF || rec.hr == 0xFF ? 0xFF : 0;
        rec.motion = quint8((flags & 0x3F) * 2);
        rec.vibration = flags & 0xC0;
        records.append(rec);
        pos += 3;
    } while (records.size() < m_record_count);

    const qsizetype quotient = duration() / records.size();
    if (quotient != m_interval)
        checkDamage(QStringLiteral("its trailer does not fit its records"), QStringLiteral("ReadData"), 891,
                    QStringLiteral("duration() / records.size()"), quotient, m_interval);
    return records;
}
