#include "DormLib/loaders/yuwell/yuwellFormat.h"

#include "DormLib/import/importStore.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>

YuwellFormat::YuwellFormat(YuwellLoader *loader, const QString &path)
    : loader(loader)
    , path(path)
{
}

YuwellFormat::~YuwellFormat() = default;

qint64 YuwellFormat::localTime(int year, int month, int day, int hour, int minute, int second,
                               const QTimeZone &zone)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return -1;
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    if (!zone.isValid())
        return wall * 1000;
    // The offsets a day either side; a transition lies between them when they differ.
    const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall - 86400, QTimeZone::utc()));
    const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall + 86400, QTimeZone::utc()));
    const qint64 asBefore = wall - before;
    const qint64 asAfter = wall - after;
    const bool beforeHolds = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(asBefore, QTimeZone::utc())) == before;
    const bool afterHolds = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(asAfter, QTimeZone::utc())) == after;
    qint64 utc = asBefore;
    if (beforeHolds && afterHolds)
        utc = std::min(asBefore, asAfter); // overlap: the first occurrence
    else if (afterHolds)
        utc = asAfter;
    // Neither holds: a gap, read with the offset before it.
    return utc * 1000;
}

qint64 YuwellFormat::fieldTime(const QByteArray &data, int at)
{
    auto b = [&data](int i) { return int(quint8(data.at(i))); };
    return localTime(2000 + b(at), b(at + 1), b(at + 2), b(at + 3), b(at + 4), b(at + 5));
}

QStringList YuwellFormat::candidateFolders(const QString &path)
{
    QStringList out;
    const QDir dir(path);
    if (!dir.exists())
        return out;
    out.append(dir.absolutePath());
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &sub : subs)
        out.append(dir.absoluteFilePath(sub));
    return out;
}

QString YuwellFormat::deviceText(const QByteArray &header, int offset)
{
    return QString::fromUtf8(header.mid(offset, 16));
}

QString YuwellFormat::firstFile(const QString &folder, const QStringList &patterns)
{
    const QStringList files =
        QDir(folder).entryList(patterns, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    return files.isEmpty() ? QString() : QDir(folder).absoluteFilePath(files.first());
}

QString YuwellFormat::serialOf(const QString &text)
{
    QString serial = text;
    while (serial.endsWith(QChar(0)))
        serial.chop(1);
    for (QChar &c : serial) {
        const bool kept = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                          || c == QLatin1Char('-');
        if (!kept)
            c = QLatin1Char('_');
    }
    return serial;
}

QStringList YuwellFormat::subfolders(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name))
        out.append(dir.absoluteFilePath(sub));
    return out;
}

QByteArray YuwellFormat::readHead(const QString &path, int size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(size);
}

int YuwellFormat::import()
{
    return importSerials(findSerials());
}

int YuwellFormat::importSerials(const QStringList &serials)
{
    int total = 0;
    for (const QString &serial : serials) {
        if (loader->abortRequested())
            break;
        MachineInfo info = loader->defaultInfo();
        info.serial = serialOf(serial);
        info.model = serial; // the device text is the model too
        const bool known = p_profile && ImportStore::findMachine(p_profile, info);
        Machine *machine = p_profile ? ImportStore::findOrCreateMachine(p_profile, info) : nullptr;
        if (!machine) {
            qWarning().noquote() << "YuwellFormat::importSerials: no machine for serial" << serial << "in" << path;
            continue;
        }
        const int foundBefore = m_found;
        m_backupFolder.clear();
        const int count = importSerial(machine, serial);
        if (count == kStoreFailed)
            return -1;
        if (m_found == foundBefore) {
            // Nothing of this device could be read: no machine and no backup for it.
            qWarning().noquote() << "YuwellFormat::importSerials: no session could be read for serial" << serial
                                 << "in" << path;
            if (!known && machine->sessionList().isEmpty()) {
                p_profile->removeMachine(machine);
                delete machine;
            }
            continue;
        }
        if (!m_backupFolder.isEmpty())
            loader->backupData(machine, m_backupFolder);
        if (count > 0)
            total += count;
    }
    return total;
}

void YuwellFormat::backup(const QString &folder)
{
    m_backupFolder = folder;
}

void YuwellFormat::claim(const QString &folder)
{
    const QString absolute = QDir(folder).absolutePath();
    if (!m_claimed.contains(absolute))
        m_claimed.append(absolute);
}

bool YuwellFormat::held(Machine *machine, SessionID id)
{
    if (!machine->SessionExists(id))
        return false;
    ++m_found;
    return true;
}

void YuwellFormat::warnNoOximetry(const char *where, int dropped, const QString &file)
{
    if (dropped > 0)
        qWarning().noquote() << QString::fromLatin1(where)
                                    + QStringLiteral(": %1 SpO2 values above 100 % read as no reading (no oximeter) in")
                                          .arg(dropped)
                             << file;
}

void YuwellFormat::announce()
{
    emit loader->updateMessage(QObject::tr("Getting Ready..."));
    emit loader->setProgressValue(0);
    YuwellLoader::processPendingEvents();
}

int YuwellFormat::readAll(const QStringList &files, const QString &message, const char *layout,
                          const std::function<void(const QString &)> &read)
{
    emit loader->updateMessage(message);
    YuwellLoader::processPendingEvents();
    sessions.clear();
    emit loader->setProgressMax(int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        if (loader->abortRequested())
            break;
        emit loader->setProgressValue(i);
        read(files.at(i));
    }
    qDebug().noquote() << QStringLiteral("Yuwell Format %1 Loader found").arg(QLatin1String(layout)) << sessions.size()
                       << "sessions";
    emit loader->updateMessage(QObject::tr("Finishing up..."));
    YuwellLoader::processPendingEvents();
    const int stored = loader->finishImport();
    return stored < 0 ? kStoreFailed : stored;
}

void YuwellFormat::finishSession(Session *session)
{
    session->setChanged(true);
    session->setEventsLoaded(true);
    // Lists that received nothing are not kept.
    const QList<ChannelID> channels = session->eventlist().keys();
    for (ChannelID channel : channels) {
        const auto lists = session->eventlist().value(channel);
        if (std::all_of(lists.begin(), lists.end(), [](EventList *list) { return list->count() == 0; }))
            session->removeChannel(channel);
    }
    sessions.insert(session->session(), session);
    ++m_found;
    session->UpdateSummaries();
    loader->queueNewSession(session);
}

Session *YuwellFormat::sessionFromHeader(Machine *machine, const QByteArray &h, const QString &file,
                                         const char *where, bool *exists)
{
    *exists = false;
    if (quint8(h.at(50)) != 0xF9)
        qWarning().noquote() << QString::fromLatin1(where) + QStringLiteral(": Yuwell Session Header missing 0xf9 terminator")
                             << file;
    auto byte = [&h](int at) { return int(quint8(h.at(at))); };
    const qint64 start = fieldTime(h, 0);
    const qint64 end = fieldTime(h, 6);
    if (start < 0 || end < 0) {
        qWarning().noquote() << QString::fromLatin1(where) + QStringLiteral(": no valid start or end time in") << file;
        return nullptr;
    }
    const SessionID id = SessionID(quint32(start / 1000));
    if (held(machine, id)) {
        *exists = true;
        return nullptr;
    }
    auto *session = new Session(machine, id);
    session->set_first(qint64(id) * 1000);
    session->set_last(end);
    if (byte(12) != 0) {
        session->settings()[ch::PAPMode] = 2; // APAP (Variable)
        session->settings()[ch::PressureMin] = byte(15) / 10.0;
        session->settings()[ch::PressureMax] = byte(16) / 10.0;
    } else {
        session->settings()[ch::PAPMode] = 1; // CPAP
        session->settings()[ch::Pressure] = byte(14) / 10.0;
    }
    return session;
}
