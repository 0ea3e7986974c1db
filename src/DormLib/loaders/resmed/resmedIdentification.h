#pragma once

#include "DormLib/common/machineInfo.h"

#include <QHash>
#include <QString>

class QJsonObject;
class ResMedEDFInfo;

// Reads the card's "Identification.json" (which wins) or "Identification.tgt" into info and
// values. cardRoot ends with "/". False when no identification file could be used.
bool parseIdentificationFile(const QString &cardRoot, MachineInfo &info, QHash<QString, QString> &values);
// Applies the "Product" object of "Identification.json"; values may be null.
void parseIdentificationJson(const QJsonObject &product, MachineInfo &info, QHash<QString, QString> *values);
// Applies one line of "Identification.tgt"; returns its key and value (empty for an empty line).
QHash<QString, QString> parseIdentificationLine(const QString &line, MachineInfo &info);
// Opens and parses an STR file; null unless it carries exactly this serial. Caller owns it.
// why, when given, receives the reason a null result has, for a user's warning.
ResMedEDFInfo *openSTRFile(const QString &path, const QString &serial, QString *why = nullptr);
