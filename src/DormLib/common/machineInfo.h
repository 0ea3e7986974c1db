#pragma once

#include "DormLib/common/machineType.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QtGlobal>

// A machine's number inside its profile; names its data folder when the serial is empty.
typedef quint32 MachineID;

// The identity of one device, as its loader reports it. A plain copyable value.
struct MachineInfo
{
    MachineInfo() = default;
    MachineInfo(MachineType type, quint32 capabilities, const QString &loadername, const QString &brand,
                const QString &model, const QString &modelnumber, const QString &serial, const QString &series,
                const QDateTime &lastimported = QDateTime(), qint32 dataversion = 0, const QDate &purgedate = QDate(),
                const QHash<QString, QString> &properties = {})
        : type(type), capabilities(capabilities), loadername(loadername), brand(brand), model(model),
          modelnumber(modelnumber), serial(serial), series(series), lastimported(lastimported),
          dataversion(dataversion), purgedate(purgedate), properties(properties)
    {
    }

    MachineType type = MT_UNKNOWN;
    quint32 capabilities = 0; // capability bits the loader reports
    QString loadername;       // the machine's loader is looked up by this name
    QString brand;
    QString model;
    QString modelnumber;
    QString serial;
    QString series;           // picks the device image
    QDateTime lastimported;
    qint32 dataversion = 0;   // 0: the loader reported none
    QDate purgedate;          // null when not set
    QHash<QString, QString> properties;
};
