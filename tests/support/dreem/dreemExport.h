#pragma once

#include <QList>
#include <QString>

// Dreem headband CSV exports for the tests: "#" comment lines, the semicolon-separated header and
// one row per night.
namespace dreemexport {

struct Night
{
    Night(const QString &start, const QString &stop, const QString &hypnogram)
        : start(start)
        , stop(stop)
        , hypnogram(hypnogram)
    {
    }

    QString start;     // "Start Time", ISO 8601
    QString stop;      // "Stop Time"
    QString hypnogram; // "Hypnogram" with its brackets
    QString onset = QStringLiteral("0:07:59");
    QString light = QStringLiteral("3:20:00");
    QString deep = QStringLiteral("1:10:30");
    QString rem = QStringLiteral("1:30:00");
    QString wake = QStringLiteral("0:25:10");
    QString awakenings = QStringLiteral("4");
    QString efficiency = QStringLiteral("93");
};

QByteArray text(const QList<Night> &nights);
bool write(const QString &path, const QList<Night> &nights);

} // namespace dreemexport
