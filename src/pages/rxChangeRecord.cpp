#include "pages/rxChangeRecord.h"

#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"

#include <QDataStream>
#include <QDebug>

#include <algorithm>

namespace {

// Unknown machines cannot be looked up again, so their loader and serial are kept as read.
QString loaderNameOf(const Machine *m)
{
    return m ? m->loaderName() : QString();
}

QString serialOf(const Machine *m)
{
    return m ? m->serial() : QString();
}

template <class Value>
void writeHash(QDataStream &out, const QHash<ChannelID, Value> &hash)
{
    QList<ChannelID> keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    out << quint32(keys.size());
    for (ChannelID key : keys)
        out << quint32(key) << hash.value(key);
}

template <class Value>
void readHash(QDataStream &in, QHash<ChannelID, Value> &hash)
{
    quint32 n = 0;
    in >> n;
    hash.clear();
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        quint32 key = 0;
        Value value{};
        in >> key >> value;
        hash.insert(ChannelID(key), value);
    }
}

void mix(quint64 &hash, quint64 value)
{
    // FNV-1a over the value's bytes: stable across runs and Qt versions, unlike qHash.
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 1099511628211ULL;
    }
}

} // namespace

QDataStream &operator<<(QDataStream &out, const RXChangeRecord &record)
{
    out << record.first << record.last << qint32(record.days) << record.ahiEvents << record.rdiEvents
        << record.hours << loaderNameOf(record.machine) << serialOf(record.machine) << record.relief << record.mode
        << record.pressure;
    out << quint32(record.dates.size());
    for (auto it = record.dates.constBegin(); it != record.dates.constEnd(); ++it)
        out << it.key();
    writeHash(out, record.eventCounts);
    writeHash(out, record.eventSums);
    writeHash(out, record.eventHours);
    // Fingerprints follow the dates' order.
    out << quint32(record.dates.size());
    for (auto it = record.dates.constBegin(); it != record.dates.constEnd(); ++it)
        out << it.key() << record.fingerprints.value(it.key());
    return out;
}

QDataStream &operator>>(QDataStream &in, RXChangeRecord &record)
{
    qint32 days = 0;
    QString loaderName;
    QString serial;
    in >> record.first >> record.last >> days >> record.ahiEvents >> record.rdiEvents >> record.hours >> loaderName
        >> serial;
    record.days = days;
    record.machine = nullptr;
    if (p_profile && lookupLoaderByName(loaderName))
        record.machine = p_profile->lookupMachine(serial, loaderName);
    else
        qDebug() << "Bad machine object" << loaderName << serial << static_cast<void *>(nullptr);
    in >> record.relief >> record.mode >> record.pressure;
    quint32 n = 0;
    in >> n;
    record.dates.clear();
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        QDate date;
        in >> date;
        record.dates.insert(date, p_profile ? p_profile->FindDay(date, MT_CPAP) : nullptr);
    }
    readHash(in, record.eventCounts);
    readHash(in, record.eventSums);
    readHash(in, record.eventHours);
    in >> n;
    record.fingerprints.clear();
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        QDate date;
        quint64 fingerprint = 0;
        in >> date >> fingerprint;
        record.fingerprints.insert(date, fingerprint);
    }
    return in;
}

double rxChangeRate(const RXChangeRecord &record)
{
    if (!(record.hours > 0))
        return 0;
    const bool rdi = p_profile && p_profile->general->calculateRDI();
    return (rdi ? record.rdiEvents : record.ahiEvents) / record.hours;
}

bool rxChangeAhiLess(const RXChangeRecord *a, const RXChangeRecord *b)
{
    return rxChangeRate(*a) < rxChangeRate(*b);
}

quint64 dayFingerprint(const Day *day)
{
    if (!day)
        return 0;
    QList<Session *> sessions = day->getSessions(MT_CPAP);
    if (sessions.isEmpty())
        return 0;
    std::sort(sessions.begin(), sessions.end(), [](const Session *a, const Session *b) {
        return a->first() != b->first() ? a->first() < b->first() : a->session() < b->session();
    });
    quint64 hash = 14695981039346656037ULL;
    for (const Session *s : sessions) {
        mix(hash, s->machine() ? s->machine()->id() : 0);
        mix(hash, s->session());
        mix(hash, quint64(s->first()));
        mix(hash, quint64(s->last()));
    }
    // 0 stands for "no sessions"; keep it free.
    return hash ? hash : 1;
}
