#include "DormLib/loaders/yuwell/yuwellFormat.h"

#include "DormLib/import/importStore.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"

#include <QDebug>
#include <QDir>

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

int YuwellFormat::importSerials(const QStringList &serials)
{
    int total = 0;
    for (const QString &serial : serials) {
        if (loader->abortRequested())
            break;
        MachineInfo info = loader->defaultInfo();
        info.serial = serial;
        info.model = serial; // the device text is the model too
        Machine *machine = p_profile ? ImportStore::findOrCreateMachine(p_profile, info) : nullptr;
        if (!machine) {
            qWarning().noquote() << "YuwellFormat::importSerials: no machine for serial" << serial << "in" << path;
            continue;
        }
        const int count = importSerial(machine, serial);
        if (count == kStoreFailed)
            return -1;
        if (count > 0)
            total += count;
    }
    return total;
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
    session->UpdateSummaries();
    loader->queueNewSession(session);
}
