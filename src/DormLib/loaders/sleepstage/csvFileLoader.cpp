#include "DormLib/loaders/sleepstage/csvFileLoader.h"

#include "DormLib/common/csvReader.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QScopeGuard>

#include <zlib.h>

namespace {

const int kStoreBatch = 32;

QString wholeFileHash(const QByteArray &data)
{
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()),
                              uInt(data.size()));
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0'));
}

} // namespace

CsvFileLoader::CsvFileLoader(MachineType type) : MachineLoader(type) {}

bool CsvFileLoader::Detect(const QString &)
{
    return false;
}

int CsvFileLoader::Open(const QString &)
{
    return 0;
}

bool CsvFileLoader::refuses(QFile &)
{
    return false;
}

int CsvFileLoader::OpenFiles(const QStringList &paths)
{
    m_clock = clockOf(paths);
    m_inRun = true;
    const auto runEnds = qScopeGuard([this] { m_inRun = false; });
    return MachineLoader::OpenFiles(paths);
}

DeviceClock CsvFileLoader::clockOf(const QStringList &paths) const
{
    DeviceClock clock;
    if (!rowsAreRecordings())
        return clock;
    const QByteArray separatorBytes = separator().toUtf8();
    for (const QString &path : paths) {
        QFile file(path);
        if (!path.toLower().endsWith(QStringLiteral(".csv")) || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        const QList<RawRow> rows = rawRows(data, separatorBytes, commentMarker().toUtf8(), true);
        if (rows.isEmpty())
            continue;
        const QStringList header = fieldsOf(data, rows.first());
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const QStringList fields = fieldsOf(data, rows.at(r));
            if (fields.size() > header.size())
                continue;
            QHash<QString, QString> named;
            for (qsizetype i = 0; i < fields.size(); ++i)
                named.insert(header.at(i), fields.at(i));
            qint64 start = 0;
            qint64 end = 0;
            if (recordingOf(named, start, end))
                clock.addRecording(start, end);
        }
    }
    return clock;
}

bool CsvFileLoader::recordingOf(const QHash<QString, QString> &, qint64 &, qint64 &) const
{
    return false;
}

QStringList CsvFileLoader::fieldsOf(const QByteArray &data, const RawRow &row) const
{
    QByteArray bytes = data.mid(row.start, row.length);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CSVReader csv(&buffer, separator(), commentMarker());
    csv.setQuoting(true);
    QStringList fields;
    csv.readRow(fields);
    return fields;
}

int CsvFileLoader::OpenFile(const QString &path)
{
    if (!path.toLower().endsWith(QStringLiteral(".csv")))
        return -1;
    const QString unusable = notAReadableFile(QFileInfo(path));
    if (!unusable.isEmpty()) {
        noteUnreadFile(context(), logName() + QStringLiteral("::OpenFile"), path, QStringLiteral("has been ignored"),
                       unusable);
        return -1;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << openFailureText() << terminalSafe(path);
        noteUnreadFile(context(), logName() + QStringLiteral("::OpenFile"), path, QStringLiteral("has been ignored"),
                       QStringLiteral("it cannot be opened: ") + file.errorString());
        return -1;
    }
    if (refuses(file))
        return -1;
    if (!m_inRun)
        m_clock = clockOf({path});

    m_machine = nullptr;
    m_fileSessions.clear();
    m_unchangedNights.clear();
    m_sources = ImportedSources();
    m_taken.clear();
    m_stored = 0;
    m_storeFailed = false;
    const bool read = readSessions(file, path);
    m_fileSessions.clear();
    m_unchangedNights.clear();
    if (!read) {
        // Refused before any session was handed over: nothing of the file is kept.
        QMutexLocker lock(&sessionMutex);
        qDeleteAll(std::exchange(newSessions, {}));
        return -1;
    }
    storeHandedOver();
    if (!m_storeFailed && m_machine)
        noteTakenParts();
    m_taken.clear();
    // The rows' sources go with their nights, so the machine has its row by now.
    if (!m_storeFailed && m_machine && m_machine->m_databaseId > 0 && !m_sources.store(m_machine->m_databaseId))
        m_storeFailed = true;
    if (m_storeFailed) {
        qWarning().noquote() << QStringLiteral("%1::OpenFile: the sessions of %2 could not be stored")
                                    .arg(logName(), terminalSafe(path));
        return -1;
    }
    return m_stored;
}

void CsvFileLoader::storeHandedOver()
{
    if (queuedSessionCount() == 0)
        return;
    int stored = 0;
    if (!finishAddingSessions(&stored))
        m_storeFailed = true;
    m_stored += stored;
}

QString CsvFileLoader::logName() const
{
    return loaderName() + QStringLiteral("Loader");
}

bool CsvFileLoader::readSessions(QIODevice &file, const QString &path)
{
    const QFileInfo info(path);
    if (unchangedSinceRead(defaultInfo(), info))
        return true;

    const QByteArray data = file.readAll();
    const QList<RawRow> rows = rawRows(data, separator().toUtf8(), commentMarker().toUtf8(), true);
    const QString log = logName() + QStringLiteral("::readSessions");
    if (rows.isEmpty()) {
        noteUnreadFile(context(), log, path, QStringLiteral("has been ignored"), QStringLiteral("no header row"));
        return false;
    }
    if (!rows.first().ended) {
        noteUnreadFile(context(), log, path, QStringLiteral("has been ignored"),
                       QStringLiteral("it ends inside its header row"));
        return false;
    }
    const QStringList header = fieldsOf(data, rows.first());
    if (!machineFor(defaultInfo()))
        return false;

    QList<FileFingerprint> parts;
    parts.reserve(rows.size());
    for (qsizetype r = 1; r < rows.size(); ++r)
        parts.append(
            ImportedFiles::ofPart(info.fileName(), QByteArrayView(data).sliced(rows.at(r).start, rows.at(r).length)));
    const QList<bool> unchanged = markUnchanged(parts);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        if (unchanged.at(r - 1))
            continue;
        const QString rowName = QStringLiteral("row %1 (line %2)").arg(r).arg(rows.at(r).line);
        const QStringList fields = fieldsOf(data, rows.at(r));
        m_rowDamage.clear();
        if (fields.size() > header.size()) {
            notePart(path, rowName,
                     QStringLiteral("has %1 fields where the header names %2").arg(fields.size()).arg(header.size()));
            continue;
        }
        if (fields.size() < header.size())
            m_rowDamage =
                QStringLiteral("it has %1 fields where the header names %2").arg(fields.size()).arg(header.size());
        QHash<QString, QString> named;
        for (qsizetype i = 0; i < fields.size(); ++i)
            named.insert(header.at(i), fields.at(i));
        if (Session *session = readRow(named))
            takePart(session, parts.at(r - 1), path, rowName,
                     keyColumn().isEmpty() ? QString() : named.value(keyColumn()));
        else if (!m_rowDamage.isEmpty())
            notePart(path, rowName, m_rowDamage);
    }
    noteReadThrough(info, data);
    if (m_unchangedNights.isEmpty() && m_fileSessions.isEmpty() && m_nightsPassedOver == 0) {
        noteUnreadFile(context(), log, path, QStringLiteral("gave nothing"), QStringLiteral("it holds no night"));
        return false;
    }
    return true;
}

bool CsvFileLoader::unchangedSinceRead(const MachineInfo &info, const QFileInfo &file)
{
    m_nightsPassedOver = 0;
    m_machine = ImportStore::findMachine(p_profile, info);
    if (!m_machine)
        return false;
    m_sources.load(m_machine->m_databaseId);
    Machine *machine = m_machine;
    return m_sources.unchangedSinceReadThrough(
        file, [machine](const QString &night) { return machine->SessionExists(night.toUInt()) != nullptr; });
}

QList<bool> CsvFileLoader::markUnchanged(const QList<FileFingerprint> &parts)
{
    QList<bool> unchanged;
    unchanged.reserve(parts.size());
    for (const FileFingerprint &part : parts) {
        const QString night = m_sources.unitOfPart(part);
        const bool held = !night.isEmpty() && m_machine && m_machine->SessionExists(night.toUInt());
        if (held)
            m_unchangedNights.insert(night);
        unchanged.append(held);
    }
    return unchanged;
}

void CsvFileLoader::noteReadThrough(const QFileInfo &file, const QByteArray &data)
{
    m_sources.noteReadThrough({file.fileName(), file.size(),
                               file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch(),
                               wholeFileHash(data)});
}

SessionID CsvFileLoader::heldNight(SessionID id, const QString &keyed) const
{
    if (m_machine->SessionExists(id))
        return id;
    // A run at another UTC offset read the same row into another id.
    const QStringList nights = keyed.isEmpty() ? QStringList() : m_sources.unitsOfFile(keyed);
    if (nights.size() == 1 && m_machine->SessionExists(nights.first().toUInt()))
        return nights.first().toUInt();
    return 0;
}

void CsvFileLoader::takePart(Session *session, const FileFingerprint &part, const QString &path, const QString &where,
                             const QString &key)
{
    const SessionID id = session->session();
    // The row under its key as well: a name no other row of the file has.
    QList<FileFingerprint> sources{part};
    if (!key.isEmpty()) {
        sources.append(part);
        sources.last().fileName += QLatin1Char('#') + key;
    }
    const SessionID replaced = heldNight(id, key.isEmpty() ? QString() : sources.last().fileName);
    if (replaced != 0 && replaced != id && !context()) {
        // Without a run to settle it, nothing stored is replaced.
        ++m_nightsPassedOver;
        delete session;
        return;
    }
    if (replaced != 0) {
        if (!m_rowDamage.isEmpty()) {
            // Stored from a part that looked whole: a damaged one does not replace it.
            notePart(path, where, m_rowDamage + QStringLiteral("; the night stored before is kept"),
                     daySplitDate(session->first() / 1000));
            delete session;
            return;
        }
        qDebug().noquote() << logName() << "the part of night" << replaced << "in" << terminalSafe(path)
                           << "changed; it is read again";
    } else if (!m_rowDamage.isEmpty()) {
        notePart(path, where, m_rowDamage + QStringLiteral("; what it holds is imported"),
                 daySplitDate(session->first() / 1000));
        // Not read whole: read again next time, and then what the row holds takes its place.
        for (FileFingerprint &source : sources)
            source.size = -1;
    }
    // Noted once the store has decided (noteTakenParts).
    m_taken.append({id, replaced, sources});
    handOver(session, replaced, replaced && !m_sources.readWhole(ImportedSources::unitName(replaced)));
}

void CsvFileLoader::noteTakenParts()
{
    const ImportContext *run = context();
    for (const Taken &taken : std::as_const(m_taken)) {
        // Left out for the longer copy stored, or read again as another recording than the one
        // held: what was stored keeps its notes, and the next run meets the part again.
        if (run && (run->keptLonger(taken.id) || (taken.replaced && run->skippedReadingOf(taken.id))))
            continue;
        if (!m_machine->SessionExists(taken.id))
            continue;
        m_sources.setSources(ImportedSources::unitName(taken.id), taken.sources);
        if (taken.replaced && taken.replaced != taken.id && !m_machine->SessionExists(taken.replaced))
            m_sources.drop(ImportedSources::unitName(taken.replaced));
    }
    m_taken.clear();
}

void CsvFileLoader::notePart(const QString &path, const QString &where, const QString &what, const QDate &night)
{
    qWarning().noquote() << QStringLiteral("%1::readSessions: %2 %3 could not be read whole: %4")
                                .arg(logName(), terminalSafe(path), where, what);
    if (context())
        context()->NoteSkippedFile(path, where + QStringLiteral(": ") + what, night);
}

void CsvFileLoader::rowDamage(const QString &why)
{
    if (m_rowDamage.isEmpty())
        m_rowDamage = why;
}

void CsvFileLoader::clearRowDamage()
{
    m_rowDamage.clear();
}

QList<CsvFileLoader::RawRow> CsvFileLoader::rawRows(const QByteArray &data, const QByteArray &separator,
                                                    const QByteArray &comment, bool quoting, bool keepEmpty)
{
    QList<RawRow> rows;
    qsizetype i = 0;
    int line = 1;
    const qsizetype n = data.size();
    if (!quoting && comment.isEmpty()) {
        // Plain lines: each ends at its line break.
        while (i < n) {
            const qsizetype end = data.indexOf('\n', i);
            RawRow row;
            row.start = i;
            row.line = line++;
            row.ended = end >= 0;
            row.length = (end >= 0 ? end : n) - i;
            if (row.length > 0 && data.at(i + row.length - 1) == '\r')
                --row.length;
            if (row.length > 0 || keepEmpty)
                rows.append(row);
            i = end >= 0 ? end + 1 : n;
        }
        return rows;
    }
    while (i < n) {
        RawRow row;
        row.start = i;
        row.line = line;
        bool fieldStart = true;
        bool inQuotes = false;
        while (i < n) {
            const char c = data.at(i);
            if (inQuotes) {
                if (c == '"' && i + 1 < n && data.at(i + 1) == '"') {
                    i += 2;
                    continue;
                }
                if (c == '"')
                    inQuotes = false;
                else if (c == '\n')
                    ++line;
                ++i;
                continue;
            }
            if (c == '\n')
                break;
            if (!comment.isEmpty() && QByteArrayView(data).sliced(i).startsWith(comment)) {
                // The rest of the line is no part of the row.
                row.length = i - row.start;
                while (i < n && data.at(i) != '\n')
                    ++i;
                break;
            }
            if (!separator.isEmpty() && QByteArrayView(data).sliced(i).startsWith(separator)) {
                fieldStart = true;
                i += separator.size();
                continue;
            }
            if (quoting && fieldStart && c == '"')
                inQuotes = true;
            fieldStart = false;
            ++i;
        }
        if (row.length < 0)
            row.length = i - row.start;
        if (i < n) {
            row.ended = true;
            ++i;
            ++line;
        }
        if (row.length > 0 && data.at(row.start + row.length - 1) == '\r')
            --row.length;
        if (row.length > 0 || keepEmpty)
            rows.append(row);
    }
    return rows;
}

Session *CsvFileLoader::readRow(const QHash<QString, QString> &)
{
    return nullptr;
}

Machine *CsvFileLoader::machineFor(const MachineInfo &info)
{
    m_machine = ImportStore::findOrCreateMachine(p_profile, info);
    return m_machine;
}

bool CsvFileLoader::knownSession(SessionID id) const
{
    bool known = m_fileSessions.contains(id);
    if (!known && m_machine && m_machine->SessionExists(id)) {
        // Held: read again only when it was read from a row, and that row is not in this file as it was.
        const QString night = ImportedSources::unitName(id);
        known = !m_sources.knows(night) || m_unchangedNights.contains(night) || !context();
    }
    if (known)
        ++m_nightsPassedOver;
    return known;
}

Session *CsvFileLoader::newSession(SessionID id)
{
    if (!m_machine)
        return nullptr;
    m_fileSessions.insert(id);
    return new Session(m_machine, id);
}

void CsvFileLoader::handOver(Session *session, SessionID held, bool heldDamaged)
{
    session->setChanged(true);
    session->setEventsLoaded(true);
    session->UpdateSummaries();
    // The store decides whether a reading of a held night takes its place.
    if (held)
        queueReplacingSession(session, held, heldDamaged);
    else
        queueNewSession(session);
    // A long file is stored as it is read, so that it is never held whole.
    if (queuedSessionCount() >= kStoreBatch)
        storeHandedOver();
}
