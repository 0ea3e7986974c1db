// The session half of ProfileImporter: the enabled flags of a 1.x machine folder and the loading
// of its summary and event files into the database.
#include "DormLib/migration/profileImporter.h"

#include "DormLib/common/gzip.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/migration/legacyFolders.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>

#include <algorithm>

namespace {

constexpr quint32 kSessionsInfoMagic = 0xC73216AB;
constexpr qint16 kSessionsInfoFileType = 5;
// A flags file lists one short element per session; a larger one is no such file.
constexpr qint64 kMaxSummariesXmlBytes = 64 * 1024 * 1024;

// The binary flags file; false when it is missing or not such a file, so that the XML is read.
bool readSessionsInfo(const QString &path, QHash<quint32, bool> &map)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_0);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 magic = 0;
    qint16 fileType = 0;
    qint16 version = 0;
    in >> magic >> fileType >> version;
    if (in.status() != QDataStream::Ok || magic != kSessionsInfoMagic || fileType != kSessionsInfoFileType) {
        qWarning() << "ProfileImporter::readSummariesEnabledMap: Sessions.info has unexpected"
                   << "magic/filetype in" << path;
        return false;
    }
    // Version 1 carries the flags as a hash table ahead of the records; it stands in for them
    // when no records follow. Read element by element: the count is outside input.
    QHash<quint32, bool> table;
    if (version == 1) {
        quint32 n = 0;
        in >> n;
        for (quint32 i = 0; i < n && !in.atEnd(); ++i) {
            quint32 id = 0;
            bool flag = false;
            in >> id >> flag;
            if (in.status() != QDataStream::Ok)
                break;
            table.insert(id, flag);
        }
    }
    if (in.atEnd()) {
        map = table;
        return true;
    }
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count && !in.atEnd(); ++i) {
        quint32 id = 0;
        qint8 flag = 0;
        in >> id >> flag;
        if (in.status() != QDataStream::Ok)
            break;
        map.insert(id, (flag & 1) != 0);
    }
    return true;
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > kMaxSummariesXmlBytes) {
        qWarning() << "ProfileImporter::readSummariesEnabledMap: file too large, ignored:" << path;
        return {};
    }
    return file.readAll();
}

} // namespace

QHash<quint32, bool> ProfileImporter::readSummariesEnabledMap(const QString &machinePath)
{
    QHash<quint32, bool> map;
    if (readSessionsInfo(machinePath + QStringLiteral("/Sessions.info"), map))
        return map;
    map.clear();

    const QString xmlPath = machinePath + QStringLiteral("/Summaries.xml");
    QByteArray document = readSmallFile(xmlPath);
    if (document.isEmpty()) {
        const QByteArray compressed = readSmallFile(machinePath + QStringLiteral("/Summaries.xml.gz"));
        if (!compressed.isEmpty())
            document = gUncompress(compressed);
    }
    if (document.isEmpty())
        return map;

    QDomDocument doc;
    QString message;
    int line = 0;
    if (!doc.setContent(document, false, &message, &line)) {
        qWarning() << "ProfileImporter::readSummariesEnabledMap: XML parse error in" << xmlPath << "line" << line
                   << ":" << message;
        return map;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName().compare(QLatin1String("sessions"), Qt::CaseInsensitive) != 0)
        return map;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        bool ok = false;
        const quint32 id = e.attribute(QStringLiteral("id"), QStringLiteral("0")).toUInt(&ok, 10);
        if (!ok)
            continue;
        const int enabled = e.attribute(QStringLiteral("enabled"), QStringLiteral("1")).toInt(&ok, 10);
        map.insert(id, ok && enabled != 0);
    }
    return map;
}

Machine *ProfileImporter::findMachineForFolder(Profile *profile, const QString &folderName)
{
    const QList<Machine *> machines = profile->GetMachines();
    const int underscore = int(folderName.lastIndexOf(QLatin1Char('_')));
    const QString serialKey = underscore >= 0 ? folderName.mid(underscore + 1) : folderName;
    for (Machine *m : machines) {
        if (m->serial() == serialKey)
            return m;
    }
    for (Machine *m : machines) {
        if (m->hexID() == folderName)
            return m;
    }
    for (Machine *m : machines) {
        if (folderName.contains(m->serial()) || folderName.contains(m->hexID()))
            return m;
    }
    const QList<Machine *> cpaps = profile->GetMachines(MT_CPAP);
    if (cpaps.size() == 1)
        return cpaps.first();
    qWarning() << "Could not find machine for folder:" << folderName;
    return nullptr;
}

bool ProfileImporter::loadFolderInTransaction(Machine *machine, const QString &sourcePath, const QString &folderName,
                                              const QString &savingMessage)
{
    DatabaseManager &db = DatabaseManager::instance();
    if (!db.transaction()) {
        errorText = tr("Failed to start transaction for machine: %1").arg(folderName);
        return false;
    }
    if (!loadMachineSessions(machine, sourcePath + QLatin1Char('/') + folderName)) {
        db.rollback();
        return false;
    }
    reportProgress(40 + sessionsLoaded * 45 / std::max(sessionsTotal, 1), 100, savingMessage);
    if (!db.commit()) {
        errorText = tr("Failed to commit sessions for machine: %1").arg(folderName);
        return false;
    }
    return true;
}

bool ProfileImporter::loadSessionData(Profile *profile, const QString &sourcePath)
{
    const QStringList folders = legacyfolders::machineFolders(sourcePath);
    const int n = int(folders.size());
    if (n == 0) {
        errorText = tr("No machine folders found in source profile");
        return false;
    }
    QStringList unmatched;
    for (int k = 1; k <= n; ++k) {
        const QString &name = folders.at(k - 1);
        reportProgress(40 + k * 45 / n, 100, tr("Loading machine %1 of %2...").arg(k).arg(n));
        Machine *machine = findMachineForFolder(profile, name);
        if (!machine) {
            const QList<Machine *> machines = profile->GetMachines();
            qWarning() << "Could not find machine for folder" << name;
            qWarning() << "Available machines:" << machines.size();
            for (Machine *m : machines)
                qWarning() << "  - Machine hexid:" << m->hexID() << "serial:" << m->serial()
                           << "loader:" << m->loaderName() << "type:" << int(m->type());
            unmatched.append(name);
            continue;
        }
        if (!loadFolderInTransaction(machine, sourcePath, name,
                                     tr("Saving sessions for machine %1 of %2...").arg(k).arg(n)))
            return false;
    }
    if (unmatched.isEmpty())
        return true;

    // Process of elimination: the machines no folder claimed take the folders nothing matched.
    QSet<Machine *> assigned;
    for (const QString &name : folders) {
        if (unmatched.contains(name))
            continue;
        if (Machine *m = findMachineForFolder(profile, name))
            assigned.insert(m);
    }
    QList<Machine *> free;
    for (Machine *m : profile->GetMachines()) {
        if (!assigned.contains(m))
            free.append(m);
    }
    if (free.size() != unmatched.size()) {
        errorText = tr("Could not match machine folder(s) to imported profile: %1")
                        .arg(unmatched.join(QStringLiteral(", ")));
        return false;
    }
    for (const QString &name : std::as_const(unmatched)) {
        const auto cpap = std::find_if(free.begin(), free.end(), [](Machine *m) { return m->type() == MT_CPAP; });
        Machine *candidate = cpap != free.end() ? *cpap : free.first();
        qWarning() << "ProfileImporter: Using process-of-elimination to assign folder" << name
                   << "to machine serial:" << candidate->serial() << "hexid:" << candidate->hexID();
        free.removeOne(candidate);
        if (!loadFolderInTransaction(candidate, sourcePath, name, tr("Saving sessions...")))
            return false;
    }
    return true;
}

bool ProfileImporter::loadMachineSessions(Machine *machine, const QString &machinePath)
{
    const QString summaries = machinePath + QStringLiteral("/Summaries");
    if (!QFileInfo(summaries).isDir()) {
        qDebug() << "ProfileImporter::loadMachineSessions: No Summaries folder for" << machinePath;
        return true;
    }
    const QStringList files = legacyfolders::entries(summaries, QDir::Files, {QStringLiteral("*.000")});
    if (files.isEmpty()) {
        qDebug() << "ProfileImporter::loadMachineSessions: No session files found in" << summaries;
        return true;
    }
    sessionsTotal += int(files.size());
    const QHash<quint32, bool> enabled = readSummariesEnabledMap(machinePath);
    int failedSessions = 0;
    int failedEvents = 0;

    for (const QString &name : files) {
        if (cancelled) {
            errorText = tr("Import cancelled by user");
            return false;
        }
        const QString baseName = name.section(QLatin1Char('.'), 0, 0);
        bool ok = false;
        const quint32 id = baseName.toUInt(&ok, 16);
        if (!ok) {
            qWarning() << "ProfileImporter::loadMachineSessions: Invalid session filename:" << name;
            continue;
        }
        auto *session = new Session(machine, id);
        if (!session->LoadSummaryFromFile(summaries + QLatin1Char('/') + name)) {
            qWarning() << "ProfileImporter::loadMachineSessions: Failed to load summary:" << name;
            delete session;
            continue;
        }
        if (!enabled.value(id, true))
            session->setEnabled(false);
        const QString events = machinePath + QStringLiteral("/Events/") + baseName + QStringLiteral(".001");
        if (QFileInfo::exists(events) && !session->LoadEventsFromFile(events))
            qWarning() << "ProfileImporter::loadMachineSessions: Failed to load events:" << events;
        if (!session->StoreToDatabase()) {
            qWarning() << "ProfileImporter::loadMachineSessions: Failed to store session to database:" << name;
            delete session;
            ++failedSessions;
            continue;
        }
        if (!session->eventlist().isEmpty() && !session->StoreEventsToDatabase()) {
            const QString sql = DatabaseManager::instance().lastError().text();
            if (sql.isEmpty())
                qWarning() << "ProfileImporter::loadMachineSessions: Failed to store events for session:" << name;
            else
                qWarning() << "ProfileImporter::loadMachineSessions: Failed to store events for session:" << name
                           << QStringLiteral("(SQL: %1)").arg(sql);
            if (firstFailureFile.isEmpty()) {
                firstFailureFile = name;
                firstFailureSql = sql;
            }
            ++failedEvents;
        }
        // The machine owns what it takes; a session it refuses is ours to delete.
        if (!machine->AddSplitSession(session, false))
            delete session;
        ++sessionsLoaded;
        if (sessionsLoaded % 5 == 0 || sessionsLoaded == sessionsTotal)
            reportProgress(40 + sessionsLoaded * 45 / std::max(sessionsTotal, 1), 100,
                           tr("Loaded %1 of %2 sessions...").arg(sessionsLoaded).arg(sessionsTotal));
    }

    if (failedSessions == 0 && failedEvents == 0)
        return true;
    errorText = tr("Session persistence failures: %1 session(s) and %2 event set(s) failed to store")
                    .arg(failedSessions)
                    .arg(failedEvents);
    if (!firstFailureFile.isEmpty()) {
        errorText += QStringLiteral(" (first failure: %1").arg(firstFailureFile);
        if (!firstFailureSql.isEmpty())
            errorText += QStringLiteral("; SQL: %1").arg(firstFailureSql);
        errorText += QLatin1Char(')');
    }
    return false;
}
