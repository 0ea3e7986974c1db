#include "DormLib/loaders/intellipap/intellipapLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/intellipap/dv6RingFile.h"
#include "DormLib/model/machine.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QColor>
#include <QDateTime>
#include <QTimeZone>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QObject>

ChannelID INTPSmartFlexMode = 0;
ChannelID INTPSmartFlexLevel = 0;

namespace {

const QString kSL = QStringLiteral("SL");
const QString kDV6 = QStringLiteral("DV6");
const QString kSET1 = QStringLiteral("SET1");
const QString kSETBIN = QStringLiteral("SET.BIN");

// The card root of a path that may name the card's SL or DV6 folder itself; only the first
// that matches is dropped.
QString cardRoot(QString path)
{
    for (const QString &inner : {kSL, kDV6}) {
        const QString suffix = QLatin1Char('/') + inner;
        if (path.endsWith(suffix))
            return path.chopped(suffix.size());
    }
    return path;
}

} // namespace

quint32 deviceTimeToUnix(quint32 deviceTime)
{
    static const quint32 epoch =
        quint32(QDateTime(QDate(2002, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
    return epoch + deviceTime;
}

QString intellipapProductName(const QString &modelNumber)
{
    static const QList<QPair<QString, QString>> models{
        {QStringLiteral("DV64D"), QStringLiteral("Blue StandardPlus")},
        {QStringLiteral("DV64E"), QStringLiteral("Blue AutoPlus")},
        {QStringLiteral("DV63E"), QStringLiteral("Blue (IntelliPAP 2) AutoPlus")},
    };
    for (const auto &row : models) {
        if (row.first == modelNumber)
            return row.second;
    }
    return QStringLiteral("unknown product");
}

QStringList listHistoryFiles(const QString &folder, const QString &fileName, bool descending)
{
    if (fileName.isEmpty())
        return {};
    // Before the extension, so that SET.BIN (SET_*.BIN) and S.BIN (S_*.BIN) stay apart.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const int at = dot > 0 ? dot : int(fileName.size());
    const QString filter = fileName.left(at) + QStringLiteral("_*") + fileName.mid(at);
    QDir dir(folder);
    return dir.entryList({filter}, QDir::Files | QDir::Hidden,
                         descending ? QDir::Name | QDir::Reversed : QDir::SortFlags(QDir::Name));
}

QString recordsChange(const ImportedSources &sources, SessionID id, const QList<FileFingerprint> &parts,
                      const QSet<QString> &mayShrink)
{
    const QString unit = ImportedSources::unitName(id);
    for (const FileFingerprint &part : parts) {
        const FileFingerprint *read = sources.partOf(unit, part.fileName);
        if (!read)
            return QStringLiteral("it has records in %1").arg(part.fileName);
        if (read->hash != part.hash && (read->size <= part.size || !mayShrink.contains(part.fileName)))
            return QStringLiteral("its records in %1 changed").arg(part.fileName);
    }
    return QString();
}

bool sameIndexRecord(const ImportedSources &sources, SessionID id, const FileFingerprint &index)
{
    const FileFingerprint *read = sources.partOf(ImportedSources::unitName(id), index.fileName);
    return read && read->hash == index.hash;
}

bool stageCardCopy(BackupBatch &batch, const QString &source, const QString &destination)
{
    bool all = true;
    const QDir from(source);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = from.relativeFilePath(file);
        const QString target = destination + QLatin1Char('/') + relative;
        if (sameFileContent(file, target))
            continue;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !batch.stage(file, target)) {
            qWarning().noquote() << "IntellipapLoader::backupCard: could not copy" << terminalSafe(file) << "to"
                                 << terminalSafe(target);
            all = false;
        }
    }
    return all;
}

IntellipapLoader::IntellipapLoader()
    : CPAPLoader()
{
    setSeriesPixmapPath(defaultInfo().series, QStringLiteral(":/icons/intellipap.png"));
    // The series the DV6 import writes.
    setSeriesPixmapPath(QStringLiteral("DV6"), QStringLiteral(":/icons/dv64.png"));
}

IntellipapLoader::~IntellipapLoader() = default;

void IntellipapLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering IntellipapLoader";
    registerLoader(new IntellipapLoader());
    registered = true;
}

bool IntellipapLoader::Detect(const QString &path)
{
    const QString root = cardRoot(path);
    const QDir dir(root);
    if (root.isEmpty() || !dir.exists())
        return false;
    if (dir.exists(kSL))
        return QFileInfo::exists(root + QLatin1Char('/') + kSL + QLatin1Char('/') + kSET1);
    if (dir.exists(kDV6))
        return QFileInfo::exists(root + QLatin1Char('/') + kDV6 + QLatin1Char('/') + kSETBIN);
    return false;
}

int IntellipapLoader::Open(const QString &path)
{
    const QString root = cardRoot(QString(path).replace('\\', '/'));
    int result = -1;
    if (QFileInfo::exists(root + QLatin1Char('/') + kSL)) {
        result = OpenDV5(root);
        if (result >= 0)
            return result;
    }
    if (QFileInfo::exists(root + QLatin1Char('/') + kDV6))
        result = OpenDV6(root);
    return result;
}

MachineInfo IntellipapLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("DeVilbiss"), QString(), QString(), QString(),
                       QObject::tr("Intellipap"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &IntellipapLoader::loaderName() const
{
    return kLoaderIntellipap;
}

QStringList IntellipapLoader::loaderAliases() const
{
    return {QStringLiteral("devilbiss")};
}

void IntellipapLoader::registerChannels()
{
    using schema::Channel;
    const QColor green(0x00, 0xff, 0x00);
    auto add = [](Channel *chan, ChannelID id) {
        schema::channel.add(kChannelGroupCPAP, chan);
        if (&schema::channel[id] != chan) {
            delete chan;
            return static_cast<Channel *>(nullptr);
        }
        return chan;
    };

    INTPSmartFlexMode = 0x1165;
    Channel *mode = add(new Channel(INTPSmartFlexMode, schema::SETTING, MT_CPAP, schema::SESSION,
                                    QStringLiteral("INTPSmartFlexMode"), QObject::tr("SmartFlex Mode"),
                                    QObject::tr("Intellipap pressure relief mode."), QObject::tr("SmartFlex Mode"),
                                    QString(), schema::DEFAULT, green, 0),
                        INTPSmartFlexMode);
    if (mode) {
        mode->addOption(0, txtOff);
        mode->addOption(1, QObject::tr("Ramp Only"));
        mode->addOption(2, QObject::tr("Full Time"));
    }

    INTPSmartFlexLevel = 0x1169;
    add(new Channel(INTPSmartFlexLevel, schema::SETTING, MT_CPAP, schema::SESSION, QStringLiteral("INTPSmartFlexLevel"),
                    QObject::tr("SmartFlex Level"), QObject::tr("Intellipap pressure relief level."),
                    QObject::tr("SmartFlex Level"), QString(), schema::DEFAULT, green, 0),
        INTPSmartFlexLevel);

    ch::INTP_SnoreFlag = 0xE301;
    add(new Channel(ch::INTP_SnoreFlag, schema::FLAG, MT_CPAP, schema::SESSION, QStringLiteral("INTP_SnoreFlag"),
                    QObject::tr("Snore"), QObject::tr("Snoring event."), QObject::tr("SN"), txtUnitEventsPerHour,
                    schema::DEFAULT, QColor(QStringLiteral("#e20004")), 0),
        ch::INTP_SnoreFlag);
}

QString IntellipapLoader::smartFlexLabel() const
{
    return QObject::tr("SmartFlex Settings");
}

ChannelID IntellipapLoader::smartFlexModeChannel() const
{
    return INTPSmartFlexMode;
}

ChannelID IntellipapLoader::smartFlexLevelChannel() const
{
    return INTPSmartFlexLevel;
}

bool IntellipapLoader::isBackupOf(const QString &card, Machine *machine)
{
    return QDir::cleanPath(QDir(card).absolutePath()) == QDir::cleanPath(QDir(machine->getBackupPath()).absolutePath());
}

void IntellipapLoader::backupCard(BackupBatch &batch, const QString &card, const QString &folder, Machine *machine)
{
    if (isBackupOf(card, machine))
        return;
    const QString target = machine->getBackupPath() + QLatin1Char('/') + folder;
    if (!QDir().mkpath(target)) {
        qWarning().noquote() << "IntellipapLoader::backupCard: could not create" << terminalSafe(target);
        return;
    }
    stageCardCopy(batch, card + QLatin1Char('/') + folder, target);
}
