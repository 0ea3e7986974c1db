#pragma once

#include <QList>
#include <QString>

// ZEO sleep-manager CSV exports for the tests: the export's header (with columns the importer does
// not read, Notes among them) and one row per night, quoting a field as standard CSV does when it
// holds a comma, a quotation mark or a line break.
namespace zeoexport {

struct Night
{
    Night(const QString &start, const QString &graph) : start(start), graph(graph) {}

    QString start; // "Start of Night" as written
    QString graph; // "Detailed Sleep Graph"
    QString zq = QStringLiteral("70");
    QString timeToZ = QStringLiteral("12");
    QString wake = QStringLiteral("5");
    QString rem = QStringLiteral("90");
    QString light = QStringLiteral("200");
    QString deep = QStringLiteral("60");
    QString awakenings = QStringLiteral("2");
    QString morningFeel = QStringLiteral("3");
    QString notes;
};

QByteArray text(const QList<Night> &nights);
bool write(const QString &path, const QList<Night> &nights);

} // namespace zeoexport
