#include "DormLib/loaders/resmed/resmedIdentification.h"

#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>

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
// why (when given) receives what is wrong with a file that won't open or is no JSON object.
bool readJsonObject(const QString &path, QJsonObject &object, QString *why = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    object = document.object();
    if (why && !document.isObject()) {
        *why = document.isNull() ? QStringLiteral("%1 is damaged: %2 at byte %3").arg(path, error.errorString()).arg(error.offset)
                                 : QStringLiteral("%1 is damaged: it holds no JSON object").arg(path);
    }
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

// Keys whose values make the machine: a damaged one cannot be passed over.
bool identityKey(const QString &key)
{
    return key == QLatin1String("SRN") || key == QLatin1String("PNA") || key == QLatin1String("PCD");
}

// A line a device wrote holds text only; a changed byte shows as a character that is not valid
// UTF-8 or as a control character.
bool damagedLine(const QString &line)
{
    return std::any_of(line.cbegin(), line.cend(), [](QChar c) {
        return c == QChar::ReplacementCharacter || (c.unicode() < 0x20 && c != QLatin1Char('\t'));
    });
}

// A line of an Identification.tgt that is not text: its number (from 1) and the key it seems to have.
struct DamagedTgtLine
{
    int number = 0;
    QString key;
};

// Applies every line of an open ".tgt" file; values (when given) receive each line's entry.
// Damaged lines are left out and listed in damaged (when given).
void readTgtLines(QFile &file, MachineInfo &info, QHash<QString, QString> *values,
                  QList<DamagedTgtLine> *damaged = nullptr)
{
    int number = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine().trimmed());
        ++number;
        if (damaged && damagedLine(line)) {
            MachineInfo ignored;
            damaged->append({number, parseIdentificationLine(line, ignored).keys().value(0)});
            continue;
        }
        const QHash<QString, QString> entry = parseIdentificationLine(line, info);
        if (values) {
            for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
                values->insert(it.key(), it.value());
        }
    }
}

} // namespace

QString identificationFilePath(const QString &cardRoot)
{
    return QFileInfo::exists(cardRoot + kJsonName) ? cardRoot + kJsonName : cardRoot + kTgtName;
}

bool parseIdentificationFile(const QString &cardRoot, MachineInfo &info, QHash<QString, QString> &values,
                             QString *why)
{
    const QString tgt = cardRoot + kTgtName;
    const QString json = cardRoot + kJsonName;
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };

    if (QFileInfo::exists(json)) {
        // The newer file wins; an unusable one is not replaced by the ".tgt" beside it.
        QJsonObject document;
        QJsonObject product;
        QString wrong;
        if (!readJsonObject(json, document, &wrong))
            return refuse(wrong);
        if (!findProduct(document, product, false)) {
            return refuse(wrong.isEmpty() ? QStringLiteral("%1 holds no \"FlowGenerator\", \"IdentificationProfiles\", "
                                                           "\"Product\" object")
                                                .arg(json)
                                          : wrong);
        }
        parseIdentificationJson(product, info, &values);
        return true;
    }

    QFile file(tgt);
    if (!file.exists())
        return refuse(QStringLiteral("%1 holds neither %2 nor %3").arg(cardRoot, kTgtName, kJsonName));
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("%1 cannot be read: %2").arg(tgt, file.errorString()));
    qDebug() << "Parsing Identification File " << tgt;
    QList<DamagedTgtLine> damaged;
    readTgtLines(file, info, &values, &damaged);
    file.close();
    if (damaged.isEmpty())
        return true;
    QStringList numbers;
    for (const DamagedTgtLine &line : std::as_const(damaged))
        numbers.append(QString::number(line.number));
    const QString text = QStringLiteral("%1 is damaged: %2 %3 %4 characters that are not text")
                             .arg(tgt,
                                  damaged.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
                                  numbers.join(QStringLiteral(", ")),
                                  damaged.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"));
    // Without its serial, name or product code the device is not known for sure.
    const bool identity = info.serial.isEmpty()
        || std::any_of(damaged.cbegin(), damaged.cend(), [](const DamagedTgtLine &line) { return identityKey(line.key); });
    if (identity)
        return refuse(text);
    if (why)
        *why = text;
    return true;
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

ResMedEDFInfo *openSTRFile(const QString &path, const QString &serial, QString *why, const QString &serialSource)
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
        QString reason = QStringLiteral("belongs to the device with serial number \"%1\", not \"%2\"")
                             .arg(edf->serialnumber, serial);
        // One of the two files is damaged, or they come from different devices.
        if (!serialSource.isEmpty())
            reason += QStringLiteral(" that %1 gives").arg(serialSource);
        return refuse(edf, reason);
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
