#include "DormLib/loaders/sefam/sefamCard.h"

#include "DormLib/import/importedFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTimeZone>

namespace {

const QRegularExpression &hexField()
{
    static const QRegularExpression re(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
    return re;
}

QString quoted(const QString &text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

bool readWhole(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool headerOf(const QByteArray &data, SefamHeader &header)
{
    QByteArray head = data.left(kSefamMaskedBytes);
    unmaskSefamBytes(head);
    return parseSefamHeader(head, header);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void unmaskSefamBytes(QByteArray &bytes)
{
    for (char &c : bytes)
        c = char(quint8(c) ^ 0xBF);
}

bool parseSefamHeader(const QByteArray &b, SefamHeader &header)
{
    if (b.size() < 38 || b[0] != '#' || b[3] != '/' || !isDigit(b[1]) || !isDigit(b[2]))
        return false;
    if (b[24] != '/' || b[37] != '/')
        return false;
    header.serial = QString::fromLatin1(b.mid(4, 20)).trimmed();
    // Read apart from any zone: a time a change of offset skips is still one on the device.
    const QString stamp = QString::fromLatin1(b.mid(25, 12));
    const QDate date = QDate::fromString(QStringLiteral("20") + stamp.left(6), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(stamp.mid(6), QStringLiteral("HHmmss"));
    header.start = date.isValid() && time.isValid() ? QDateTime(date, time, QTimeZone::utc()) : QDateTime();
    if (!header.start.isValid())
        return false;
    header.utcEpoch = 0;
    header.headerLength = 38;
    if (b.size() >= 71 && b[70] == '/' && hexField().match(QString::fromLatin1(b.mid(38, 32))).hasMatch()) {
        bool ok = false;
        const qint64 epoch = QString::fromLatin1(b.mid(38, 16)).toLongLong(&ok, 16);
        if (ok) {
            header.utcEpoch = epoch;
            header.headerLength = 71;
        }
    }
    return true;
}

bool readSefamFileHeader(const QString &path, SefamHeader &header)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return headerOf(file.read(kSefamMaskedBytes), header);
}

bool readSefamChannelIni(const QString &path, SefamChannelMap &channels, QDateTime &start)
{
    if (!QFileInfo(path).isFile())
        return false;
    QSettings ini(path, QSettings::IniFormat);
    auto value = [&ini](const QString &key) { return ini.value(key).toInt(); };
    start = QDateTime(QDate(value(QStringLiteral("Start Record/Year")), value(QStringLiteral("Start Record/Month")),
                            value(QStringLiteral("Start Record/Day"))),
                      QTime(value(QStringLiteral("Start Record/Hour")), value(QStringLiteral("Start Record/Min")),
                            value(QStringLiteral("Start Record/Sec"))),
                      QTimeZone::utc());
    for (int i = 0;; ++i) {
        const QString group = QStringLiteral("Chan%1").arg(i);
        SefamChannelInfo info;
        info.name = ini.value(group + QStringLiteral("/Name")).toString().trimmed();
        if (info.name.isEmpty())
            break;
        info.freq = value(group + QStringLiteral("/Freq"));
        info.bits = value(group + QStringLiteral("/Bit"));
        info.min = value(group + QStringLiteral("/Min"));
        info.max = value(group + QStringLiteral("/Max"));
        // Above 1000 per second a sample would last less than a millisecond: no usable rate.
        if (info.freq < 1 || info.freq > 1000 || (info.bits != 8 && info.bits != 16)) {
            qWarning().noquote() << "Sefam: ignoring channel" << quoted(info.name) << "with freq" << info.freq
                                 << "bits" << info.bits << "in" << quoted(path);
            continue;
        }
        channels.insert(info.name, info);
    }
    return !channels.isEmpty();
}

bool readSefamChannelFile(const QString &path, const SefamChannelInfo &info, QByteArray &samples, int &recordCount,
                          QString &error)
{
    samples.clear();
    recordCount = 0;
    QByteArray data;
    if (!readWhole(path, data)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    return readSefamChannelData(data, path, info, samples, recordCount, error);
}

bool readSefamChannelData(const QByteArray &data, const QString &path, const SefamChannelInfo &info,
                          QByteArray &samples, int &recordCount, QString &error, QString *cut)
{
    samples.clear();
    recordCount = 0;
    SefamHeader header;
    if (!headerOf(data, header)) {
        error = QStringLiteral("bad or missing #03/ header");
        return false;
    }
    const qint64 payload = qint64(data.size()) - header.headerLength;
    if (payload < 0) {
        error = QStringLiteral("file shorter than its header");
        return false;
    }
    if (payload == 0)
        return true;
    const qint64 recordBytes = 10LL * (info.bits / 8) * info.freq;
    if (recordBytes <= 0 || recordBytes > (1 << 24)) {
        error = QStringLiteral("invalid record length");
        return false;
    }
    const qint64 recordSize = recordBytes + 3;
    if (payload % recordSize != 0) {
        error = QStringLiteral("payload %1 is not a multiple of record size %2").arg(payload).arg(recordSize);
        return false;
    }
    const qint64 records = payload / recordSize;
    if (info.bits != 8) {
        recordCount = int(records);
        return true;
    }
    const auto stop = [&](const QString &why) {
        if (cut)
            *cut = why;
        else
            qWarning().noquote() << "Sefam: truncating" << quoted(path) << why;
        return true;
    };
    samples.reserve(int(records * recordBytes));
    quint16 expected = 1;
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData());
    for (qint64 i = 0; i < records; ++i) {
        const quint8 *record = bytes + header.headerLength + i * recordSize;
        quint8 sum = 0;
        for (qint64 k = 0; k < recordBytes; ++k)
            sum = quint8(sum + record[k]);
        if (sum != record[recordBytes])
            return stop(QStringLiteral("at record %1 of %2 (checksum mismatch)").arg(i).arg(records));
        const quint16 seq = quint16((record[recordBytes + 1] << 8) | record[recordBytes + 2]);
        if (seq != expected) {
            const int missing = quint16(seq - expected);
            if (records - i < missing)
                return stop(QStringLiteral("at record %1 of %2 — sequence %3 is not %4 and the gap is implausible")
                                .arg(i)
                                .arg(records)
                                .arg(seq)
                                .arg(expected));
            qWarning().noquote() << "Sefam:" << quoted(path) << "is missing" << missing << "record(s) before record"
                                 << i << "— filled with a gap";
            samples.append(QByteArray(int(missing * recordBytes), char(0xFF)));
            recordCount += missing;
        }
        samples.append(reinterpret_cast<const char *>(record), int(recordBytes));
        recordCount += 1;
        expected = quint16(seq + 1);
    }
    return true;
}

bool readSefamLogFile(const QString &path, QList<SefamLogRecord> &log)
{
    log.clear();
    QByteArray data;
    return readWhole(path, data) && readSefamLogData(data, log);
}

bool readSefamLogData(const QByteArray &data, QList<SefamLogRecord> &log, QString *cut)
{
    log.clear();
    SefamHeader header;
    if (!headerOf(data, header))
        return false;
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData());
    qint64 at = header.headerLength;
    for (; at + 49 <= data.size(); at += 49) {
        const quint8 *r = bytes + at;
        SefamLogRecord record;
        record.time = qint64(quint32(r[0]) | (quint32(r[1]) << 8) | (quint32(r[2]) << 16) | (quint32(r[3]) << 24));
        record.type = r[8];
        record.value = quint16((r[9] << 8) | r[10]);
        record.payload = QByteArray(reinterpret_cast<const char *>(r + 11), 38);
        log.append(record);
    }
    if (cut && at < data.size())
        *cut = QStringLiteral("it ends inside record %1").arg(log.size() + 1);
    return true;
}

bool readSefamFile(const QString &path, QByteArray &data, QString &why)
{
    why = notAReadableFile(QFileInfo(path));
    if (!why.isEmpty())
        return false;
    if (readWhole(path, data))
        return true;
    why = QStringLiteral("it cannot be read");
    return false;
}

void readSefamSessionLog(const QString &folderPath, SefamSessionDir &dir)
{
    const QString path = QDir(folderPath).filePath(dir.name + QStringLiteral(".LOG"));
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return;
    QByteArray data;
    QString why;
    QString cut;
    if (!readSefamFile(path, data, why) || !readSefamLogData(data, dir.log, &cut)) {
        dir.unread.append({path, QStringLiteral("could not be read"),
                           why.isEmpty() ? QStringLiteral("it has no record-file header") : why});
        dir.log.clear();
        return;
    }
    if (cut.isEmpty())
        dir.read.append(ImportedFiles::ofRead(entry, data));
    else
        dir.unread.append({path, QStringLiteral("could not be read whole"), cut});
    for (const SefamLogRecord &record : std::as_const(dir.log)) {
        if (record.type == 2 && decodeSefamSettings(record, dir.settings))
            break;
    }
}

void decodeSefamComfort(quint8 b, int &comfort, int &circuit)
{
    comfort = (b & 0x38) == 0 ? 0 : (b >> 6) + 1;
    circuit = (b & 0x01) ? 15 : 22;
}

bool decodeSefamSettings(const SefamLogRecord &record, SefamSettings &s)
{
    const QByteArray &p = record.payload;
    if (record.type != 2 || p.size() < 6)
        return false;
    auto P = [&p](int k) { return quint8(p[k]); };
    const quint8 vhi = quint8(record.value >> 8);
    const quint8 vlo = quint8(record.value & 0xFF);
    s.rampPressure = P(0) / 10.0F;
    s.rampTime = (P(3) & 0x04) ? P(2) : P(1);
    s.maxPressure = P(4) / 10.0F;
    s.minPressure = P(5) / 10.0F;
    if (p.size() >= 7) {
        if (P(6) == 0 && vhi != 80) {
            s.fixed = true;
            s.pressure = vhi / 10.0F;
        } else if (P(6) != 60 && P(6) != 0) {
            qWarning().noquote() << "Sefam: unrecognised therapy mode" << P(6) << "in a settings record — reporting A-PAP";
        }
    }
    if (p.size() >= 12)
        s.humidity = P(11);
    if (p.size() >= 11)
        decodeSefamComfort(P(10), s.comfort, s.circuit);
    const int leak = vlo & 0x7F;
    if (leak >= 18 && leak <= 60)
        s.maskLeak = leak;
    s.valid = true;
    return true;
}

bool readSefamSessionDir(const QString &path, SefamSessionDir &dir, QString &error)
{
    const QDir folder(path);
    dir.name = QFileInfo(path).fileName();
    const QString iniPath = folder.filePath(dir.name + QStringLiteral(".INI"));
    QDateTime iniStart;
    QByteArray ini;
    QString why;
    if (!readSefamFile(iniPath, ini, why) || !readSefamChannelIni(iniPath, dir.channels, iniStart)) {
        dir.unread.append({iniPath, QStringLiteral("could not be read"),
                           why.isEmpty() ? QStringLiteral("it lists no channel") : why});
        error = QStringLiteral("missing or empty .INI");
        return false;
    }
    dir.read.append(ImportedFiles::ofRead(QFileInfo(iniPath), ini));
    bool headerRead = false;
    for (auto it = dir.channels.cbegin(); it != dir.channels.cend(); ++it) {
        const QString file = folder.filePath(dir.name + QLatin1Char('.') + it.key());
        // Channel names come from the .INI: keep them to plain file names inside the folder.
        const QFileInfo entry(file);
        if (it.key().contains(QLatin1Char('/')) || it.key().contains(QLatin1Char('\\'))
            || (!entry.exists() && !entry.isSymLink()))
            continue;
        QByteArray data;
        QByteArray samples;
        int count = 0;
        QString cut;
        if (!readSefamFile(file, data, why)) {
            dir.unread.append({file, QStringLiteral("could not be read"), why});
            continue;
        }
        if (!headerRead)
            headerRead = headerOf(data, dir.header);
        if (!readSefamChannelData(data, file, it.value(), samples, count, why, &cut)) {
            dir.unread.append({file, QStringLiteral("could not be read"), why});
            continue;
        }
        if (cut.isEmpty())
            dir.read.append(ImportedFiles::ofRead(entry, data));
        else
            dir.unread.append({file, QStringLiteral("could not be read whole"), QStringLiteral("it stops ") + cut});
        if (!samples.isEmpty()) {
            dir.samples.insert(it.key(), samples);
            dir.recordCount = std::max(dir.recordCount, count);
        }
    }
    if (!headerRead) {
        error = QStringLiteral("no readable channel header");
        return false;
    }
    if (dir.samples.isEmpty()) {
        error = QStringLiteral("no populated channels");
        return false;
    }
    readSefamSessionLog(path, dir);
    return true;
}
