#include "DormLib/loaders/resmed/resmedLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/formatting.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedFiles.h"
#include "DormLib/loaders/resmed/resmedStr.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/channelList.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTime>

#include <cstdlib>

namespace {

bool s_registered = false;

} // namespace

ResmedLoader::ResmedLoader()
{
    saveCallback = ResmedLoader::SaveSession;
    setSeriesPixmapPath(QStringLiteral("S9"), QStringLiteral(":/icons/rms9.png"));
    setSeriesPixmapPath(QStringLiteral("AirSense 10"), QStringLiteral(":/icons/airsense10.png"));
    setSeriesPixmapPath(QStringLiteral("AirSense 11"), QStringLiteral(":/icons/airsense11.png"));
    setSeriesPixmapPath(QStringLiteral("AirCurve 10"), QStringLiteral(":/icons/aircurve.png"));
    setSeriesPixmapPath(QStringLiteral("AirCurve 11"), QStringLiteral(":/icons/airsense11.png"));
    setSeriesPixmapPath(QStringLiteral("Sleepmate 10"), QStringLiteral(":/icons/airsense10.png"));
    setSeriesPixmapPath(QStringLiteral("Lumis"), QStringLiteral(":/icons/lumis150.png"));
}

ResmedLoader::~ResmedLoader() = default;

void ResmedLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering ResmedLoader";
    registerLoader(new ResmedLoader());
    s_registered = true;
}

bool ResmedLoader::Detect(const QString &path)
{
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return false;
    // A card holds STR.edf; the machine's backup holds it packed when backups are compressed, and
    // a rebuild must recognise that backup.
    return dir.exists(QStringLiteral("DATALOG"))
        && (dir.exists(QStringLiteral("STR.edf")) || dir.exists(QStringLiteral("STR.edf.gz")));
}

MachineInfo ResmedLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), tr("ResMed"), QString(), QString(), QString(), tr("S9"),
                       QDateTime::currentDateTime(), loaderVersion());
}

const QString &ResmedLoader::loaderName() const
{
    return kLoaderResMed;
}

void ResmedLoader::registerChannels()
{
    registerResmedChannels();
}

QString ResmedLoader::pressureReliefLabel() const
{
    return tr("EPR: ");
}

ChannelID ResmedLoader::pressureReliefModeChannel() const
{
    return EPR;
}

ChannelID ResmedLoader::pressureReliefLevelChannel() const
{
    return EPRLevel;
}

ChannelID ResmedLoader::modeChannel() const
{
    return RMS9_Mode;
}

void ResmedLoader::SaveSession(ResmedLoader *loader, Session *session)
{
    if (!loader || !session)
        return;
    // Day tasks call this on pool threads: the session is only queued here and stored by Open
    // on the database connection's thread.
    loader->queueNewSession(session);
    QMutexLocker lock(&loader->sessionMutex);
    ++loader->newSessionCount;
}

void ResmedLoader::addChannelStats(ChannelID code, qint64 bytesSaved, qint64 nanoseconds)
{
    QMutexLocker lock(&statsMutex);
    channel_efficiency[code] += bytesSaved;
    channel_time[code] += nanoseconds;
}

void ResmedLoader::resetStatistics()
{
    for (std::atomic<qint64> *counter : {&timeInLoadBRP, &timeInLoadPLD, &timeInLoadEVE, &timeInLoadCSL,
                                         &timeInLoadSAD, &timeInEDFOpen, &timeInEDFInfo, &timeInAddWaveform,
                                         &timeInTimeDelta})
        counter->store(0);
    QMutexLocker lock(&statsMutex);
    channel_efficiency.clear();
    channel_time.clear();
}

void ResmedLoader::writePerformanceReport()
{
    QMutexLocker lock(&statsMutex);
    qDebug().noquote() << "Performance / Efficiency Information";
    qint64 totalBytes = 0;
    qint64 totalTime = 0;
    for (auto it = channel_efficiency.constBegin(); it != channel_efficiency.constEnd(); ++it) {
        const qint64 bytes = it.value();
        const qint64 time = channel_time.value(it.key());
        qDebug().noquote() << "Time-Delta conversion for" << schema::channel[it.key()].label()
                           << (bytes > 0 ? "saved" : "cost") << std::llabs(bytes) << "bytes and took"
                           << formatNanoseconds(time);
        totalBytes += bytes;
        totalTime += time;
    }
    qDebug().noquote() << "Total toTimeDelta function usage:" << totalBytes << "in" << formatNanoseconds(totalTime);
    qDebug().noquote() << "Total time in EDF Open" << formatNanoseconds(timeInEDFOpen);
    qDebug().noquote() << "Total time in EDF Parser" << formatNanoseconds(timeInEDFInfo);
    qDebug().noquote() << "Total time in LoadBRP" << formatNanoseconds(timeInLoadBRP);
    qDebug().noquote() << "Total time in LoadPLD" << formatNanoseconds(timeInLoadPLD);
    qDebug().noquote() << "Total time in LoadSAD" << formatNanoseconds(timeInLoadSAD);
    qDebug().noquote() << "Total time in LoadEVE" << formatNanoseconds(timeInLoadEVE);
    qDebug().noquote() << "Total time in LoadCSL" << formatNanoseconds(timeInLoadCSL);
    qDebug().noquote() << "Total time in (BRP) AddWaveform" << formatNanoseconds(timeInAddWaveform);
    qDebug().noquote() << "Total time in TimeDelta function" << formatNanoseconds(timeInTimeDelta);
}

QDate ResmedLoader::sourceNightOf(SessionID id) const
{
    // A session starts where its first file does: the night is that file's, as its name gives it.
    return datalogNightAt(qint64(id) * 1000);
}

QDate ResmedLoader::nightOfSource(const FileFingerprint &source) const
{
    const QDate strDay = strPeriodSourceDay(source);
    return strDay.isValid() ? strDay : getDatalogFileDay(source.fileName);
}

qint64 ResmedLoader::startOfSource(const FileFingerprint &source) const
{
    // A recording's files are named by the device's clock at its start; STR.edf's periods by
    // their day alone.
    const quint32 secs = strPeriodSourceDay(source).isValid() ? 0 : datalogFileStart(source.fileName);
    return secs > 0 ? qint64(secs) * 1000 : -1;
}

bool ResmedLoader::holdsAllOf(const QString &name, const QByteArray &held, const QByteArray &now) const
{
    // The EDF header's field of the number of data records.
    constexpr qsizetype kCountAt = 236;
    constexpr qsizetype kCountEnd = 244;
    if (!name.endsWith(QStringLiteral(".edf"), Qt::CaseInsensitive) || held.size() < kCountEnd)
        return MachineLoader::holdsAllOf(name, held, now);
    const QByteArrayView before(held.constData(), kCountAt);
    const QByteArrayView after(held.constData() + kCountEnd, held.size() - kCountEnd);
    return now.size() >= held.size() && QByteArrayView(now).startsWith(before)
        && QByteArrayView(now).sliced(kCountEnd).startsWith(after);
}

QDate getDatalogFileDay(const QString &fileName)
{
    // "20240301_221530_BRP.edf": the part before the second "_" is the start.
    const int first = fileName.indexOf(QLatin1Char('_'));
    const int second = first < 0 ? -1 : fileName.indexOf(QLatin1Char('_'), first + 1);
    if (second < 0)
        return QDate();
    // Date and time are read apart: a start in a daylight-saving gap is still a valid name.
    const QString stamp = fileName.left(second);
    if (stamp.size() != 15 || stamp.at(8) != QLatin1Char('_'))
        return QDate();
    const QDate day = QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(stamp.mid(9), QStringLiteral("HHmmss"));
    if (!day.isValid() || !time.isValid())
        return QDate();
    // Days run from noon to noon: a file started in the morning belongs to the night before.
    return time.hour() < 12 ? day.addDays(-1) : day;
}

bool checkDatalogFile(const QFileInfo &file, const QDate &firstDay, const QSet<QDate> &alsoDays, QString *skipped)
{
    const QDate day = getDatalogFileDay(file.fileName());
    if (!day.isValid() || (day < firstDay && !alsoDays.contains(day)))
        return false;
    if (!file.isReadable()) {
        qWarning() << file.fileName() << "is unreadable and has been ignored";
        if (skipped)
            *skipped = QStringLiteral("it cannot be read");
        return false;
    }
    if (file.size() == 0) {
        qWarning() << file.fileName() << "is empty and has been ignored";
        if (skipped)
            *skipped = QStringLiteral("it is empty");
        return false;
    }
    return true;
}

bool copyToBackup(const QString &from, const QString &to, bool gzip, bool fromGzip)
{
    BackupBatch batch;
    return batch.stage(from, to, gzip, fromGzip) && batch.commit();
}

QString lastPathComponents(const QString &path, int n)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.mid(qMax(0, int(parts.size()) - n)).join(QLatin1Char('/'));
}
