#pragma once

#include <QString>
#include <QtGlobal>

class Session;

// Helpers of the daily side panel that its tests use as well.

// True when the session is enabled and holds a stored SpO2 or pulse count above 0.
bool sessionHasOximetryCounts(Session *session);

// "1:30" for 5400 seconds: whole hours, then minutes with two digits.
QString hoursMinutesText(qint64 seconds);

// The style of a side panel table cell that is never broken; with gap it keeps its text apart
// from the cell on its left, as a column of its own.
QString panelCellStyle(bool gap);

// A text from a device, the user or the channel settings, made safe to put in the panel's HTML,
// also inside single- or double-quoted attributes.
QString panelText(const QString &text);
