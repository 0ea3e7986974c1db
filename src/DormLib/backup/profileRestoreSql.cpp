#include "profileRestore.h"
#include "readThroughNotes.h"

#include "DormLib/common/constants.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstring>

namespace {

const QString kPlaceholder = QStringLiteral("@PROFILE_ID@");

// The tables a package carries; a script of any other name is never run.
const QSet<QString> &packageTables()
{
    static const QSet<QString> tables = {
        QStringLiteral("profiles"),         QStringLiteral("user_info"),        QStringLiteral("doctor_info"),
        QStringLiteral("profile_preferences"), QStringLiteral("graph_layouts"), QStringLiteral("channels"),
        QStringLiteral("channel_options"),  QStringLiteral("machines"),         QStringLiteral("device_time_corrections"),
        QStringLiteral("imported_files"),   QStringLiteral("sessions"),         QStringLiteral("session_settings"), QStringLiteral("session_channels"),
        QStringLiteral("session_channel_values"), QStringLiteral("respiratory_events"),
        QStringLiteral("session_summaries"), QStringLiteral("session_slices"),  QStringLiteral("event_lists"),
        QStringLiteral("event_data"),       QStringLiteral("daily_summaries")};
    return tables;
}

const QSet<QString> &mappingTables()
{
    static const QSet<QString> tables = {QStringLiteral("profiles"), QStringLiteral("machines"),
                                         QStringLiteral("sessions"), QStringLiteral("session_channels"),
                                         QStringLiteral("event_lists")};
    return tables;
}

bool readInteger(const QString &token, qint64 &value)
{
    bool ok = false;
    value = token.toLongLong(&ok, 10);
    return ok;
}

QString unescapeText(const QString &inner)
{
    QString out;
    out.reserve(inner.size());
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        const QChar next = i + 1 < inner.size() ? inner.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') && next == QLatin1Char('\'')) {
            out += c;
            ++i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('\\')) {
            out += c;
            ++i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('n')) {
            out += QLatin1Char('\n');
            ++i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('r')) {
            out += QLatin1Char('\r');
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QVariant bindingValue(const QString &token)
{
    if (token == QLatin1String("NULL"))
        return QVariant();
    if (token.size() >= 3 && (token.at(0) == QLatin1Char('X') || token.at(0) == QLatin1Char('x'))
        && token.at(1) == QLatin1Char('\'') && token.endsWith(QLatin1Char('\'')))
        return QByteArray::fromHex(token.mid(2, token.size() - 3).toLatin1());
    if (token.size() >= 2 && token.startsWith(QLatin1Char('\'')) && token.endsWith(QLatin1Char('\'')))
        return unescapeText(token.mid(1, token.size() - 2));
    qint64 integer = 0;
    if (readInteger(token, integer))
        return integer;
    bool ok = false;
    const double real = token.toDouble(&ok);
    if (ok)
        return real;
    return token;
}

// One "INSERT INTO table (columns) VALUES (values);" line taken apart; false when it is none.
struct Statement
{
    QString table;
    QStringList columns;
    QStringList tokens;
};

bool parseInsert(const QString &line, Statement &statement)
{
    if (!line.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
        return false;
    const int into = line.indexOf(QLatin1String("INTO "));
    if (into < 0)
        return false;
    int pos = into + 5;
    while (pos < line.size() && line.at(pos).isSpace())
        ++pos;
    const int tableStart = pos;
    while (pos < line.size() && !line.at(pos).isSpace() && line.at(pos) != QLatin1Char('('))
        ++pos;
    statement.table = line.mid(tableStart, pos - tableStart);
    const int open = line.indexOf(QLatin1Char('('), pos);
    const int close = open < 0 ? -1 : line.indexOf(QLatin1Char(')'), open);
    if (statement.table.isEmpty() || close < 0)
        return false;
    statement.columns.clear();
    for (const QString &part : line.mid(open + 1, close - open - 1).split(QLatin1Char(',')))
        statement.columns << part.trimmed();
    const int values = line.indexOf(QLatin1String("VALUES"), close, Qt::CaseInsensitive);
    if (values < 0)
        return false;
    pos = values + 6;
    while (pos < line.size() && line.at(pos).isSpace())
        ++pos;
    if (pos >= line.size() || line.at(pos) != QLatin1Char('('))
        return false;
    const int valuesOpen = pos;
    int end = -1;
    if (line.endsWith(QLatin1String(");")))
        end = line.size() - 2;
    else if (line.endsWith(QLatin1Char(')')))
        end = line.size() - 1;
    if (end <= valuesOpen)
        return false;
    statement.tokens = ProfileRestore::splitSqlValues(line.mid(valuesOpen + 1, end - valuesOpen - 1));
    return statement.tokens.size() == statement.columns.size();
}

// Reads a script a line at a time through one block buffer, hashing every byte as it is read. A
// line is gathered only up to the limit, and no line costs an allocation of the limit.
class ScriptLines
{
public:
    ScriptLines(QFile &file, QCryptographicHash &digest, qint64 maxLine)
        : m_file(file), m_digest(digest), m_maxLine(maxLine), m_block(kBlockBytes, Qt::Uninitialized)
    {
    }

    // The next line without its line feed; false at the end, after a read error (failed()) or at a
    // line over the limit (tooLong()).
    bool next(QByteArray &line)
    {
        line.truncate(0);
        bool any = false;
        for (;;) {
            if (m_at == m_size) {
                if (m_end || !fill())
                    return any && !m_failed;
                continue;
            }
            any = true;
            const char *start = m_block.constData() + m_at;
            const qsizetype left = m_size - m_at;
            const void *feed = std::memchr(start, '\n', size_t(left));
            const qsizetype length = feed ? static_cast<const char *>(feed) - start : left;
            if (line.size() + length > m_maxLine) {
                m_tooLong = true;
                return false;
            }
            line.append(start, length);
            m_at += feed ? length + 1 : length;
            if (feed)
                return true;
        }
    }
    bool failed() const { return m_failed; }
    bool tooLong() const { return m_tooLong; }

private:
    static constexpr qsizetype kBlockBytes = 256 * 1024;

    bool fill()
    {
        const qint64 got = m_file.read(m_block.data(), kBlockBytes);
        m_at = 0;
        m_size = qMax<qint64>(0, got);
        m_failed = got < 0;
        m_end = got <= 0;
        if (got > 0)
            m_digest.addData(QByteArrayView(m_block.constData(), m_size));
        return got > 0;
    }

    QFile &m_file;
    QCryptographicHash &m_digest;
    const qint64 m_maxLine;
    QByteArray m_block;
    qsizetype m_at = 0;
    qsizetype m_size = 0;
    bool m_end = false;
    bool m_failed = false;
    bool m_tooLong = false;
};

// Blank lines and comments hold no row.
bool holdsNoRow(QByteArrayView line)
{
    const QByteArrayView text = line.trimmed();
    return text.isEmpty() || text.startsWith("--");
}

// How often a long script lets the window answer (and Cancel be clicked): the clock is looked at
// every so many lines, the events are run when this much time has passed.
constexpr int kLinesBetweenLooks = 64;
constexpr qint64 kEventIntervalMs = 50;

} // namespace

QStringList ProfileRestore::splitSqlValues(const QString &valuesText)
{
    QStringList tokens;
    const int n = valuesText.size();
    int i = 0;
    while (i < n) {
        const QChar c = valuesText.at(i);
        if (c.isSpace() || c == QLatin1Char(',')) {
            ++i;
            continue;
        }
        const int start = i;
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (valuesText.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && valuesText.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if ((c == QLatin1Char('X') || c == QLatin1Char('x')) && i + 1 < n
                   && valuesText.at(i + 1) == QLatin1Char('\'')) {
            const int closing = valuesText.indexOf(QLatin1Char('\''), i + 2);
            i = closing < 0 ? n : closing + 1;
        } else {
            while (i < n && valuesText.at(i) != QLatin1Char(',') && !valuesText.at(i).isSpace())
                ++i;
        }
        const QString token = valuesText.mid(start, i - start);
        if (!token.isEmpty())
            tokens << token;
    }
    return tokens;
}

bool ProfileRestore::rowBelongsToProfile(const QString &table, const QStringList &columns, const QStringList &tokens,
                                         bool profileTable) const
{
    for (int i = 0; i < columns.size(); ++i) {
        // A row written for no profile (a global graph layout) is not part of a profile package.
        if (profileTable && columns.at(i).compare(QLatin1String("profile_id"), Qt::CaseInsensitive) == 0
            && tokens.at(i) == QLatin1String("NULL"))
            return false;
    }
    if (table != QLatin1String("channel_options"))
        return true;
    // A package Quilm wrote holds options of the profile's own channels only; any other means it was altered.
    const int column = columns.indexOf(QStringLiteral("channel_id"));
    qint64 channel = 0;
    if (column < 0 || !readInteger(tokens.at(column), channel) || m_restoredProfileId < 0)
        return false;
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM channels WHERE profile_id = ? AND channel_id = ?"));
    query.addBindValue(m_restoredProfileId);
    query.addBindValue(channel);
    return query.exec() && query.next() && query.value(0).toLongLong() > 0;
}

bool ProfileRestore::executeSqlFile(const HeldFolder &scripts, const QString &fileName)
{
    qDebug() << "ProfileRestore::executeSqlFile()";
    const QString filePath = scripts.path() + QLatin1Char('/') + fileName;
    const QString table = fileName.section(QLatin1Char('.'), 0, 0);
    if (!packageTables().contains(table)) {
        m_lastError = tr("The backup package contains a script for an unknown table: %1").arg(filePath);
        return false;
    }
    QSqlDatabase db = DatabaseManager::instance().database();

    QSqlQuery schema(db);
    schema.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?"));
    schema.addBindValue(table);
    if (schema.exec() && schema.next() && schema.value(0).toInt() == 0) {
        qDebug() << "ProfileRestore::executeSqlFile: skipping" << table << "(table not present in current schema)";
        return true;
    }
    // Only column names the schema knows ever reach the statement text.
    QSet<QString> targetColumns;
    QSqlQuery info(db);
    if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        while (info.next())
            targetColumns.insert(info.value(1).toString());
    }
    if (targetColumns.isEmpty()) {
        m_lastError = tr("Cannot read the columns of table %1: %2").arg(table, info.lastError().text());
        return false;
    }
    qDebug() << "ProfileRestore::executeSqlFile(): set up mappingTables";

    QFile file;
    if (!scripts.openFile(fileName, file)) {
        m_lastError = tr("Cannot open SQL file: %1").arg(filePath);
        return false;
    }
    // Digest of the bytes actually replayed, compared at the end with the validated one.
    QCryptographicHash digest(QCryptographicHash::Sha256);

    const QString manifestUser =
        m_manifest.value(QStringLiteral("profile")).toObject().value(QStringLiteral("username")).toString();
    // Reference column -> the map of the table it refers to; machine_id refers to machines only where
    // it is no device number, session_id everywhere but in sessions.
    QMap<QString, QMap<qint64, qint64> *> references = {
        {QStringLiteral("session_channel_id"), &m_sessionChannelMap},
        {QStringLiteral("eventlist_id"), &m_eventListMap}};
    if (table == QLatin1String("device_time_corrections") || table == QLatin1String("imported_files")
        || table == QLatin1String("sessions"))
        references.insert(QStringLiteral("machine_id"), &m_machineMap);
    if (table != QLatin1String("sessions"))
        references.insert(QStringLiteral("session_id"), &m_sessionMap);
    const bool profileTable = targetColumns.contains(QStringLiteral("profile_id"));

    int lineNumber = 0;
    ScriptLines lines(file, digest, MaxSqlLineBytes);
    QByteArray raw;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // The restore runs on the window's thread inside one transaction: a long script lets the window
    // answer now and then, and a click on Cancel stops it there.
    for (;;) {
        if (lineNumber % kLinesBetweenLooks == 0 && sinceEvents.elapsed() >= kEventIntervalMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            sinceEvents.restart();
            if (m_cancel.load()) {
                m_lastError = tr("Operation cancelled.");
                return false;
            }
        }
        if (!lines.next(raw))
            break;
        ++lineNumber;
        if (holdsNoRow(raw))
            continue;
        const QString line = QString::fromUtf8(raw).trimmed();
        // Anything but a plain insert of a profile's row into the script's own table is refused,
        // not skipped: the package was written by us, so another statement means it was altered.
        Statement statement;
        if (!parseInsert(line, statement) || statement.table != table
            || !rowBelongsToProfile(table, statement.columns, statement.tokens, profileTable)) {
            qWarning() << "ProfileRestore::executeSqlFile: refusing line" << lineNumber << "of" << filePath;
            m_lastError = tr("Unexpected statement in %1, line %2.").arg(filePath).arg(lineNumber);
            return false;
        }
        // Option texts are shared by every profile and come from the channel definitions, which
        // write them again whenever a profile's channels are saved; a package adds none of its own.
        if (table == QLatin1String("channel_options"))
            continue;
        // The profile's folder follows from its name below the profiles folder, whatever a
        // package says in any category: its own folder is left out, its name is the restored one.
        bool ownName = false;
        if (table == QLatin1String("profile_preferences")) {
            const int keyColumn = statement.columns.indexOf(QStringLiteral("key"));
            const QString key = keyColumn < 0 ? QString() : bindingValue(statement.tokens.at(keyColumn)).toString();
            if (Profile::folderKeys().contains(key, Qt::CaseInsensitive)) {
                ownName = key.compare(kKeyUserName, Qt::CaseInsensitive) == 0;
                if (!ownName) {
                    qWarning().noquote() << "ProfileRestore: leaving out the package's preference" << key;
                    continue;
                }
            }
        }

        qint64 oldId = -1;
        QStringList columns;
        QVariantList values;
        bool hasProfileId = false;
        for (int i = 0; i < statement.columns.size(); ++i) {
            const QString &column = statement.columns.at(i);
            const QString &token = statement.tokens.at(i);
            if (!targetColumns.contains(column))
                continue;
            if (column == QLatin1String("id")) {
                if (!readInteger(token, oldId))
                    oldId = -1;
                continue;
            }
            if (column.compare(QLatin1String("profile_id"), Qt::CaseInsensitive) == 0) {
                hasProfileId = true;
                continue;
            }
            if (table == QLatin1String("profiles") && column == QLatin1String("username")) {
                columns << column;
                values << m_newUserName;
                continue;
            }
            if (table == QLatin1String("profiles") && column == QLatin1String("data_folder")) {
                QString folder = bindingValue(token).toString();
                if (!manifestUser.isEmpty() && manifestUser != m_newUserName)
                    folder.replace(manifestUser, m_newUserName);
                // The profile lives in its own folder below the profiles folder of this data
                // folder, where its card data goes; a package cannot point it anywhere else.
                const QString own = QStringLiteral("%PROFDIR%/") + m_newUserName;
                if (QDir::cleanPath(folder) != own)
                    qWarning().noquote() << QStringLiteral("ProfileRestore: the package's data folder \"%1\" is not the "
                                                           "profile's own folder; using \"%2\" instead")
                                                .arg(bindingValue(token).toString(), own);
                columns << column;
                values << own;
                continue;
            }
            if (ownName && column == QLatin1String("value")) {
                const QString stored = bindingValue(token).toString();
                if (stored != manifestUser && stored != m_newUserName)
                    qWarning().noquote() << QStringLiteral("ProfileRestore: the package's preference UserName \"%1\" "
                                                           "is not its profile's name; using \"%2\" instead")
                                                .arg(stored, m_newUserName);
                columns << column;
                values << m_newUserName;
                continue;
            }
            const auto reference = references.constFind(column);
            if (reference != references.cend() && token != QLatin1String("NULL")) {
                qint64 old = 0;
                if (!readInteger(token, old)) {
                    m_lastError = tr("Invalid reference %1 = %2 in table %3.").arg(column, token, table);
                    return false;
                }
                const qint64 mapped = reference.value()->value(old, -1);
                if (mapped < 0) {
                    m_lastError = tr("No ID mapping found for %1 = %2 in table %3. Restore order may be incorrect.")
                                      .arg(column)
                                      .arg(old)
                                      .arg(table);
                    return false;
                }
                columns << column;
                values << mapped;
                continue;
            }
            columns << column;
            values << bindingValue(token);
        }
        if (columns.isEmpty() && !hasProfileId)
            continue;
        // Every row of a profile table belongs to the new profile, whatever the script says; one
        // that names no profile would otherwise belong to none.
        if (profileTable) {
            if (m_restoredProfileId < 0) {
                m_lastError = tr("Encountered @PROFILE_ID@ in %1 before profiles.sql was processed.").arg(filePath);
                return false;
            }
            columns << QStringLiteral("profile_id");
            values << m_restoredProfileId;
        }

        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))))) {
            m_lastError = tr("Failed to prepare INSERT for %1: %2").arg(table, insert.lastError().text());
            return false;
        }
        for (const QVariant &value : values)
            insert.addBindValue(value);
        if (!insert.exec()) {
            m_lastError = tr("INSERT failed in %1: %2").arg(table, insert.lastError().text());
            qWarning() << "ProfileRestore: failed prepared INSERT for table:" << table;
            return false;
        }
        if (oldId >= 0 && mappingTables().contains(table)) {
            const qint64 newId = insert.lastInsertId().toLongLong();
            if (!insert.lastInsertId().isValid() || newId <= 0) {
                m_lastError = tr("Failed to retrieve last_insert_rowid()");
                return false;
            }
            QMap<qint64, qint64> *map = table == QLatin1String("profiles")    ? &m_profileMap
                                        : table == QLatin1String("machines") ? &m_machineMap
                                        : table == QLatin1String("sessions") ? &m_sessionMap
                                        : table == QLatin1String("session_channels") ? &m_sessionChannelMap
                                                                                     : &m_eventListMap;
            map->insert(oldId, newId);
            if (table == QLatin1String("profiles"))
                m_restoredProfileId = newId;
        }
    }
    if (lines.failed()) {
        m_lastError = tr("Cannot read SQL file: %1").arg(filePath);
        return false;
    }
    if (lines.tooLong()) {
        m_lastError = lineTooLongText(fileName);
        return false;
    }
    const auto validated = m_scriptHashes.constFind(fileName);
    if (validated != m_scriptHashes.cend() && digest.result() != validated.value()) {
        qWarning() << "ProfileRestore::executeSqlFile:" << filePath << "differs from the validated script";
        m_lastError = changedScriptText(fileName);
        return false;
    }
    return true;
}

bool ProfileRestore::dropNotesNotHeld()
{
    // validateRestore names a profile that did not come.
    if (m_restoredProfileId < 0)
        return true;
    // A note of a file that gave nothing held tells nothing a package can be checked against: a
    // package may have left out all that file gave.
    QList<qint64> ids;
    if (!readThroughNotesNotHeld(m_restoredProfileId, QStringLiteral("1"), true, ids)
        || !ImportedFilesRepository().removeRows(ids)) {
        m_lastError = tr("Failed to check the notes of the files imported.");
        return false;
    }
    if (!ids.isEmpty())
        qDebug() << "ProfileRestore: dropped" << ids.size() << "notes of files read through whose units are not all restored";
    return true;
}
