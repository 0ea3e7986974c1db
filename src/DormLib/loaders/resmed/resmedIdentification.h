#pragma once

#include "DormLib/common/machineInfo.h"

#include <QHash>
#include <QString>

class QJsonObject;
class ResMedEDFInfo;

// Reads the card's "Identification.json" (which wins) or "Identification.tgt" into info and
// values. cardRoot ends with "/". False when no identification file could be used; why (when
// given) then names the file and what is wrong with it. A ".tgt" whose damaged lines (bytes that
// are no text) give neither the serial, the product name nor its code is read without them:
// true, and why says which they are.
bool parseIdentificationFile(const QString &cardRoot, MachineInfo &info, QHash<QString, QString> &values,
                             QString *why = nullptr);
// The identification file parseIdentificationFile reads on the card.
QString identificationFilePath(const QString &cardRoot);
// Applies the "Product" object of "Identification.json"; values may be null.
void parseIdentificationJson(const QJsonObject &product, MachineInfo &info, QHash<QString, QString> *values);
// Applies one line of "Identification.tgt"; returns its key and value (empty for an empty line).
QHash<QString, QString> parseIdentificationLine(const QString &line, MachineInfo &info);
// Opens and parses an STR file; null unless it carries exactly this serial. Caller owns it.
// why, when given, receives the reason a null result has, for a user's warning; serialSource
// (when given) names the file the serial came from in it.
ResMedEDFInfo *openSTRFile(const QString &path, const QString &serial, QString *why = nullptr,
                           const QString &serialSource = QString());
