#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

struct ParameterChange
{
    qint64 time = 0; // ms since the epoch
    qint32 value = 0;
};

// The dated parameter changes of one prisma VENT day archive ("parameter.xml" with the names of
// "parametersmap.xml"): which value a parameter had at a time, device-wide or in a therapy program.
struct PrismaVentParameterLog
{
    QHash<QString, qint32> idByName;
    QMap<qint32, QList<ParameterChange>> changes;
    QMap<qint32, QList<ParameterChange>> programChanges[3];

    qint32 value(const QString &name, qint64 time, bool *found = nullptr) const;
    qint32 programValue(const QString &name, int program, qint64 time, bool *found = nullptr) const;
};

// True when both files parsed and "parameter.xml" has a valid date.
bool loadParameterLog(PrismaVentParameterLog &log, const QByteArray &parameterXml, const QByteArray &parametersMapXml);
// "[+]h:mm:ss[.fff]" as milliseconds; false (ms untouched) when the text does not match.
bool parseParameterTime(const QString &text, qint64 &ms);
// The value in effect at time in a time-sorted list.
qint32 valueAtTime(const QList<ParameterChange> &changes, qint64 time, bool *found = nullptr);
