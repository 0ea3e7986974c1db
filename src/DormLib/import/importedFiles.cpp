#include "DormLib/import/importedFiles.h"

#include "DormLib/common/gzip.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/model/daySplit.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHash>

#include <algorithm>

#include <zlib.h>

namespace {

// The name of the read-through rows' unit.
const QString kReadThrough = QStringLiteral("");

// The file name without a ".gz" ending.
QString plainName(const QString &name)
{
    return name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive) ? name.chopped(3) : name;
}

qint64 modifiedMs(const QFileInfo &file)
{
    return file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
}

QString hashText(uLong crc)
{
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0'));
}

// CRC-32 of the bytes: any change of up to four neighbouring bytes is always seen, others but
// for one in four billion, which is what telling a damaged copy from the intact one takes.
QString contentHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    uLong crc = ::crc32(0L, Z_NULL, 0);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(got));
    }
    return hashText(crc);
}

// Whether the file's bytes are packed (gzip), by its first two.
bool packed(const QString &path)
{
    QFile file(path);
    char magic[2] = {0, 0};
    return file.open(QIODevice::ReadOnly) && file.read(magic, 2) == 2 && quint8(magic[0]) == 0x1f
        && quint8(magic[1]) == 0x8b;
}

// The size a packed file inflates to as its gzip trailer gives it (of its last member: a file of
// several gives a size that matches nothing, and its bytes are read); -1 for a file not packed.
qint64 inflatedSize(const QFileInfo &file)
{
    if (file.size() < 18 || !packed(file.absoluteFilePath()))
        return -1;
    QFile f(file.absoluteFilePath());
    uchar size[4];
    if (!f.open(QIODevice::ReadOnly) || !f.seek(file.size() - 4) || f.read(reinterpret_cast<char *>(size), 4) != 4)
        return -1;
    return qint64(size[0]) | qint64(size[1]) << 8 | qint64(size[2]) << 16 | qint64(size[3]) << 24;
}

// What a packed file holds; empty for a file not packed, or whose bytes do not inflate whole.
QByteArray inflated(const QString &path)
{
    if (!packed(path))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? gUncompress(file.readAll()) : QByteArray();
}

} // namespace

void ImportedFiles::load(qint64 machineId)
{
    m_nights.clear();
    m_keptCopies.clear();
    m_passedKeptCopies = false;
    if (machineId <= 0)
        return;
    const QMap<QString, QList<FileFingerprint>> units = ImportedFilesRepository().findSources(machineId);
    for (auto it = units.cbegin(); it != units.cend(); ++it) {
        if (it.key().isEmpty()) {
            for (const FileFingerprint &f : it.value())
                m_keptCopies.insert(plainName(f.fileName), f);
            continue;
        }
        const QDate night = QDate::fromString(it.key(), Qt::ISODate);
        if (night.isValid())
            m_nights[night] += it.value();
    }
}

bool ImportedFiles::keptCopy(const QFileInfo &file) const
{
    const auto kept = m_keptCopies.constFind(plainName(file.fileName()));
    if (kept == m_keptCopies.cend() || kept->fileName != file.fileName() || !differs(*kept, file).isEmpty())
        return false;
    m_passedKeptCopies = true;
    return true;
}

bool ImportedFiles::storeKeptCopies(qint64 machineId, const QList<FileFingerprint> &kept,
                                    const QMap<QDate, QList<FileFingerprint>> &noted)
{
    QHash<QString, FileFingerprint> copies = m_keptCopies;
    // Read into the night's sessions now, a file is its night's source again.
    for (const QList<FileFingerprint> &files : noted) {
        for (const FileFingerprint &f : files)
            copies.remove(plainName(f.fileName));
    }
    for (const FileFingerprint &f : kept) {
        if (!f.hash.isEmpty())
            copies.insert(plainName(f.fileName), f);
    }
    if (copies == m_keptCopies)
        return true;
    if (machineId <= 0 || !ImportedFilesRepository().replaceSources(machineId, {{kReadThrough, copies.values()}}))
        return false;
    m_keptCopies = copies;
    return true;
}

QString ImportedFiles::change(const QDate &night, const QList<QFileInfo> &files) const
{
    const auto known = m_nights.constFind(night);
    if (known == m_nights.cend())
        return QString();
    QHash<QString, const FileFingerprint *> byName;
    for (const FileFingerprint &f : *known)
        byName.insert(plainName(f.fileName), &f);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        const FileFingerprint *read = byName.value(plainName(name));
        if (!read)
            return name + QStringLiteral(" was added");
        if (read->fileName != name)
            continue;
        const QString why = differs(*read, file);
        if (!why.isEmpty() && !keptCopy(file))
            return why;
    }
    return QString();
}

QString ImportedFiles::differs(const FileFingerprint &read, const QFileInfo &file)
{
    const bool sameSize = read.size == file.size() || read.size == inflatedSize(file);
    if (sameSize && read.modified == modifiedMs(file))
        return QString();
    if (holds(read, file))
        return QString();
    return file.fileName() + (sameSize ? QStringLiteral(" changed") : QStringLiteral(" changed its size"));
}

bool ImportedFiles::holds(const FileFingerprint &read, const QFileInfo &file)
{
    // Its own bytes: a plain file, or a packed one noted as it lay.
    if (read.size == file.size() && contentHash(file.absoluteFilePath()) == read.hash)
        return true;
    const QByteArray content = inflated(file.absoluteFilePath());
    return !content.isEmpty() && content.size() == read.size && ofPart(read.fileName, content).hash == read.hash;
}

FileFingerprint ImportedFiles::of(const QFileInfo &file)
{
    const QByteArray content = inflated(file.absoluteFilePath());
    if (!content.isEmpty())
        return {file.fileName(), content.size(), modifiedMs(file), ofPart(file.fileName(), content).hash};
    return {file.fileName(), file.size(), modifiedMs(file), contentHash(file.absoluteFilePath())};
}

FileFingerprint ImportedFiles::ofRead(const QFileInfo &file, QByteArrayView bytes)
{
    return {file.fileName(), bytes.size(), modifiedMs(file), ofPart(file.fileName(), bytes).hash};
}

bool ImportedFiles::matches(const FileFingerprint &read, const QFileInfo &file)
{
    return differs(read, file).isEmpty();
}

FileFingerprint ImportedFiles::ofBytes(const QString &name, const QByteArray &bytes)
{
    FileFingerprint f = ofPart(name, bytes);
    f.modified = 0; // a night's row, not a unit's part
    return f;
}

FileFingerprint ImportedFiles::notReadWhole(const QFileInfo &file)
{
    return {file.fileName(), -2 - std::max<qint64>(file.size(), 0), 0, QStringLiteral("none")};
}

FileFingerprint ImportedFiles::ofPart(const QString &fileName, QByteArrayView bytes)
{
    return ofPart(fileName, bytes, QByteArrayView());
}

FileFingerprint ImportedFiles::ofPart(const QString &fileName, QByteArrayView head, QByteArrayView rest)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes a null buffer as a request for the start value: empty pieces are passed over.
    for (const QByteArrayView piece : {head, rest}) {
        if (!piece.isEmpty())
            crc = ::crc32_z(crc, reinterpret_cast<const Bytef *>(piece.data()), size_t(piece.size()));
    }
    return {fileName, head.size() + rest.size(), FileFingerprint::kPart, hashText(crc)};
}

namespace {

// Whether a held session ends before the open profile's import cut-off.
bool endsBeforeCutOff(const Session *held)
{
    const ImportSettings *settings = p_profile ? p_profile->session : nullptr;
    return held && settings && settings->ignoreOlderSessions()
        && held->last() < settings->ignoreOlderSessionsDate().toMSecsSinceEpoch();
}

QString partKey(const FileFingerprint &part)
{
    return QString::number(part.size) + QLatin1Char(':') + part.hash;
}

// The files a source's name stands for: itself, and where it names an entry or a recording of a
// file ("<file>#<entry>", "<file>@<start>..."), the name before each such mark, since a file's own
// name may hold one.
QStringList filesNamedBy(const QString &name)
{
    QStringList files{name};
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i > 0 && (name.at(i) == QLatin1Char('#') || name.at(i) == QLatin1Char('@')))
            files << name.left(i);
    }
    return files;
}

} // namespace

void ImportedSources::load(qint64 machineId)
{
    *this = ImportedSources();
    if (machineId <= 0)
        return;
    m_units = ImportedFilesRepository().findSources(machineId);
    for (auto it = m_units.cbegin(); it != m_units.cend(); ++it) {
        if (!it.key().isEmpty())
            index(it.key(), true);
    }
}

void ImportedSources::index(const QString &unit, bool add)
{
    for (const FileFingerprint &source : m_units.value(unit)) {
        for (const QString &file : filesNamedBy(source.fileName)) {
            if (add) {
                m_unitsGiven[file].insert(unit);
                continue;
            }
            const auto units = m_unitsGiven.find(file);
            if (units != m_unitsGiven.end()) {
                units->remove(unit);
                if (units->isEmpty())
                    m_unitsGiven.erase(units);
            }
        }
        if (source.isPart()) {
            const QString key = partKey(source);
            if (add)
                m_parts.insert(key, unit);
            else if (m_parts.value(key) == unit)
                m_parts.remove(key);
            if (add) {
                m_unitsOfFile[source.fileName].insert(unit);
            } else {
                const auto units = m_unitsOfFile.find(source.fileName);
                if (units != m_unitsOfFile.end()) {
                    units->remove(unit);
                    if (units->isEmpty())
                        m_unitsOfFile.erase(units);
                }
            }
        } else if (add) {
            m_wholeFiles.insert(source.fileName, unit);
        } else if (m_wholeFiles.value(source.fileName) == unit) {
            m_wholeFiles.remove(source.fileName);
        }
    }
}

QString ImportedSources::unitOfFile(const QString &fileName) const
{
    return m_wholeFiles.value(fileName);
}

QString ImportedSources::fileChange(const QString &unit, const QFileInfo &file) const
{
    if (const FileFingerprint *source = fileOf(unit, file.fileName()))
        return ImportedFiles::differs(*source, file);
    return file.fileName() + QStringLiteral(" was not read for it");
}

bool ImportedSources::unchangedSinceReadThrough(const QFileInfo &file,
                                                const std::function<bool(const QString &)> &held) const
{
    const FileFingerprint *read = readThrough(file.fileName());
    // Only size and time: a file touched but unchanged is read again, and its parts tell.
    if (!read || read->size != file.size() || read->modified != modifiedMs(file))
        return false;
    return unitsOfFileHeld(file.fileName(), held);
}

bool ImportedSources::filesUnchangedSinceRead(const QList<QFileInfo> &files,
                                              const std::function<bool(const QString &)> &held) const
{
    for (const QFileInfo &file : files) {
        if (!unchangedSinceReadThrough(file, held))
            return false;
    }
    return !files.isEmpty();
}

void ImportedSources::noteFilesRead(const QList<QFileInfo> &files)
{
    for (const QFileInfo &file : files)
        noteReadThrough(ImportedFiles::of(file));
}

const FileFingerprint *ImportedSources::readThrough(const QString &fileName) const
{
    const auto files = m_units.constFind(kReadThrough);
    if (files == m_units.cend())
        return nullptr;
    for (const FileFingerprint &f : *files) {
        if (f.fileName == fileName)
            return &f;
    }
    return nullptr;
}

QStringList ImportedSources::unitsOfFile(const QString &fileName) const
{
    const QSet<QString> units = m_unitsOfFile.value(fileName);
    return QStringList(units.cbegin(), units.cend());
}

QStringList ImportedSources::unitsGivenBy(const QString &fileName) const
{
    const QSet<QString> units = m_unitsGiven.value(fileName);
    return QStringList(units.cbegin(), units.cend());
}

bool ImportedSources::unitsOfFileHeld(const QString &fileName, const std::function<bool(const QString &)> &held) const
{
    for (const QString &unit : m_unitsGiven.value(fileName)) {
        if (!held(unit))
            return false;
    }
    return true;
}

bool readThroughHeld(const QString &fileName, const QList<DeviceSources> &devices)
{
    return std::all_of(devices.cbegin(), devices.cend(), [&fileName](const DeviceSources &device) {
        return device.sources->unitsGivenBy(fileName).isEmpty()
            || (device.sources->readThrough(fileName) && device.sources->unitsOfFileHeld(fileName, device.held));
    });
}

QStringList ImportedSources::filesOf(const QString &unit) const
{
    QStringList files;
    for (const FileFingerprint &source : m_units.value(unit)) {
        if (source.isPart() && source.fileName.contains(QLatin1Char('@')))
            continue;
        const QString file = source.isPart() ? source.fileName.section(QLatin1Char('#'), 0, 0) : source.fileName;
        if (!file.isEmpty() && !files.contains(file))
            files << file;
    }
    return files;
}

bool ImportedSources::readFromFile(const QString &unit, const QString &fileName) const
{
    return fileOf(unit, fileName) != nullptr;
}

const FileFingerprint *ImportedSources::sourceOf(const QString &unit, const QString &fileName, bool part) const
{
    const auto read = m_units.constFind(unit);
    if (read == m_units.cend())
        return nullptr;
    for (const FileFingerprint &f : *read) {
        if (f.isPart() == part && f.fileName == fileName)
            return &f;
    }
    return nullptr;
}

const FileFingerprint *ImportedSources::partOf(const QString &unit, const QString &fileName) const
{
    return sourceOf(unit, fileName, true);
}

const FileFingerprint *ImportedSources::fileOf(const QString &unit, const QString &fileName) const
{
    return sourceOf(unit, fileName, false);
}

bool ImportedSources::partChanged(const QString &unit, const FileFingerprint &part) const
{
    const FileFingerprint *read = partOf(unit, part.fileName);
    return !read || read->size != part.size || read->hash != part.hash;
}

bool ImportedSources::mayReadAgain(const Session *held) const
{
    if (!held || !knows(unitName(held->session())))
        return false;
    return !endsBeforeCutOff(held);
}

bool ImportedSources::mayReadAgainUnnoted(const Session *held, ImportContext *context) const
{
    if (!held || knows(unitName(held->session())) || endsBeforeCutOff(held))
        return false;
    if (context)
        context->NoteReadAgainUnnoted(held->session());
    return true;
}

QString ImportedSources::unitOfPart(const FileFingerprint &part) const
{
    return m_parts.value(partKey(part));
}

bool ImportedSources::readsFiles(Machine *machine, SessionID id, const QList<QFileInfo> &files, ImportContext *context)
{
    // A file may be many units' (a day's file, noted under the last of them): the session of id,
    // when held, is the one compared. Another is found by the file's name only while the file holds
    // what it was read from: changed, a file of that name may hold another recording, which must
    // not take the stored one's place.
    QStringList noted;
    for (const QFileInfo &file : files) {
        const QString unit = unitOfFile(file.fileName());
        const FileFingerprint *read = unit.isEmpty() ? nullptr : fileOf(unit, file.fileName());
        if (read && ImportedFiles::differs(*read, file).isEmpty())
            noted << unit;
    }
    const SessionID held = machine->SessionExists(id) ? id : heldOf(machine, noted);
    const auto sources = [&files] {
        QList<FileFingerprint> read;
        for (const QFileInfo &file : files)
            read << ImportedFiles::of(file);
        return read;
    };
    return readsUnit(machine, id, held, context, sources, [&](const QString &unit) {
        for (const QFileInfo &file : files) {
            const FileFingerprint *known = fileOf(unit, file.fileName());
            const QString why =
                known ? ImportedFiles::differs(*known, file) : file.fileName() + QStringLiteral(" was added");
            if (!why.isEmpty())
                return why;
        }
        return QString();
    });
}

bool ImportedSources::readsParts(Machine *machine, SessionID id, const QList<FileFingerprint> &parts,
                                 ImportContext *context)
{
    return readsUnit(machine, id, heldAs(machine, id, parts), context, [&parts] { return parts; },
                     [&](const QString &unit) {
        for (const FileFingerprint &part : parts) {
            if (partChanged(unit, part))
                return QStringLiteral("its part of %1 changed").arg(part.fileName);
        }
        return QString();
    });
}

QStringList ImportedSources::notedUnits(const QList<FileFingerprint> &parts) const
{
    // A part is found by its bytes, or, changed, by its name where it is named after its entry
    // ("<file>#<entry>", or "<file>@<start on the device's clock>") and no other unit has a part of
    // that name. A file's name alone names none: the one unit noted with it so far need not be the
    // one a new part of it is read for.
    // Found by name, a unit noted with another recording than one the parts name (by its start
    // and length, "<name>@...") is that one's, not this reading's.
    const auto otherRecording = [&](const QString &unit) {
        for (const FileFingerprint &part : parts) {
            if (part.fileName.contains(QLatin1Char('@')) && recordingNoted(unit, part) > 0)
                return true;
        }
        return false;
    };
    QStringList noted;
    for (const FileFingerprint &part : parts) {
        noted << unitOfPart(part);
        const auto units = m_unitsOfFile.constFind(part.fileName);
        const bool entry = part.fileName.contains(QLatin1Char('#')) || part.fileName.contains(QLatin1Char('@'));
        if (entry && units != m_unitsOfFile.cend() && units->size() == 1 && !otherRecording(*units->cbegin()))
            noted << *units->cbegin();
    }
    return noted;
}

int ImportedSources::recordingNoted(const QString &unit, const FileFingerprint &recording) const
{
    const QString kind = recording.fileName.section(QLatin1Char('@'), 0, 0) + QLatin1Char('@');
    const auto read = m_units.constFind(unit);
    if (read == m_units.cend())
        return -1;
    int noted = -1;
    for (const FileFingerprint &f : *read) {
        if (!f.isPart() || !f.fileName.startsWith(kind))
            continue;
        if (f.fileName == recording.fileName)
            return 0;
        noted = 1;
    }
    return noted;
}

SessionID ImportedSources::heldAs(Machine *machine, SessionID id, const QList<FileFingerprint> &parts) const
{
    // Its parts noted under a held session: a run at another UTC offset read the device's clock
    // into other times, and the id this run gives may be another session's.
    const QStringList noted = notedUnits(parts);
    const bool idHeld = machine->SessionExists(id) != nullptr;
    if (idHeld && noted.contains(unitName(id)))
        return id;
    if (const SessionID held = heldOf(machine, noted))
        return held;
    return idHeld ? id : 0;
}

bool ImportedSources::holdsOtherRecording(Machine *machine, SessionID id, const FileFingerprint &recording,
                                          qint64 length) const
{
    const Session *held = machine ? machine->SessionExists(id) : nullptr;
    if (!held)
        return false;
    if (const int noted = recordingNoted(unitName(id), recording); noted >= 0)
        return noted > 0;
    // Noted before recordings were named, or not at all: its length tells it apart.
    return unitSessions(machine, id).constLast()->last() - held->first() != length;
}

SessionID ImportedSources::heldCopy(Machine *machine, SessionID id, const FileFingerprint &recording) const
{
    const qsizetype at = recording.fileName.lastIndexOf(QLatin1Char('@'));
    const qsizetype plus = recording.fileName.lastIndexOf(QLatin1Char('+'));
    if (!machine || at <= 0 || plus < at)
        return 0;
    // Same name and start on the device's clock, another length.
    const QString named = recording.fileName.left(plus + 1);
    QStringList units = m_unitsGiven.value(recording.fileName.left(at)).values();
    units.sort();
    for (const QString &unit : std::as_const(units)) {
        const QList<FileFingerprint> read = m_units.value(unit);
        const bool copy = std::any_of(read.cbegin(), read.cend(), [&](const FileFingerprint &f) {
            return f.isPart() && f.fileName.startsWith(named) && f.fileName != recording.fileName;
        });
        bool number = false;
        const SessionID held = unit.toUInt(&number);
        if (copy && number && held != id && machine->SessionExists(held))
            return held;
    }
    return 0;
}

SessionID ImportedSources::heldOf(Machine *machine, const QStringList &noted) const
{
    for (const QString &unit : noted) {
        bool number = false;
        const SessionID held = unit.toUInt(&number);
        if (number && machine->SessionExists(held))
            return held;
    }
    return 0;
}

bool ImportedSources::readsUnit(Machine *machine, SessionID id, SessionID held, ImportContext *context,
                                const std::function<QList<FileFingerprint>()> &sources,
                                const std::function<QString(const QString &)> &change)
{
    // Held nowhere: read. One stored without notes by a run in another zone gives way to it in
    // the store, when it is the same recording (StoredElsewhere).
    if (held == 0)
        return true;
    // The store would refuse its reading: purged, it would be lost. So too under an id another
    // session holds.
    if (storedBeforeCutOff(machine, held) || (held != id && machine->SessionExists(id)))
        return false;
    const QString unit = unitName(held);
    if (!knows(unit)) {
        // Stored before its sources were noted (an earlier build, a package without the notes,
        // maybe in another zone): read again, the reading takes its place in the store when it is
        // the same recording, and is noted. Without a run nothing is replaced: the session of its
        // id is what the sources hold, and from now on it is found by them.
        if (held == id && context && mayReadAgainUnnoted(machine->SessionExists(id), context))
            return true;
        if (held == id)
            setSources(unit, sources());
        return false;
    }
    if (!context)
        return false;
    const QString why = change(unit);
    if (why.isEmpty())
        return false;
    // Read, and the store decides against the held one: purged here, it would be lost to a
    // shorter copy or to another recording.
    qDebug().noquote() << "ImportedSources: session" << held << "is read again:" << why;
    if (held == id)
        context->NoteReadInPlace(id);
    else
        context->NoteReadFor(id, held);
    m_readFor.insert(id, {machine, held});
    return true;
}

SessionID ImportedSources::readAgainFor(SessionID id) const
{
    return m_readFor.value(id).held;
}

bool ImportedSources::readWhole(const QString &unit) const
{
    const QList<FileFingerprint> sources = m_units.value(unit);
    return std::all_of(sources.cbegin(), sources.cend(), [](const FileFingerprint &f) { return f.size >= 0; });
}

bool ImportedSources::noSmallerThanReadInPart(const QString &unit, const QList<QFileInfo> &files) const
{
    for (const QFileInfo &file : files) {
        const FileFingerprint *source = fileOf(unit, file.fileName());
        if (source && source->size < -1 && file.size() < -2 - source->size)
            return false;
    }
    return true;
}

bool ImportedSources::withinZoneShift(const Session *stored, qint64 start)
{
    const qint64 moved = stored->first() - start;
    return moved % (15 * 60000) == 0 && qAbs(moved) <= 26 * 3600000;
}

void ImportedSources::setSources(const QString &unit, const QList<FileFingerprint> &sources)
{
    // A file that could not be read has no hash: it is no source the next run could compare with,
    // and the table takes no row without one.
    QList<FileFingerprint> known;
    std::copy_if(sources.cbegin(), sources.cend(), std::back_inserter(known),
                 [](const FileFingerprint &f) { return !f.hash.isNull(); });
    index(unit, false);
    m_units.insert(unit, known);
    index(unit, true);
    m_changed.insert(unit);
    m_dropped.remove(unit);
    // Stored, a reading read again for a session under another id took its place in the store:
    // that one's notes go with it.
    bool number = false;
    const SessionID id = unit.toUInt(&number);
    const ReadFor read = number ? m_readFor.take(id) : ReadFor{};
    if (read.held && read.held != id && !read.machine->SessionExists(read.held))
        drop(unitName(read.held));
}

void ImportedSources::drop(const QString &unit)
{
    if (!m_units.contains(unit))
        return;
    index(unit, false);
    m_units.remove(unit);
    m_changed.remove(unit);
    m_dropped.insert(unit);
}

void ImportedSources::noteReadThrough(const FileFingerprint &file)
{
    QList<FileFingerprint> &files = m_units[kReadThrough];
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const FileFingerprint &f) { return f.fileName == file.fileName; }),
                files.end());
    if (!file.hash.isNull())
        files.append(file);
    m_changed.insert(kReadThrough);
}

bool ImportedSources::store(qint64 machineId)
{
    if (m_changed.isEmpty() && m_dropped.isEmpty())
        return true;
    if (machineId <= 0)
        return false;
    QMap<QString, QList<FileFingerprint>> units;
    for (const QString &unit : std::as_const(m_changed))
        units.insert(unit, m_units.value(unit));
    if (!ImportedFilesRepository().replaceSources(machineId, units, QStringList(m_dropped.cbegin(), m_dropped.cend())))
        return false;
    m_changed.clear();
    m_dropped.clear();
    return true;
}

class PartRecords::Digest : public QIODevice
{
public:
    Digest()
    {
        open(QIODevice::WriteOnly);
        m_pending.reserve(kChunk);
    }
    // The hash of all written so far.
    uLong crc()
    {
        flush();
        return m_crc;
    }
    qint64 size = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        // Values come a few bytes at a time: they are hashed in chunks.
        m_pending.append(data, length);
        if (m_pending.size() >= kChunk)
            flush();
        size += length;
        return length;
    }

private:
    static constexpr qsizetype kChunk = 1 << 16;
    void flush()
    {
        m_crc = ::crc32(m_crc, reinterpret_cast<const Bytef *>(m_pending.constData()), uInt(m_pending.size()));
        m_pending.resize(0);
    }
    uLong m_crc = ::crc32(0L, Z_NULL, 0);
    QByteArray m_pending;
};

PartRecords::PartRecords() : m_digest(std::make_unique<Digest>()), m_stream(m_digest.get()) { }

PartRecords::~PartRecords() = default;

PartRecords &PartRecords::wallClock(const QDateTime &time)
{
    if (time.isValid())
        m_stream << time.date() << time.time() << qint8(Qt::LocalTime);
    else
        m_stream << QDateTime();
    return *this;
}

FileFingerprint PartRecords::part(const QString &fileName) const
{
    return {fileName, m_digest->size, FileFingerprint::kPart, hashText(m_digest->crc())};
}

QString notAReadableFile(const QFileInfo &entry)
{
    if (entry.isSymLink())
        return QStringLiteral("it is a link, and links are not followed");
    if (entry.isDir())
        return QStringLiteral("it is a folder, not a file");
    if (!entry.exists())
        return QStringLiteral("it does not exist");
    if (!entry.isFile())
        return QStringLiteral("it is not a plain file");
    if (entry.size() == 0)
        return QStringLiteral("it is empty");
    return QString();
}

void noteUnreadFile(ImportContext *context, const QString &log, const QString &path, const QString &what,
                    const QString &reason, const QDate &night)
{
    qWarning().noquote() << log + QLatin1Char(':') << terminalSafe(path) << what + QStringLiteral(": ") + reason;
    if (context)
        context->NoteSkippedFile(path, reason, night);
}

bool storedBeforeCutOff(Machine *machine, SessionID id)
{
    return endsBeforeCutOff(machine ? machine->SessionExists(id) : nullptr);
}

QList<Session *> unitSessions(Machine *machine, SessionID id)
{
    QList<Session *> sessions;
    Session *current = machine ? machine->SessionExists(id) : nullptr;
    const ImportSettings *settings = machine && machine->m_profile ? machine->m_profile->session : nullptr;
    const QTime split = settings ? settings->daySplitTime() : QTime(12, 0);
    while (current && !sessions.contains(current)) {
        sessions.append(current);
        // Recordings that abut are two unless the day split could have cut there, in the zone
        // they were stored in, on the device's clock as corrected.
        const qint64 end = current->last();
        if (!daySplitMayCutAt(end + machine->clockOffset(QDateTime::fromMSecsSinceEpoch(end).date()), split))
            break;
        const SessionID piece = pieceAfter(current->session(), current->last(), [machine](SessionID id) {
            const Session *s = machine->SessionExists(id);
            return s ? std::optional<qint64>(s->first()) : std::nullopt;
        });
        current = piece ? machine->SessionExists(piece) : nullptr;
    }
    return sessions;
}

SessionID pieceAfter(SessionID id, qint64 end, const std::function<std::optional<qint64>(SessionID)> &startOf)
{
    // A piece's id is the second it starts at, or the next free one.
    for (SessionID piece = SessionID(end / 1000); piece < SessionID(end / 1000) + 8; ++piece) {
        if (piece != id && startOf(piece) == end)
            return piece;
    }
    return 0;
}
