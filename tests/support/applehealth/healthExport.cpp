#include "support/applehealth/healthExport.h"

#include "DormLib/common/zipFile.h"

#include "support/sleepstage/fileImport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace healthexport {

const QString kWatch = QStringLiteral("Jane\u2019s Apple\u00A0Watch");
const QString kPhone = QStringLiteral("Jane\u2019s iPhone");
const QString kOtherApp = QStringLiteral("SleepTracker Pro");

QString dateText(const QDateTime &t)
{
    const int offset = t.offsetFromUtc() / 60;
    const QChar sign = offset < 0 ? u'-' : u'+';
    const int a = std::abs(offset);
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + sign
        + QStringLiteral("%1%2").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0'));
}

Record sleep(const QString &stage, const QDateTime &start, const QDateTime &end, const QString &source)
{
    return {QStringLiteral("SleepAnalysis"),
            source,
            start,
            end,
            QStringLiteral("HKCategoryValueSleepAnalysis") + stage,
            QString()};
}

Record sample(const QString &type, const QDateTime &at, const QString &value, const QString &unit,
              const QString &source)
{
    return {type, source, at, at, value, unit};
}

QByteArray xml(const QList<Record> &records, const QString &root)
{
    QString text = QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE %1 [\n<!ELEMENT %1 (Record*)>\n]>\n"
                       "<%1 locale=\"en_US\">\n <ExportDate value=\"2024-01-01 00:00:00 +0000\"/>\n"
                       " <Me HKCharacteristicTypeIdentifierDateOfBirth=\"\"/>\n")
                       .arg(root);
    for (const Record &r : records) {
        const QString prefix = r.type == QStringLiteral("SleepAnalysis") ? QStringLiteral("HKCategoryTypeIdentifier")
                                                                         : QStringLiteral("HKQuantityTypeIdentifier");
        text += QStringLiteral(" <Record type=\"%1%2\" sourceName=\"%3\" sourceVersion=\"10.1\"")
                    .arg(prefix, r.type, r.source.toHtmlEscaped());
        if (!r.unit.isEmpty())
            text += QStringLiteral(" unit=\"%1\"").arg(r.unit);
        text += QStringLiteral(
                    " creationDate=\"%1\" startDate=\"%2\" endDate=\"%3\" value=\"%4\">\n"
                    "  <MetadataEntry key=\"HKTimeZone\" value=\"Europe/Berlin\"/>\n </Record>\n")
                    .arg(dateText(r.end), dateText(r.start), dateText(r.end), r.value);
    }
    text += QStringLiteral("</%1>\n").arg(root);
    return text.toUtf8();
}

bool writeXml(const QString &path, const QList<Record> &records)
{
    return fileimport::writeText(path, xml(records));
}

bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    QTemporaryDir staging;
    if (!staging.isValid())
        return false;
    ZipFile zip;
    if (!zip.Open(path))
        return false;
    for (const auto &entry : entries) {
        const QString file = staging.filePath(entry.first);
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !fileimport::writeText(file, entry.second)
            || !zip.AddFile(file, entry.first))
            return false;
    }
    return zip.Close();
}

bool writeLargeZip(const QString &path, const QString &folder, qint64 bytes, const QList<Record> &records)
{
    QList<Record> steps;
    const QDateTime first(QDate(2016, 1, 1), QTime(8, 0));
    for (int n = 0; n < 1000; ++n)
        steps.append(sample(QStringLiteral("StepCount"), first.addSecs(qint64(n) * 1800), QString::number(n * 7 % 900),
                            QStringLiteral("count"), kPhone));
    const QByteArray document = xml(records);
    const qsizetype firstRecord = document.indexOf(" <Record");
    const QByteArray stepText = xml(steps);
    const QByteArray block =
        stepText.mid(stepText.indexOf(" <Record"), stepText.lastIndexOf("</HealthData>") - stepText.indexOf(" <Record"));
    const QString xmlPath = folder + QStringLiteral("/export.xml");
    QFile file(xmlPath);
    if (firstRecord < 0 || block.isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    bool ok = file.write(document.left(firstRecord)) == firstRecord;
    for (qint64 written = 0; ok && written < bytes; written += block.size())
        ok = file.write(block) == block.size();
    ok = ok && file.write(document.mid(firstRecord)) == document.size() - firstRecord;
    file.close();
    ZipFile zip;
    ok = ok && zip.Open(path) && zip.AddFile(xmlPath, QStringLiteral("apple_health_export/export.xml")) && zip.Close();
    QFile::remove(xmlPath);
    return ok;
}

} // namespace healthexport
