#include "DormLib/loaders/resmed/resmedIdentification.h"

#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

const QString kTgtName = QStringLiteral("Identification.tgt");
const QString kJsonName = QStringLiteral("Identification.json");

// The series a ".tgt" product name names; empty for the S9 family, which has no common marker.
QString tgtSeries(const QString &name)
{
    const auto has = [&name](const char *text) { return name.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("AirSense 11") || has("AirSense11"))
        return QStringLiteral("AirSense 11");
    if (has("AirCurve 11") || has("AirCurve11"))
        return QStringLiteral("AirCurve 11");
    if (has("AirSense 10"))
        return QStringLiteral("AirSense 10");
    if (has("Sleepmate 10"))
        return QStringLiteral("Sleepmate 10");
    if (has("AirCurve 10"))
        return QStringLiteral("AirCurve 10");
    if (has("Lumis"))
        return QStringLiteral("Lumis");
    return QString();
}

// The series a JSON product name names; empty when it names none of the four it knows.
QString jsonSeries(const QString &name)
{
    const auto has = [&name](const char *text) { return name.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("AirSense11") || has("AirSense 11"))
        return QStringLiteral("AirSense 11");
    if (has("AirCurve11") || has("AirCurve 11"))
        return QStringLiteral("AirCurve 11");
    if (has("AirSense10") || has("AirSense 10"))
        return QStringLiteral("AirSense 10");
    if (has("AirCurve10") || has("AirCurve 10"))
        return QStringLiteral("AirCurve 10");
    return QString();
}

// The top-level object of a JSON file; empty for an unparseable one. False when it won't open.
bool readJsonObject(const QString &path, QJsonObject &object)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    object = QJsonDocument::fromJson(bytes).object();
    return true;
}

// Finds the "Product" object of an identification document; false when the path to it is not
// all objects. With report set, names the first missing step.
bool findProduct(const QJsonObject &document, QJsonObject &product, bool report)
{
    const QJsonValue generator = document.value(QStringLiteral("FlowGenerator"));
    if (!generator.isObject()) {
        if (report)
            qDebug() << "No FlowGenerator in Identification.json";
        return false;
    }
    const QJsonValue profiles = generator.toObject().value(QStringLiteral("IdentificationProfiles"));
    if (!profiles.isObject()) {
        if (report)
            qDebug() << "No IdentificationProfiles in FlowGenerator";
        return false;
    }
    const QJsonValue found = profiles.toObject().value(QStringLiteral("Product"));
    if (!found.isObject()) {
        if (report)
            qDebug() << "No Product in Profiles";
        return false;
    }
    product = found.toObject();
    return true;
}

// Applies every line of an open ".tgt" file; values (when given) receive each line's entry.
void readTgtLines(QFile &file, MachineInfo &info, QHash<QString, QString> *values)
{
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine().trimmed());
        const QHash<QString, QString> entry = parseIdentificationLine(line, info);
        if (values) {
            for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
                values->insert(it.key(), it.value());
        }
    }
}

} // namespace

bool parseIdentificationFile(const QString &cardRoot, MachineInfo &info, QHash<QString, QString> &values)
{
    const QString tgt = cardRoot + kTgtName;
    const QString json = cardRoot + kJsonName;

    if (QFileInfo::exists(json)) {
        // The newer file wins; an unusable one is not replaced by the ".tgt" beside it.
        QJsonObject document;
        QJsonObject product;
        if (!readJsonObject(json, document) || !findProduct(document, product, false))
            return false;
        parseIdentificationJson(product, info, &values);
        return true;
    }

    QFile file(tgt);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        qDebug() << "Parsing Identification File " << tgt;
        readTgtLines(file, info, &values);
        file.close();
        return true;
    }
    return false;
}

void parseIdentificationJson(const QJsonObject &product, MachineInfo &info, QHash<QString, QString> *values)
{
    const QString serialKey = QStringLiteral("SerialNumber");
    const QString codeKey = QStringLiteral("ProductCode");
    const QString nameKey = QStringLiteral("ProductName");

    // A member of another type than string reads as empty text.
    if (product.contains(serialKey)) {
        info.serial = product.value(serialKey).toString();
        if (values)
            values->insert(serialKey, info.serial);
    }
    if (product.contains(codeKey)) {
        info.modelnumber = product.value(codeKey).toString();
        if (values)
            values->insert(codeKey, info.modelnumber);
    }
    if (product.contains(nameKey)) {
        info.model = product.value(nameKey).toString();
        if (values)
            values->insert(nameKey, info.model);
        const QString series = jsonSeries(info.model);
        if (!series.isEmpty())
            info.series = series;
    }
}

QHash<QString, QString> parseIdentificationLine(const QString &line, MachineInfo &info)
{
    QHash<QString, QString> entry;
    if (line.isEmpty())
        return entry;

    const int blank = line.indexOf(QLatin1Char(' '));
    const QString first = blank < 0 ? line : line.left(blank);
    const int hash = first.indexOf(QLatin1Char('#'));
    const QString key = hash < 0 ? QString() : first.mid(hash + 1);
    QString value = blank < 0 ? QString() : line.mid(blank + 1);

    if (key == QLatin1String("SRN")) {
        info.serial = value;
    } else if (key == QLatin1String("PCD")) {
        info.modelnumber = value;
    } else if (key == QLatin1String("PNA")) {
        value.replace(QLatin1Char('_'), QLatin1Char(' '));
        QString series = tgtSeries(value);
        if (series.isEmpty()) {
            // S9 names come as "S9 AutoSet" or "AutoSet (S9)"; both read "S9 AutoSet".
            value.replace(QLatin1Char('('), QLatin1Char(' '));
            value.remove(QLatin1Char(')'));
            if (!value.startsWith(QLatin1String("S9"))) {
                value.remove(QLatin1String("S9"));
                value.prepend(QLatin1String("S9 "));
            }
            series = QStringLiteral("S9");
        }
        info.series = series;
        info.model = value.trimmed();
    }
    entry.insert(key, value);
    return entry;
}

ResMedEDFInfo *openSTRFile(const QString &path, const QString &serial, QString *why)
{
    const auto refuse = [&](ResMedEDFInfo *edf, const QString &reason) -> ResMedEDFInfo * {
        if (why)
            *why = reason;
        delete edf;
        return nullptr;
    };
    auto *edf = new ResMedEDFInfo();
    // An import reads the card's STR file and its copies: ProcessSTRfiles names the signals
    // without a range once.
    edf->warnZeroRange = false;
    if (!edf->Open(path)) {
        qWarning() << "Failed to open" << path;
        return refuse(edf, QStringLiteral("cannot be read"));
    }
    if (!edf->Parse()) {
        qDebug() << "Faulty STR file" << path;
        return refuse(edf, edf->isCutShort() ? QStringLiteral("is cut short") : QStringLiteral("is damaged"));
    }
    if (edf->serialnumber != serial) {
        qDebug() << "Identification.tgt Serial number doesn't match" << path;
        return refuse(edf, QStringLiteral("belongs to the device with serial number \"%1\", not \"%2\"")
                               .arg(edf->serialnumber, serial));
    }
    return edf;
}

MachineInfo ResmedLoader::PeekInfo(const QString &path)
{
    if (!Detect(path))
        return MachineInfo();

    const QString tgt = path + QLatin1Char('/') + kTgtName;
    const QString json = path + QLatin1Char('/') + kJsonName;

    if (QFileInfo::exists(json)) {
        QJsonObject document;
        if (!readJsonObject(json, document))
            return MachineInfo();
        if (QFileInfo::exists(tgt))
            qDebug() << "Old Ident.tgt file is ignored";
        QJsonObject product;
        if (!findProduct(document, product, true))
            return MachineInfo();
        MachineInfo info = defaultInfo();
        parseIdentificationJson(product, info, nullptr);
        return info;
    }

    QFile file(tgt);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        MachineInfo info = defaultInfo();
        readTgtLines(file, info, nullptr);
        return info;
    }
    return MachineInfo();
}
