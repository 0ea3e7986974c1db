#pragma once

#include "DormLib/schema/eventList.h"

#include <QStringList>
#include <QVector>
#include <QtGlobal>

class MessageLog;
class TestDatabase;

// Event lists and their session rows for the tests of the event repositories, made the way the
// session store and load make them.
namespace storedeventlists {

// A sessions row of the machine with no session data; its row id, or -1.
qint64 addBareSession(const TestDatabase &db, qint64 machineRowId, qint64 sessionNumber);

// A waveform of the samples from start, rate ms apart; its range tracked from the samples.
EventList waveform(const QVector<qint16> &samples, float rate = 40.0F, qint64 start = 1700000000000LL);
// An event list with one event per time; second values are kept when given (same length).
EventList events(const QVector<qint64> &times, const QVector<qint16> &values, const QVector<qint16> &values2 = {});

// The little-endian image of 16-bit values, written out byte by byte.
QByteArray int16Image(const QVector<qint16> &values);

// The messages of one level, each cut before the driver's quoted reason.
QStringList texts(const MessageLog &log, QtMsgType type);

} // namespace storedeventlists
