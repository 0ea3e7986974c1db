#include "DormLib/loaders/viatom/viatomFile.h"

#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtEndian>

#include <limits>

QSet<QString> viatomUnexpectedMessages;

namespace {

QString checkText(const QVariant &value)
{
    // A double as QString::arg writes it; whole numbers in decimal; texts as they are.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QStringLiteral("%1").arg(value.toDouble());
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Bytes too: a byte variant would otherwise turn into a character.
    return QString::number(value.toLongLong());
}

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

QString viatomCheckMessage(const QString &operation, int check, const QString &expression, const QVariant &actual,
                           const QVariant &expected)
{
    return QStringLiteral("%1:%2: %3 = %4 != %5")
        .arg(operation)
        .arg(check)
        .arg(expression, checkText(actual), checkText(expected));
}

void viatomCheckValue(SessionID sessionId, const QString &operation, int check, const QString &expression,
                      const QVariant &actual, const QVariant &expected)
{
    const QString message = viatomCheckMessage(operation, check, expression, actual, expected);
    qWarning().noquote() << sessionId << message;
    viatomUnexpectedMessages.insert(message);
}

ViatomFile::ViatomFile(QFile &file) : m_file(file) {}

ViatomFile::~ViatomFile() = default;

void ViatomFile::note(const QString &text)
{
    if (!m_quiet)
        qDebug().noquote() << terminalSafe(m_file.fileName()) << text;
    m_failure = text;
}

void ViatomFile::setStart(const QDateTime &deviceClock)
{
    m_deviceStart = deviceClock.toMSecsSinceEpoch();
    m_timestamp = m_clock ? m_clock->ms(m_deviceStart) : localClockMs(m_deviceStart, QTimeZone::systemTimeZone());
    m_sessionid = SessionID(m_timestamp / 1000);
}

void ViatomFile::checkValue(const QString &operation, int check, const QString &expression, const QVariant &actual,
                            const QVariant &expected) const
{
    if (!m_quiet)
        viatomCheckValue(m_sessionid, operation, check, expression, actual, expected);
}

void ViatomFile::warn(const QString &text) const
{
    if (!m_quiet)
        qWarning().noquote() << terminalSafe(m_file.fileName()) << text;
}

void ViatomFile::checkDamage(const QString &part, const QString &operation, int check, const QString &expression,
                             const QVariant &actual, const QVariant &expected)
{
    // The first is named; a file damaged throughout would otherwise fill the log.
    if (!m_damage.isEmpty())
        return;
    m_damage = QStringLiteral("%1 (%2)").arg(part, viatomCheckMessage(operation, check, expression, actual, expected));
    if (!m_quiet)
        qDebug().noquote() << terminalSafe(m_file.fileName()) << m_damage;
}

QDateTime ViatomFile::FilenameTimestamp(const QString &path)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]{14}"));
    const QRegularExpressionMatch match = digits.match(QFileInfo(path).fileName());
    if (!match.hasMatch())
        return QDateTime();
    // Date and time apart: read as one in local time, a time the zone skips would be lost.
    const QString digitsText = match.captured(0);
    const QDate date = QDate::fromString(digitsText.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(digitsText.mid(8), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, QTimeZone::utc());
}

bool ViatomFile::ParseHeader()
{
    const QByteArray header = m_file.read(40);
    if (header.size() < 40) {
        note(QStringLiteral("too short for a Viatom data file"));
        return false;
    }
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    m_sig = qFromLittleEndian<quint16>(h);
    if (m_sig != 3 && m_sig != 5 && m_sig != 6) {
        note(QStringLiteral("Unrecognized DB version number in Viatom data file %1").arg(m_sig));
        return false;
    }

    const int year = qFromLittleEndian<quint16>(h + 2);
    const int month = h[4], day = h[5], hour = h[6], minute = h[7], second = h[8];
    const QDate date(year, month, day);
    // A day past the month's end (31 April) gives no date either.
    if (year < 2015 || year > 2059 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59
        || second > 59 || !date.isValid()) {
        note(QStringLiteral("invalid timestamp in Viatom data file"));
        return false;
    }
    const QDateTime headerTime(date, QTime(hour, minute, second), QTimeZone::utc());
    const QDateTime nameTime = FilenameTimestamp(m_file.fileName());
    if (!nameTime.isValid()) {
        warn(QStringLiteral("invalid timestamp in Viatom filename"));
        setStart(headerTime);
    } else {
        if (nameTime != headerTime && !m_quiet)
            qDebug().noquote() << "Using filename timestamp" << nameTime.toString(kTimeFormat)
                               << "instead of header timestamp" << headerTime.toString(kTimeFormat);
        setStart(nameTime);
    }

    if (h[12] != 0)
        checkValue(QStringLiteral("ParseHeader"), 647, QStringLiteral("header[12]"), h[12], 0);
    m_duration = qFromLittleEndian<quint16>(h + 13);
    m_summary.asleep_time = qFromLittleEndian<quint16>(h + 15);
    m_summary.drops_3 = h[19];
    m_summary.drops_4 = h[20];
    m_summary.time_below_90 = qFromLittleEndian<quint16>(h + 22);
    m_summary.o2_score = h[25];
    m_summary.steps = qFromLittleEndian<quint32>(h + 26);
    for (int i = 31; i <= 39; ++i) {
        if (h[i] != 0)
            checkValue(QStringLiteral("ParseHeader"), 663 + i - 31, QStringLiteral("header[%1]").arg(i), h[i], 0);
    }

    const int recordSize = m_sig == 6 ? 3 : 5;
    const qint64 realSize = m_file.size();
    const qint64 dataSize = realSize - 40;
    if (dataSize < recordSize) {
        // Nothing to read, and no rate to work out.
        note(QStringLiteral("no data records in Viatom data file"));
        return false;
    }
    m_record_count = qint32(qMin<qint64>(dataSize / recordSize, std::numeric_limits<qint32>::max()));
    m_resolution = (m_duration / m_record_count) * 1000;

    // The size the header gives is the recording's: a file of another size was cut or damaged.
    const qint64 declared = h[9] | (h[10] << 8) | (h[11] << 16);
    if (m_sig == 3 && m_resolution == 2000) {
        // This recorder writes every sample twice and counts them once.
        if (declared != dataSize / 2 + 40)
            m_damage = QStringLiteral("it holds %1 bytes where its header gives %2")
                           .arg(realSize)
                           .arg(2 * (declared - 40) + 40);
    } else if (declared != realSize) {
        m_damage = QStringLiteral("it holds %1 bytes where its header gives %2").arg(realSize).arg(declared);
    }
    if (dataSize % recordSize != 0 && m_damage.isEmpty())
        m_damage = QStringLiteral("it ends inside a record (%1 bytes over whole records)").arg(dataSize % recordSize);
    // A length the records do not fill at the device's rate: the header or the records are damaged.
    // A cut file's records do not fill it either: that is told as its damage.
    const QString misfit = QStringLiteral("its header does not fit its records");
    if (m_sig == 6) {
        if (m_resolution != 1000)
            checkDamage(misfit, QStringLiteral("ParseHeader"), 689, QStringLiteral("m_resolution"), m_resolution, 1000);
    } else if (m_resolution != 2000 && m_resolution != 4000) {
        checkDamage(misfit, QStringLiteral("ParseHeader"), 691, QStringLiteral("m_resolution"), m_resolution,
                    QStringLiteral("2000 or 4000"));
    }
    if (m_duration % m_record_count != 0)
        checkDamage(misfit, QStringLiteral("ParseHeader"), 695, QStringLiteral("m_duration % m_record_count"),
                    m_duration % m_record_count, 0);
    return true;
}

QList<ViatomFile::Record> ViatomFile::ReadData()
{
    const QByteArray data = m_file.readAll();
    const QString op = QStringLiteral("ReadData");
    const int recordSize = m_sig == 6 ? 3 : 5;

    QList<Record> records;
    records.reserve(qMax(1, m_record_count));
    // A flag byte or a mark the format does not have: the record is damaged.
    const auto damagedRecord = [&](int check, const QString &expression, const QVariant &actual,
                                   const QVariant &expected) {
        checkDamage(QStringLiteral("its record %1 is not what the device writes").arg(records.size() + 1), op, check,
                    expression, actual, expected);
    };
    qint64 pos = 0;
    do {
        Record rec;
        rec.spo2 = viatomByte(data, pos);
        rec.hr = viatomByte(data, pos + 1);
        if (m_sig == 6) {
            rec.motion = viatomByte(data, pos + 2);
            rec.oximetry_invalid = rec.spo2 == 0xFF || rec.hr == 0xFF ? 0xFF : 0;
        } else {
            rec.oximetry_invalid = viatomByte(data, pos + 2);
            rec.motion = viatomByte(data, pos + 3);
            rec.vibration = viatomByte(data, pos + 4);
            if (rec.oximetry_invalid != 0 && rec.oximetry_invalid != 0xFF)
                damagedRecord(721, QStringLiteral("rec.oximetry_invalid"), rec.oximetry_invalid,
                              QStringLiteral("0 or 0xFF"));
            if (rec.vibration & 0x0F)
                damagedRecord(727, QStringLiteral("rec.vibration"), rec.vibration,
                              QStringLiteral("flags in bits 4-7 only"));
            if (rec.oximetry_invalid == 0xFF) {
                if (rec.spo2 != 0xFF)
                    damagedRecord(732, QStringLiteral("rec.spo2"), rec.spo2, 255);
                if (rec.hr != 0xFF)
                    damagedRecord(733, QStringLiteral("rec.hr"), rec.hr, 255);
            }
        }
        records.append(rec);
        pos += recordSize;
    } while (records.size() < m_record_count);

    if (m_resolution == 2000) {
        // Some recorders write every sample twice at this rate.
        bool duplicated = records.size() % 2 == 0;
        QList<Record> firsts;
        for (qsizetype i = 0; duplicated && i + 1 < records.size(); i += 2) {
            if (!(records.at(i) == records.at(i + 1)))
                duplicated = false;
            else
                firsts.append(records.at(i));
        }
        if (m_sig == 5) {
            if (duplicated)
                checkValue(op, 764, QStringLiteral("all_are_duplicated"), 1, 0);
        } else {
            // This rate is format 3's, which writes every sample twice: a pair that differs was damaged.
            const QString pairs = QStringLiteral("its records are not the pairs this format writes");
            if (m_sig != 3)
                checkDamage(pairs, op, 767, QStringLiteral("m_sig"), m_sig, 3);
            if (!duplicated)
                checkDamage(pairs, op, 768, QStringLiteral("all_are_duplicated"), 0, 1);
        }
        if (duplicated)
            records = firsts;
    }

    const qsizetype quotient = duration() / records.size();
    if (!m_damage.isEmpty())
        return records;
    const QString header = QStringLiteral("its header does not fit its records");
    if (m_sig == 6 && quotient != 1)
        checkDamage(header, op, 776, QStringLiteral("duration() / records.size()"), quotient, 1);
    else if (m_sig == 5 && quotient != 2 && quotient != 4)
        checkDamage(header, op, 778, QStringLiteral("duration() / records.size()"), quotient, QStringLiteral("2 or 4"));
    else if (m_sig == 3 && quotient != 4)
        checkDamage(header, op, 780, QStringLiteral("duration() / records.size()"), quotient, 4);
    return records;
}
