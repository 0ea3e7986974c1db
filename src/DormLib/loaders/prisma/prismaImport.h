#pragma once

#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/import/importTask.h"
#include "DormLib/loaders/prisma/wmedfInfo.h"
#include "DormLib/schema/channel.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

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

// Never fails: a document that does not parse gives empty maps, and error (when given) says why.
PrismaEventFile parsePrismaEventFile(const QByteArray &bytes, QString *error = nullptr);

// One of a session's two files as its task is given it: a file of the card, or an entry of the
// therapy archive, which the task has the loader extract when it reads it.
struct PrismaSessionFile
{
    QString path;  // the file, or the archive that holds the entry; empty when the session has none
    QString entry; // the archive entry; empty for a file

    bool isEntry() const { return !entry.isEmpty(); }
    // What messages name it by.
    QString name() const { return isEntry() ? path + QLatin1Char('/') + entry : path; }
};

// Builds one prisma SMART/SOFT/LINE session from its signal file and event file and hands it to the
// loader. Runs on the pool; touches only its own data, the loader's queue and the context's notes.
//
// A file that cannot be read, or not whole, is named and counted as skipped; what could be read
// is kept. The sources the session is told to the loader by are the files it read whole, or for
// an archive's session the part it was given when both its entries were read whole. An archive's
// session is built under the loader's therapy lock: the entries of one session at a time are
// held, however many tasks run.
class PrismaImport : public ImportTask
{
public:
    // replaces: the machine holds the session and it is read again because its files changed.
    // rank: of a number whose files lie in more than one folder, the folder's place in their
    // order (the loader keeps the first folder's recording); -1 for others.
    PrismaImport(PrismaLoader *loader, SessionID id, const PrismaSessionFile &events, const PrismaSessionFile &signal,
                 bool replaces = false, const FileFingerprint &archivePart = FileFingerprint(), int rank = -1);
    ~PrismaImport() override;

    void run() override;

private:
    Session *build();
    // The files the session is read from, for a message.
    QStringList readFrom() const;
    // The bytes of a file of the card, or of an entry; false, the file named, when they cannot be
    // read. A file read is kept among the sources.
    bool load(const PrismaSessionFile &file, QByteArray &bytes);
    // Names the file (or the archive holding the entry) as one read only in part, or not at all.
    void noteDamage(const PrismaSessionFile &file, const QString &what, const QString &reason);
    void writeSettings(int humidifier);
    void importSignal(ChannelID channel, const QString &label);
    void importEvents(ChannelID channel, const QList<int> &ids);
    void importHumidifierEmpty(int humidifier);

    PrismaLoader *m_loader;
    SessionID m_id;
    PrismaSessionFile m_eventFile;
    PrismaSessionFile m_signalFile;
    bool m_replaces = false;
    FileFingerprint m_archivePart;
    int m_rank = -1;
    // The files read whole, by path.
    QMap<QString, FileFingerprint> m_sources;
    bool m_damaged = false;
    qint64 m_start = 0;
    qint64 m_end = 0;
    WMEDFInfo m_edf;
    PrismaEventFile m_file;
    // Which recording the signal file holds (WMEDFInfo::recordingPart).
    FileFingerprint m_recording;
    Session *m_session = nullptr;
};
