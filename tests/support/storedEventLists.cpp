#include "support/storedEventLists.h"

#include "support/messageLog.h"
#include "support/testDatabase.h"

namespace storedeventlists {

qint64 addBareSession(const TestDatabase &db, qint64 machineRowId, qint64 sessionNumber)
{
    const qint64 start = 1700000000000LL + sessionNumber * 28800000LL;
    if (!db.exec(QStringLiteral("INSERT INTO sessions (session_id, machine_id, start_time, end_time, duration) "
                                "VALUES (?, ?, ?, ?, 28800000)"),
                 {sessionNumber, machineRowId, start, start + 28800000LL}))
        return -1;
    return db.scalar(QStringLiteral("SELECT id FROM sessions WHERE machine_id = ? AND session_id = ?"),
                     {machineRowId, sessionNumber})
        .toLongLong();
}

EventList waveform(const QVector<qint16> &samples, float rate, qint64 start)
{
    EventList list(EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, rate);
    list.AddWaveform(start, samples.constData(), int(samples.size()), qint64(samples.size() * rate));
    return list;
}

EventList events(const QVector<qint64> &times, const QVector<qint16> &values, const QVector<qint16> &values2)
{
    EventList list(EventListType::Event, 1.0F, 0.0F, 0.0F, 0.0F, 0.0, !values2.isEmpty());
    for (int i = 0; i < times.size(); ++i) {
        if (values2.isEmpty())
            list.AddEvent(times.at(i), values.at(i));
        else
            list.AddEvent(times.at(i), values.at(i), values2.at(i));
    }
    return list;
}

EventListRecord recordFor(const EventList &list, qint64 sessionId, qint64 profileId, quint32 channelId, int index)
{
    EventListRecord record;
    record.session_id = sessionId;
    record.profile_id = profileId;
    record.channel_id = channelId;
    record.eventlist_index = index;
    record.event_type = int(list.type());
    record.first_time = list.first();
    record.last_time = list.last();
    record.count = qint32(list.count());
    record.rate = list.rate();
    record.gain = list.gain();
    record.offset = list.offset();
    record.min_value = list.min();
    record.max_value = list.max();
    record.dimension = list.dimension();
    record.has_second_field = list.hasSecondField();
    record.min2_value = list.min2();
    record.max2_value = list.max2();
    const qint64 count = list.count();
    record.data_size = count * 2 + (list.hasSecondField() ? count * 2 : 0)
        + (list.type() == EventListType::Event ? count * 4 : 0);
    return record;
}

EventList listFor(const EventListRecord &record)
{
    EventList list(EventListType(record.event_type), record.gain, record.offset, record.min_value, record.max_value,
                   record.rate, record.has_second_field);
    // Equal min and max make the constructor track the range from new data instead: set them again.
    list.setMin(record.min_value);
    list.setMax(record.max_value);
    list.setFirst(record.first_time);
    list.setLast(record.last_time);
    list.setCount(quint32(record.count));
    list.setDimension(record.dimension);
    if (record.has_second_field) {
        list.setMin2(record.min2_value);
        list.setMax2(record.max2_value);
    }
    return list;
}

QByteArray int16Image(const QVector<qint16> &values)
{
    QByteArray image;
    for (qint16 value : values) {
        const quint16 bits = quint16(value);
        image.append(char(bits & 0xFF));
        image.append(char(bits >> 8));
    }
    return image;
}

QStringList texts(const MessageLog &log, QtMsgType type)
{
    QStringList cut;
    for (const QString &text : log.messages(type))
        cut << text.section(QStringLiteral(" \""), 0, 0);
    return cut;
}

} // namespace storedeventlists
