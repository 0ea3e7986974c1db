#include "DormLib/loaders/prisma/prismaVentParameterLog.h"

#include "DormLib/common/localClock.h"
#include "DormLib/import/edfInfo.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QRegularExpression>

#include <algorithm>

namespace {

qint32 intAttribute(const QDomElement &element, const QString &name)
{
    bool ok = false;
    const qint32 value = element.attribute(name).toInt(&ok);
    return ok ? value : 0;
}

void sortByTime(QMap<qint32, QList<ParameterChange>> &map)
{
    for (auto &list : map) {
        std::stable_sort(list.begin(), list.end(),
                         [](const ParameterChange &a, const ParameterChange &b) { return a.time < b.time; });
    }
}

qint32 lookUp(const PrismaVentParameterLog &log, const QMap<qint32, QList<ParameterChange>> &map,
              const QString &name, qint64 time, bool *found)
{
    if (found)
        *found = false;
    const auto id = log.idByName.constFind(name);
    if (id == log.idByName.constEnd())
        return 0;
    const auto list = map.constFind(*id);
    if (list == map.constEnd())
        return 0;
    return valueAtTime(*list, time, found);
}

} // namespace

bool parseParameterTime(const QString &text, qint64 &ms)
{
    static const QRegularExpression pattern(QStringLiteral("^\\+?(\\d+):(\\d{2}):(\\d{2})(?:\\.(\\d{1,3}))?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const qint64 hours = match.captured(1).toLongLong(&ok);
    // More hour digits than 64 bits hold cannot be a time of day.
    if (!ok || hours > qint64(1) << 40)
        return false;
    const qint64 minutes = match.captured(2).toLongLong();
    const qint64 seconds = match.captured(3).toLongLong();
    const qint64 fraction = match.captured(4).leftJustified(3, QLatin1Char('0')).toLongLong();
    ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
    return true;
}

qint32 valueAtTime(const QList<ParameterChange> &changes, qint64 time, bool *found)
{
    if (found)
        *found = false;
    // The last change at or before time; of equal times the one later in the file.
    const auto after = std::upper_bound(changes.cbegin(), changes.cend(), time,
                                        [](qint64 t, const ParameterChange &c) { return t < c.time; });
    if (after == changes.cbegin())
        return 0;
    if (found)
        *found = true;
    return (after - 1)->value;
}

qint32 PrismaVentParameterLog::value(const QString &name, qint64 time, bool *found) const
{
    return lookUp(*this, changes, name, time, found);
}

qint32 PrismaVentParameterLog::programValue(const QString &name, int program, qint64 time, bool *found) const
{
    if (program < 0 || program > 2) {
        if (found)
            *found = false;
        return 0;
    }
    return lookUp(*this, programChanges[program], name, time, found);
}

bool loadParameterLog(PrismaVentParameterLog &log, const QByteArray &parameterXml, const QByteArray &parametersMapXml)
{
    QDomDocument map;
    if (!map.setContent(parametersMapXml)) {
        qWarning() << "PrismaVent: parametersmap.xml is not valid XML";
        return false;
    }
    const QDomNodeList names = map.elementsByTagName(QStringLiteral("parameter"));
    for (int i = 0; i < names.size(); ++i) {
        const QDomElement e = names.at(i).toElement();
        log.idByName.insert(e.attribute(QStringLiteral("name")), intAttribute(e, QStringLiteral("id")));
    }
    QDomDocument doc;
    if (!doc.setContent(parameterXml)) {
        qWarning() << "PrismaVent: parameter.xml is not valid XML";
        return false;
    }
    const QDate date = QDate::fromString(doc.documentElement().attribute(QStringLiteral("date")), Qt::ISODate);
    if (!date.isValid()) {
        qWarning() << "PrismaVent: parameter.xml has no date";
        return false;
    }
    // Each time on the device's clock, placed as the signal files' header dates are (on the run's
    // clock): a time after noon belongs to a night of its own, which may have another offset than
    // the midnight before.
    const qint64 midnight = deviceClockMs(date, QTime(0, 0));
    const QDomNodeList entries = doc.elementsByTagName(QStringLiteral("parameter"));
    for (int i = 0; i < entries.size(); ++i) {
        const QDomElement e = entries.at(i).toElement();
        qint64 offset = 0;
        if (!parseParameterTime(e.attribute(QStringLiteral("time")), offset))
            continue;
        const ParameterChange change{EDFInfo::instantOf(midnight + offset),
                                     intAttribute(e, QStringLiteral("value"))};
        const qint32 id = intAttribute(e, QStringLiteral("id"));
        if (!e.hasAttribute(QStringLiteral("program"))) {
            log.changes[id].append(change);
            continue;
        }
        const qint32 program = intAttribute(e, QStringLiteral("program"));
        if (program >= 0 && program <= 2)
            log.programChanges[program][id].append(change);
    }
    sortByTime(log.changes);
    for (auto &program : log.programChanges)
        sortByTime(program);
    return true;
}
