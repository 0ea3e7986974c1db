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
