#include "DormLib/loaders/prisma/prismaLoader.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/import/importContext.h"
#include "DormLib/loaders/prisma/prismaChannels.h"
#include "DormLib/loaders/prisma/prismaImport.h"
#include "DormLib/loaders/prisma/prismaVentArchive.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>

namespace {

bool s_registered = false;

const QString kSmartConfig = QStringLiteral("config.pscfg");
const QString kLineConfig = QStringLiteral("config.pcfg");
const QString kTherapyArchive = QStringLiteral("therapy.pdat");
const QString kDeviceXmlEntry = QStringLiteral("mnt/flash/conf/device.xml");

struct ModelName
{
    const char *number;
    const char *name;
};

const ModelName kModels[] = {{"0x92", "Prisma Smart"}, {"0x91", "Prisma Soft"}, {"10", "prisma20A"},
                             {"22", "prisma25S"},      {"23", "prisma25ST"}};

const QHash<QString, QString> &prismaModelNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> table;
        for (const auto &model : kModels)
            table.insert(QString::fromLatin1(model.number), QString::fromLatin1(model.name));
        return table;
    }();
    return names;
}

// The value of the first attribute of the first element named tag below element.
QString firstAttributeValue(const QDomElement &element, const QString &tag)
{
    const QDomNodeList found = element.elementsByTagName(tag);
    if (found.isEmpty())
        return QString();
    const QDomNamedNodeMap attributes = found.at(0).attributes();
    if (attributes.isEmpty())
        return QString();
    return attributes.item(0).nodeValue();
}

// A session number from the digits of a file name; 0 when they are no 32-bit number.
int sessionNumber(const QString &digits)
{
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : 0;
}

} // namespace

PrismaLoader::PrismaLoader()
    : CPAPLoader()
{
}

PrismaLoader::~PrismaLoader() = default;

void PrismaLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering PrismaLoader";
    registerLoader(new PrismaLoader());
    s_registered = true;
}

MachineInfo PrismaLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), tr("Löwenstein"), tr("Prisma Smart"), QString(), QString(),
                       QString(), QDateTime::currentDateTime(), loaderVersion());
}

const QString &PrismaLoader::loaderName() const
{
    return kLoaderPrisma;
}

QStringList PrismaLoader::loaderAliases() const
{
    return {QStringLiteral("löwenstein"), QStringLiteral("loewenstein")};
}

void PrismaLoader::registerChannels()
{
    registerPrismaChannels();
}

QString PrismaLoader::pressureReliefLabel() const
{
    return tr("SoftPAP: ");
}

ChannelID PrismaLoader::pressureReliefModeChannel() const
{
    return prismach::SoftPAP;
}

ChannelID PrismaLoader::modeChannel() const
{
    return prismach::PrismaMode;
}

QString PrismaLoader::modelName(const QString &modelNumber)
{
    return prismaModelNames().value(modelNumber, QStringLiteral("Unknown Model"));
}

bool PrismaLoader::isKnownModel(const QString &modelNumber)
{
    return prismaModelNames().contains(modelNumber);
}

bool PrismaLoader::Detect(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QDir dir(path);
    return dir.exists(kSmartConfig) || dir.exists(kLineConfig);
}

QString PrismaLoader::findConfigFolder(const QString &path)
{
    if (Detect(path))
        return path;
    const QFileInfoList subfolders =
        QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folder : subfolders) {
        if (Detect(folder.absoluteFilePath()))
            return folder.absoluteFilePath();
    }
    return path;
}

MachineInfo PrismaLoader::PeekInfo(const QString &path)
{
    const QString folder = findConfigFolder(path);
    qDebug() << "PeekInfo" << folder;
    if (!Detect(folder))
        return MachineInfo();
    return readMachineInfo(folder);
}

MachineInfo PrismaLoader::readMachineInfo(const QString &folder)
{
    const QDir dir(folder);
    if (dir.exists(kSmartConfig)) {
        QFile file(dir.filePath(kSmartConfig));
        if (!file.open(QIODevice::ReadOnly))
            return MachineInfo();
        MachineInfo info = defaultInfo();
        const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
        info.modelnumber = top.value(QStringLiteral("devid")).toString();
        info.model = modelName(info.modelnumber);
        const QJsonObject dev = top.value(QStringLiteral("dev")).toObject();
        info.serial = dev.value(QStringLiteral("sn")).toString();
        info.series = dev.value(QStringLiteral("hwversion")).toString();
        info.properties.insert(QStringLiteral("cica"), QStringLiteral("mica"));
        return info;
    }
    if (dir.exists(kLineConfig))
        return readLineDeviceInfo(folder);
    return MachineInfo();
}

MachineInfo PrismaLoader::readLineDeviceInfo(const QString &folder)
{
    const QString fileName = QDir(folder).filePath(kLineConfig);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Prisma LINE config file not readable" << fileName;
        return MachineInfo();
    }
    PrismaVentArchive archive;
    if (!archive.OpenBytes(file.readAll())) {
        qWarning() << "mz_zip_reader_init_mem() failed for" << fileName;
        return MachineInfo();
    }
    const QByteArray xml = archive.ExtractEntry(kDeviceXmlEntry);
    if (xml.isEmpty()) {
        qWarning() << kDeviceXmlEntry << "missing from" << fileName;
        return MachineInfo();
    }
    QDomDocument doc;
    if (!doc.setContent(xml)) {
        qWarning() << "device.xml in" << fileName << "is not valid XML";
        return MachineInfo();
    }
    const QDomElement root = doc.documentElement();
    MachineInfo info = defaultInfo();
    info.modelnumber = firstAttributeValue(root, QStringLiteral("DeviceType"));
    info.model = modelName(info.modelnumber);
    // The serial may sit anywhere, the root element included.
    const QDomNodeList serials = doc.elementsByTagName(QStringLiteral("DeviceSerialNumber"));
    const QDomNamedNodeMap serialAttributes = serials.isEmpty() ? QDomNamedNodeMap() : serials.at(0).attributes();
    info.serial = serialAttributes.isEmpty() ? QString() : serialAttributes.item(0).nodeValue();
    if (info.serial.isEmpty()) {
        qWarning() << "device.xml in" << fileName << "has no DeviceSerialNumber";
        return MachineInfo();
    }
    QString firmware = firstAttributeValue(root, QStringLiteral("FWVersion"));
    const QString revision = firstAttributeValue(root, QStringLiteral("FWRevision"));
    if (!firmware.isEmpty()) {
        if (!revision.isEmpty())
            firmware += QLatin1Char('.') + revision;
        info.properties.insert(QStringLiteral("firmware"), firmware);
    }
    info.properties.insert(QStringLiteral("cica"), QStringLiteral("mica"));
    return info;
}

QString PrismaLoader::serialFolderName(const QString &serial)
{
    // As "%x" reads it: leading blanks, an optional 0x, then hexadecimal digits up to the first other.
    QString text = serial;
    int at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    if (text.mid(at, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0
        && at + 2 < text.size() && isxdigit(text.at(at + 2).toLatin1()))
        at += 2;
    int end = at;
    while (end < text.size() && text.at(end).unicode() < 128 && isxdigit(text.at(end).toLatin1()))
        ++end;
    if (end == at)
        return QString();
    // Wraps to 32 bits as the device's own folder naming does.
    quint32 value = 0;
    for (int i = at; i < end; ++i)
        value = value * 16 + quint32(QString(text.at(i)).toUInt(nullptr, 16));
    return QString::asprintf("%010d", qint32(value));
}

bool PrismaLoader::folderFileSession(const QString &fileName, int &number, bool &isEvent)
{
    const QString lower = fileName.toLower();
    if (lower.startsWith(QLatin1String("event_")) && lower.endsWith(QLatin1String(".xml"))) {
        number = sessionNumber(lower.mid(6, lower.size() - 10));
        isEvent = true;
        return true;
    }
    if (lower.startsWith(QLatin1String("signal_")) && lower.endsWith(QLatin1String(".wmedf"))) {
        number = sessionNumber(lower.mid(7, lower.size() - 13));
        isEvent = false;
        return true;
    }
    return false;
}

bool PrismaLoader::archiveEntrySession(const QString &entryName, int &number, bool &isEvent)
{
    if (entryName.contains(QLatin1String("event_")) && entryName.endsWith(QLatin1String(".xml"))) {
        number = sessionNumber(entryName.chopped(4).right(6));
        isEvent = true;
        return true;
    }
    if (entryName.contains(QLatin1String("signal_")) && entryName.endsWith(QLatin1String(".wmedf"))) {
        number = sessionNumber(entryName.chopped(6).right(6));
        isEvent = false;
        return true;
    }
    return false;
}

int PrismaLoader::Open(const QString &path)
{
    if (!context()) {
        qWarning() << "PrismaLoader::Open() called without a valid m_ctx object present";
        return 0;
    }
    const QString root = findConfigFolder(path);
    qDebug() << "Prisma opening" << root;
    MachineInfo info = readMachineInfo(root);
    if (info.type == MT_UNKNOWN) {
        emit deviceIsUnsupported(info);
        return -1;
    }
    if (!context()->CreateMachineFromInfo(info)) {
        qWarning() << "PrismaLoader::Open: no machine for" << root;
        return -1;
    }
    if (!isKnownModel(info.modelnumber)) {
        qDebug() << info.modelnumber << "untested";
        emit deviceIsUntested(info);
    }

    clearAbort();
    m_stored = 0;
    const bool ignoreOlder = context()->IgnoreOlderSessions();
    const QDateTime cutOff = context()->IgnoreOlderSessionsDate();
    m_ignoreBefore = ignoreOlder && cutOff.isValid() ? cutOff.toMSecsSinceEpoch() : LLONG_MIN;
    qDebug() << "INFO " << (cutOff.isValid() ? cutOff.toSecsSinceEpoch() : 0) << (ignoreOlder ? "true" : "false");
    emit setProgressValue(0);
    emit updateMessage(tr("Getting Ready..."));
    processPendingEvents();

    emit updateMessage(tr("Backing Up Files..."));
    processPendingEvents();
    backupCard(root);

    emit updateMessage(tr("Scanning Files..."));
    processPendingEvents();
    const QDir dir(root);
    if (dir.exists(kSmartConfig)) {
        const QString folder = serialFolderName(info.serial);
        if (folder.isEmpty())
            qWarning() << "PrismaLoader::Open: serial" << info.serial << "names no session folder in" << root;
        else
            ScanFiles(root + QLatin1Char('/') + folder);
    } else if (dir.exists(kLineConfig)) {
        if (!collectTherapyArchive(root))
            return 0;
    } else {
        qDebug() << "Prisma config file error" << root;
        return 0;
    }

    const int tasks = queuedTaskCount();
    qDebug() << "Task count" << tasks;
    emit updateMessage(tr("Importing Sessions..."));
    processPendingEvents();
    runTasks();
    context()->FlushUnexpectedData();
    finishAddingSessions();
    if (abortRequested() && m_stored == 0)
        return 0;
    return m_stored;
}

void PrismaLoader::backupCard(const QString &root)
{
    const QString backupRoot = context()->MachineBackupPath();
    if (backupRoot.isEmpty()) {
        qWarning() << "PrismaLoader::Open: no backup folder for this machine; the card" << root << "is not copied";
        return;
    }
    const QString cleanedRoot = QDir::cleanPath(root);
    const QString dest = QDir::cleanPath(backupRoot + QFileInfo(cleanedRoot).fileName());
    if (dest == cleanedRoot || !liesInside(dest, backupRoot))
        return;
    if (!QDir().mkpath(dest)) {
        qWarning() << "PrismaLoader::Open: cannot make the backup folder" << dest;
        return;
    }
    copyPath(cleanedRoot, dest, false);
}

void PrismaLoader::ScanFiles(const QString &serialFolder)
{
    qDebug() << "SCANFILES" << serialFolder;
    const QDir::Filters folders = QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot;
    const QFileInfoList level1 = QDir(serialFolder).entryInfoList(folders, QDir::Name);
    SessionFiles files;
    for (const QFileInfo &first : level1) {
        const QString firstPath = first.canonicalFilePath();
        const QFileInfoList level2 = QDir(firstPath).entryInfoList(folders, QDir::Name);
        if (level2.isEmpty()) {
            collectSessionFiles(firstPath, files);
            continue;
        }
        for (const QFileInfo &second : level2)
            collectSessionFiles(second.canonicalFilePath(), files);
    }
    const auto readWhole = [](const QString &path) {
        QFile file(path);
        return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (int number : std::as_const(files.numbers)) {
        const QString signalFile = files.signalFiles.value(number);
        queueTask(number, readWhole(files.events.value(number)), readWhole(signalFile), signalFile);
    }
}

void PrismaLoader::collectSessionFiles(const QString &folder, SessionFiles &files)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        int number = 0;
        bool isEvent = false;
        if (!folderFileSession(entry.fileName(), number, isEvent))
            continue;
        files.numbers.insert(number);
        (isEvent ? files.events : files.signalFiles).insert(number, entry.canonicalFilePath());
    }
}

bool PrismaLoader::collectTherapyArchive(const QString &root)
{
    const QString fileName = QDir(root).filePath(kTherapyArchive);
    if (!QFileInfo::exists(fileName)) {
        qDebug() << "Prisma line therapy file error" << fileName;
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Prisma line therapy file not readable" << fileName;
        return false;
    }
    PrismaVentArchive archive;
    if (!archive.OpenBytes(file.readAll())) {
        qWarning() << "PrismaLoader::Open:" << fileName << "is no zip archive";
        return false;
    }
    SessionFiles files;
    for (const QString &name : archive.ListEntries()) {
        int number = 0;
        bool isEvent = false;
        if (!archiveEntrySession(name, number, isEvent))
            continue;
        files.numbers.insert(number);
        (isEvent ? files.events : files.signalFiles).insert(number, name);
    }
    qDebug() << "Prisma sessions" << files.numbers;
    for (int number : std::as_const(files.numbers)) {
        const QString signalEntry = files.signalFiles.value(number);
        const QByteArray events = extractTherapyEntry(archive, files.events.value(number));
        queueTask(number, events, extractTherapyEntry(archive, signalEntry), signalEntry);
    }
    return true;
}

QByteArray PrismaLoader::extractTherapyEntry(PrismaVentArchive &archive, const QString &entryName)
{
    if (entryName.isEmpty())
        return QByteArray();
    const QByteArray data = archive.ExtractEntry(entryName);
    if (data.isEmpty())
        qWarning() << "Could not extract" << entryName << "from therapy archive";
    return data;
}

void PrismaLoader::queueTask(int number, const QByteArray &events, const QByteArray &signalData,
                             const QString &signalName)
{
    addTask(new PrismaImport(this, SessionID(number), events, signalData, signalName));
}
