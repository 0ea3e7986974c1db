#pragma once

#include "DormLib/import/importTask.h"
#include "DormLib/loaders/prisma/wmedfInfo.h"
#include "DormLib/schema/channel.h"

#include <QByteArray>
#include <QList>
#include <QMap>

class PrismaLoader;
class Session;

struct PrismaRespEvent
{
    qint32 endTime = 0;  // ms from the start of the recording
    qint32 duration = 0; // whole seconds
    qint32 pressure = 0;
    qint32 strength = 0;
};

struct PrismaParameterChange
{
    qint32 time = 0; // ms from the start of the recording
    qint32 value = 0;
};

// One session's event file: the settings in force, the respiratory events by id and the logged
// parameter changes by parameter, each in time order.
struct PrismaEventFile
{
    QMap<qint32, qint32> settings;
    QMap<qint32, QList<PrismaRespEvent>> respEvents;
    QMap<qint32, QList<PrismaParameterChange>> parameterChanges;
};

// Never fails: a document that does not parse gives empty maps.
PrismaEventFile parsePrismaEventFile(const QByteArray &bytes);

// Builds one prisma SMART/SOFT/LINE session from its signal file and event file and hands it to the
// loader's import context. Runs on the pool; touches only its own data and the context.
class PrismaImport : public ImportTask
{
public:
    // signalName (a path or an archive entry) names the signal file in messages.
    PrismaImport(PrismaLoader *loader, SessionID id, const QByteArray &events, const QByteArray &signalData,
                 const QString &signalName);
    ~PrismaImport() override;

    void run() override;

private:
    Session *build();
    void writeSettings(int humidifier);
    void importSignal(ChannelID channel, const QString &label);
    void importEvents(ChannelID channel, const QList<int> &ids);
    void importHumidifierEmpty(int humidifier);

    PrismaLoader *m_loader;
    SessionID m_id;
    QByteArray m_events;
    QByteArray m_signal;
    QString m_signalName;
    qint64 m_start = 0;
    qint64 m_end = 0;
    WMEDFInfo m_edf;
    PrismaEventFile m_file;
    Session *m_session = nullptr;
};
