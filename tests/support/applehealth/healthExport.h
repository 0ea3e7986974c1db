#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// Apple Health exports for the tests: "Record" elements of a "HealthData" document, written as the
// XML file itself or inside a zip archive.
namespace healthexport {

extern const QString kWatch; // "Jane’s Apple Watch"
extern const QString kPhone; // "Jane’s iPhone"
extern const QString kOtherApp;

struct Record
{
    QString type; // short form: "SleepAnalysis", "HeartRate"... (the identifier prefix is added)
    QString source;
    QDateTime start;
    QDateTime end;
    QString value;
    QString unit;
};

// The export's date text of t in its own offset ("yyyy-MM-dd HH:mm:ss +hhmm").
QString dateText(const QDateTime &t);

Record sleep(const QString &stage, const QDateTime &start, const QDateTime &end, const QString &source = kWatch);
Record sample(const QString &type, const QDateTime &at, const QString &value, const QString &unit,
              const QString &source = kWatch);

QByteArray xml(const QList<Record> &records, const QString &root = QStringLiteral("HealthData"));
bool writeXml(const QString &path, const QList<Record> &records);
// A zip archive of the named entries.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries);
// An archive as the phone writes it after years of use: about bytes of step counts (records Quilm
// does not import), then records. The XML is written in parts to a file in folder, never held whole.
bool writeLargeZip(const QString &path, const QString &folder, qint64 bytes, const QList<Record> &records);

} // namespace healthexport
