#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

class Session;

// A detailed session waiting for its signals: where its samples lie in the detail blocks.
struct WeinmannSessionRecord
{
    Session *session = nullptr;
    // On the device's clock (its fields as UTC): the record's time, in ms, and that plus the start
    // delay.
    qint64 deviceStart = 0;
    QDateTime start;
    qint64 flowOffset = 0, flowCount = 0;
    qint64 statusOffset = 0, statusCount = 0;
    qint64 pressureOffset = 0, pressureCount = 0;
    qint64 ventilationOffset = 0, ventilationCount = 0;
    qint64 eventOffset = 0, eventCount = 0;
    // The day record's bytes but for its offsets, for the session's part of the file.
    QByteArray recordBytes;
};
