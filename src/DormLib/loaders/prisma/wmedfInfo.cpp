#include "DormLib/loaders/prisma/wmedfInfo.h"

#include "DormLib/common/localClock.h"
#include "DormLib/import/importedFiles.h"

#include <QTimeZone>
#include <QtEndian>

namespace {

constexpr qint64 kFixedHeaderSize = 256;

} // namespace

WMEDFInfo::~WMEDFInfo() = default;

bool WMEDFInfo::read(const QByteArray &data, QString &why)
{
    if (!Open(data) || !Parse())
        why = QStringLiteral("it is no signal file: its header cannot be read");
    else if (!edfHdr.startDate.isValid())
        why = QStringLiteral("its header has no valid start date and time");
    else
        return true;
    return false;
}

qint64 WMEDFInfo::deviceStartOf(const QByteArray &data)
{
    if (data.size() < kFixedHeaderSize)
        return -1;
    const QDateTime start = HeaderStartDateTime(QString::fromLatin1(data.constData() + 168, 16), QTimeZone::utc());
    return start.isValid() ? start.toMSecsSinceEpoch() : -1;
}

void WMEDFInfo::addRecordingTo(DeviceClock &clock, const std::function<QByteArray(qint64)> &read)
{
    const qint64 start = deviceStartOf(read(kFixedHeaderSize));
    if (start < 0
        || (!DeviceClock::nearForwardChange(clock.zone(), QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc()).date())
            && !clock.runsOnTo(start)))
        return;
    WMEDFInfo edf;
    if (QString why; !edf.read(read(-1), why))
        return;
    clock.addRecording(start, start + edf.durationMs());
}

FileFingerprint WMEDFInfo::recordingPart(const QByteArray &data, const QString &name, qint64 duration)
{
    const qint64 start = deviceStartOf(data);
    PartRecords part;
    part << start;
    QString named = name + QLatin1Char('@')
        + QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc()).toString(QStringLiteral("yyyyMMddTHHmmss"));
    if (duration >= 0) {
        part << duration;
        named += QStringLiteral("+%1").arg(duration / 1000);
    }
    return part.part(named);
}

QString WMEDFInfo::damage() const
{
    if (eof)
        return QStringLiteral("its header is shorter than its signals' headers");
    if (m_trailingBytes > 0)
        return QStringLiteral("it ends inside record %1; the records before it are imported")
            .arg(edfHdr.numDataRecords + 1);
    return QString();
}

int WMEDFInfo::sampleWidth(const EDFSignalInfo &sig)
{
    const QString marker = sig.reserved.trimmed();
    if (marker == QLatin1String("#1"))
        return 1;
    if (marker == QLatin1String("#2"))
        return 2;
    return 0;
}

bool WMEDFInfo::ParseRecords()
{
    // 64-bit: the per-record counts come from the file and may be anything up to 8 digits each.
    qint64 recordLength = 0;
    for (const auto &sig : std::as_const(edfSignals))
        recordLength += sig.sampleCount * sampleWidth(sig);

    // A file without marked signals holds no records.
    const qint64 available = qint64(fileData.size()) - edfHdr.numHeaderBytes;
    const qint64 records = recordLength > 0 && available > 0 ? available / recordLength : 0;
    edfHdr.numDataRecords = records;
    m_trailingBytes = recordLength > 0 && available > 0 ? available % recordLength : 0;

    for (auto &sig : edfSignals) {
        sig.dataArray.clear();
        if (records > 0 && sampleWidth(sig) > 0)
            sig.dataArray.resize(records * sig.sampleCount);
    }
    if (records <= 0)
        return true;

    const auto *data = reinterpret_cast<const uchar *>(fileData.constData());
    const qint64 size = fileData.size();
    qint64 at = kFixedHeaderSize + kFixedHeaderSize * qint64(edfSignals.size());
    for (qint64 r = 0; r < records; ++r) {
        for (auto &sig : edfSignals) {
            const int width = sampleWidth(sig);
            if (width == 0)
                continue;
            const bool isSigned = sig.digitalMinimum < 0;
            qint16 *out = sig.dataArray.data() + r * sig.sampleCount;
            for (qint64 i = 0; i < sig.sampleCount; ++i) {
                if (at + width > size) {
                    // Only when the header length field claims less than the real header.
                    eof = true;
                    out[i] = 0;
                    continue;
                }
                if (width == 1)
                    out[i] = isSigned ? qint16(qint8(data[at])) : qint16(data[at]);
                else
                    out[i] = qFromLittleEndian<qint16>(data + at);
                at += width;
            }
        }
    }
    return true;
}
