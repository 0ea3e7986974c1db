#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/constants.h"
#include "DormLib/import/importStore.h"
#include "DormLib/loaders/sleepstyle/sleepStyleChannels.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>
#include <QtEndian>

#include <utility>

namespace {

const int kHeaderSize = 512;
const int kSummaryRecordSize = 40;
// The five CR-ended lines that name the device lie within the header.
const int kIdentityBytes = kHeaderSize;

const QDir::Filters kEntries = QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot;

QStringList summaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("SUM*.fph")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                  QDir::Name);
}

// The first seven white-space separated words of a file header.
QStringList headerWords(const QByteArray &header)
{
    return QString::fromLatin1(header).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).mid(0, 7);
}

// Model and model number from a summary header's fifth and sixth words.
void identityFromHeader(const QByteArray &header, MachineInfo &info)
{
    const QStringList words = headerWords(header);
    const QString name = words.value(4);
    const QString number = words.value(5);
    QString mode;
    if (number.size() >= 5)
        mode = number.at(3) == QLatin1Char('C') ? QStringLiteral("CPAP") : QStringLiteral("Auto");
    info.model = name + QLatin1Char(' ') + mode;
    info.modelnumber = number;
}

} // namespace

SleepStyleLoader::SleepStyleLoader()
    : CPAPLoader()
{
}

SleepStyleLoader::~SleepStyleLoader() = default;

void SleepStyleLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering F&P Sleepstyle Loader";
    registerLoader(new SleepStyleLoader());
    registered = true;
}

MachineInfo SleepStyleLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("Fisher & Paykel"), QString(), QString(), QString(),
                       QObject::tr("SleepStyle"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &SleepStyleLoader::loaderName() const
{
    return kLoaderSleepStyle;
}

QStringList SleepStyleLoader::loaderAliases() const
{
    return {QStringLiteral("f&p-sleepstyle")};
}

void SleepStyleLoader::registerChannels()
{
    registerSleepStyleChannels();
}

QString SleepStyleLoader::pressureReliefLabel() const
{
    return QObject::tr("EPR: ");
}

ChannelID SleepStyleLoader::pressureReliefModeChannel() const
{
    return SS_EPR;
}

ChannelID SleepStyleLoader::pressureReliefLevelChannel() const
{
    return SS_EPRLevel;
}

QString SleepStyleLoader::checkPath(const QString &given)
{
    QString path = given;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QStringLiteral("/FPHCARE")))
        path = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return QString();
    if (path.endsWith(QStringLiteral("/Backup/"), Qt::CaseInsensitive))
        return path;
    if (dir.exists(QStringLiteral("FPHCARE")) && dir.exists(QStringLiteral("FPHCARE/ICON")))
        return dir.filePath(QStringLiteral("FPHCARE/ICON"));
    return QString();
}

QStringList SleepStyleLoader::findSerials(const QString &folder)
{
    QStringList serials;
    const QStringList entries = QDir(folder).entryList(kEntries, QDir::Name);
    for (const QString &name : entries) {
        const QString machineFolder = folder + QLatin1Char('/') + name;
        const QStringList sums = summaryFiles(machineFolder);
        if (sums.isEmpty())
            continue;
        QFile file(machineFolder + QLatin1Char('/') + sums.first());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Lines end at a carriage return only; a file that ends before the fifth is no SleepStyle's.
        const QStringList lines = QString::fromUtf8(file.read(kIdentityBytes)).split(QLatin1Char('\r'));
        if (lines.size() > 5 && lines.at(4).toUpper() == QLatin1String("SLEEPSTYLE"))
            serials.append(name);
    }
    return serials;
}

bool SleepStyleLoader::Detect(const QString &path)
{
    const QString folder = checkPath(path);
    return !folder.isEmpty() && !findSerials(folder).isEmpty();
}

quint32 SleepStyleLoader::convertTime(quint32 packed)
{
    const int day = int(packed & 0x1F);
    const int month = int((packed >> 5) & 0x0F);
    const int year = int((packed >> 9) & 0x3F) + 2000;
    const int second = int((packed >> 15) & 0x3F);
    const int minute = int((packed >> 21) & 0x3F);
    const int hour = int((packed >> 27) & 0x1F);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return 0;
    return quint32(QDateTime(date, time, QTimeZone::utc()).addSecs(-54).toSecsSinceEpoch());
}

int SleepStyleLoader::Open(const QString &path)
{
    // A path that holds no card is a failed import, not one with nothing new.
    const QString folder = checkPath(path);
    if (folder.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1::Open: no FPHCARE/ICON folder in %2").arg(QLatin1String("SleepStyleLoader"), path);
        return -1;
    }
    const QStringList serials = findSerials(folder);
    if (serials.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1::Open: no SleepStyle device folder (one whose SUM file names the SleepStyle) in %2")
                                    .arg(QLatin1String("SleepStyleLoader"), folder);
        return -1;
    }
    if (!p_profile)
        return -1;

    BackupBatch backup;
    m_backup = &backup;
    int result = 0;
    for (const QString &serial : serials) {
        machinePath = folder + QLatin1Char('/') + serial;
        MachineInfo info = defaultInfo();
        info.serial = serial;
        // The identity is whole before the machine is found, so its stored row gets it too; the
        // last summary file read names it.
        for (const QString &name : summaryFiles(machinePath)) {
            QFile file(machinePath + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray header = file.read(kHeaderSize);
                if (header.size() == kHeaderSize)
                    identityFromHeader(header, info);
            }
        }
        Machine *machine = ImportStore::findOrCreateMachine(p_profile, info);
        if (!machine)
            continue;
        const int stored = OpenMachine(machine, path, machinePath);
        if (stored < 0) {
            m_backup = nullptr;
            return -1;
        }
        result += stored;
        if (abortRequested()) {
            m_backup = nullptr;
            qDebug() << "SleepStyleLoader::Open: import aborted, nothing more stored";
            // What was stored keeps its copies; a device the abort stopped stored nothing.
            if (stored == 0) {
                const QString stopped = QDir(machine->getBackupPath()).absolutePath() + QLatin1Char('/');
                backup.discardIf(
                    [&stopped](const QString &, const QString &target) { return target.startsWith(stopped); });
            }
            commitBackup(backup);
            return result;
        }
    }
    m_backup = nullptr;
    commitBackup(backup);
    return result;
}

void SleepStyleLoader::commitBackup(BackupBatch &backup)
{
    if (backup.size() > 0 && !backup.commit())
        qWarning().noquote() << "SleepStyleLoader::Open: some card files could not be backed up:"
                             << backup.failedTargets().join(QStringLiteral(", "));
}

bool SleepStyleLoader::backupCard(Machine *machine, const QString &cardPath)
{
    const QString backupPath = machine->getBackupPath();
    if (backupPath.isEmpty()) {
        qWarning().noquote() << "SleepStyleLoader::backupCard: no safe backup folder for machine" << machine->serial();
        return true;
    }
    // Importing from the machine's own backup copies nothing.
    if (QDir(cardPath) == QDir(backupPath))
        return true;
    if (!m_backup || !p_profile || !p_profile->session || !p_profile->session->backupCardData())
        return true;

    const QString from = QFileInfo(cardPath).absoluteFilePath();
    const QString to = QFileInfo(backupPath).absoluteFilePath();
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !m_backup->stage(source, target))
            qWarning().noquote() << "SleepStyleLoader::backupCard: could not copy" << source << "to" << target;
    }
    return true;
}

void SleepStyleLoader::discardSessions()
{
    QMutexLocker lock(&sessionMutex);
    qDeleteAll(std::exchange(newSessions, {}));
}

int SleepStyleLoader::OpenMachine(Machine *machine, const QString &cardPath, const QString &folder)
{
    emit updateMessage(QObject::tr("Getting Ready..."));
    emit setProgressValue(0);
    processPendingEvents();

    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isReadable()) {
        qWarning().noquote() << "SleepStyleLoader::OpenMachine: cannot read the machine folder" << folder;
        return -1;
    }
    backupCard(machine, cardPath);
    if (p_profile && p_profile->cpap)
        setMaskLeaks(float(p_profile->cpap->custom4cmH2OLeaks()), float(p_profile->cpap->custom20cmH2OLeaks()));
    qDebug().noquote() << "Opening F&P SleepStyle" << folder;

    const QStringList entries = QDir(folder).entryList(kEntries, QDir::Name);
    m_machine = machine;
    const auto forget = qScopeGuard([this] { m_machine = nullptr; });
    emit updateMessage(QObject::tr("Reading data files..."));
    processPendingEvents();
    discardSessions();

    QStringList details;
    for (const QString &name : entries) {
        const QString path = folder + QLatin1Char('/') + name;
        const QString kind = name.left(3).toUpper();
        if (kind == QLatin1String("SUM"))
            OpenSUM(machine, path);
        else if (kind == QLatin1String("DET"))
            details.append(path);
    }
    emit setProgressValue(30);
    processPendingEvents();
    for (const QString &path : std::as_const(details)) {
        if (abortRequested())
            break;
        OpenDET(path);
    }
    emit setProgressValue(50);
    processPendingEvents();

    const QString realtime = folder + QStringLiteral("/REALTIME");
    if (QFileInfo(realtime).isDir()) {
        for (const QString &name : QDir(realtime).entryList(kEntries, QDir::Name)) {
            if (abortRequested())
                break;
            const QString upper = name.toUpper();
            if (upper.startsWith(QLatin1String("HRD")) && upper.endsWith(QLatin1String("EDF")))
                OpenRealTime(realtime + QLatin1Char('/') + name);
            processPendingEvents();
        }
    }
    if (abortRequested()) {
        discardSessions();
        return 0;
    }

    qDebug() << "SleepStyleLoader::OpenMachine: SS Loader found" << queuedSessionCount() << "sessions";
    emit updateMessage(QObject::tr("Finishing up..."));
    emit setProgressValue(90);
    processPendingEvents();
    int stored = 0;
    if (!finishAddingSessions(&stored)) {
        qWarning().noquote() << "SleepStyleLoader::OpenMachine: not every session of" << folder
                             << "could be stored - the import is not kept";
        return -1;
    }
    emit setProgressValue(100);
    return stored;
}

bool SleepStyleLoader::OpenSUM(Machine *machine, const QString &path)
{
    qDebug().noquote() << "SS SUM File" << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "SleepStyleLoader::OpenSUM: couldn't open" << path;
        return false;
    }
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize) {
        qWarning().noquote() << "SleepStyleLoader::OpenSUM: short file" << path;
        return false;
    }
    if (header.at(kHeaderSize - 1) != ';')
        qWarning().noquote() << "SleepStyleLoader::OpenSUM: header missing ';' terminator" << path;
    identityFromHeader(header, machine->m_info);

    const QByteArray data = file.readAll();
    file.close();
    for (qint64 at = 0; at < data.size(); at += kSummaryRecordSize) {
        // A record cut short by the end of the file reads its missing bytes as zero.
        QByteArray bytes = data.mid(at, kSummaryRecordSize);
        bytes.append(QByteArray(kSummaryRecordSize - bytes.size(), '\0'));
        const auto *rec = reinterpret_cast<const uchar *>(bytes.constData());
        const quint32 packed = qFromLittleEndian<quint32>(rec);
        if (isEndMarker(packed))
            break;
        const SessionID id = convertTime(packed);
        if (id == 0) {
            qWarning().noquote() << "SleepStyleLoader::OpenSUM: skipping a record without a valid start in" << path
                                 << "at" << (kHeaderSize + at);
            continue;
        }
        if (machine->SessionExists(id))
            continue;
        // No use recorded: a session without length could not be stored sensibly, and no
        // recording can fall inside it.
        if (rec[5] == 0) {
            qDebug().noquote() << "SleepStyleLoader::OpenSUM: skipping session" << id << "of no duration in" << path;
            continue;
        }

        auto *session = new Session(machine, id);
        session->set_first(qint64(id) * 1000);
        session->set_last(qint64(quint32(id + 360U * rec[5])) * 1000);
        session->setChanged(true);
        session->setEventsLoaded(true);

        QHash<ChannelID, QVariant> &settings = session->settings();
        const int setPressure = rec[28];
        if (setPressure == rec[7] && setPressure == rec[8]) {
            settings[ch::PAPMode] = 1;
            settings[ch::Pressure] = setPressure / 10.0;
        } else {
            settings[ch::PAPMode] = 2;
            settings[ch::PressureMin] = rec[29] / 10.0;
            settings[ch::PressureMax] = rec[30] / 10.0;
        }
        if (rec[33] != 0) {
            settings[SS_EPRLevel] = int(rec[33]);
            settings[SS_EPR] = 1;
        } else {
            settings[SS_EPR] = 0;
        }
        settings[SS_Humidity] = int(rec[32]);
        settings[SS_Ramp] = int(rec[25]);
        if (rec[34] & 0x04)
            settings[SS_SensAwakeLevel] = rec[31] / 10.0;
        else
            settings[SS_SensAwakeLevel] = 0;
        // A later record of the same start replaces the earlier one in the queue.
        queueNewSession(session);
    }
    return true;
}
