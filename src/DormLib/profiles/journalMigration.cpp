#include "DormLib/profiles/journalMigration.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {

// A journal session file holds a few notes and bookmarks; anything larger is no such file.
constexpr qint64 kMaxJournalFileBytes = 16 * 1024 * 1024;
constexpr quint64 kVariantMinBytes = 5; // type id and null flag
constexpr quint64 kTextMinBytes = 4;    // the length of an empty text
constexpr int kMaxListDepth = 2;

// What the migration uses of a legacy journal session file.
struct JournalFile
{
    qint64 first = 0;
    qint64 last = 0;
    QHash<ChannelID, QVariant> settings;
};

// The header and the settings hash of a legacy summary file, a little-endian stream of version 12.
// The file is outside input: counts are checked against the bytes left before any loop, and the
// list types Qt would reserve in full before reading are read here element by element.
class JournalFileReader
{
public:
    explicit JournalFileReader(const QByteArray &bytes) : m_in(bytes)
    {
        m_in.setVersion(QDataStream::Qt_4_6);
        m_in.setByteOrder(QDataStream::LittleEndian);
    }

    bool read(JournalFile &file)
    {
        quint32 magic = 0;
        quint16 version = 0;
        quint16 fileType = 0;
        quint32 machineId = 0;
        quint32 sessionId = 0;
        m_in >> magic >> version >> fileType >> machineId >> sessionId >> file.first >> file.last;
        quint32 n = 0;
        if (!readCount(n, sizeof(quint32) + kVariantMinBytes))
            return false;
        for (quint32 i = 0; i < n; ++i) {
            ChannelID id = 0;
            QVariant value;
            m_in >> id;
            if (!readVariant(value, 0))
                return false;
            file.settings.insert(id, value);
        }
        return ok();
    }

private:
    bool ok() const { return m_in.status() == QDataStream::Ok; }

    bool readCount(quint32 &n, quint64 itemBytes)
    {
        m_in >> n;
        return ok() && n <= quint64(m_in.device()->bytesAvailable()) / itemBytes;
    }

    bool readVariant(QVariant &value, int depth)
    {
        const QByteArray head = m_in.device()->peek(sizeof(quint32));
        if (!ok() || head.size() < qsizetype(sizeof(quint32)))
            return false;
        const quint32 typeId = qFromLittleEndian<quint32>(head.constData());
        if (typeId == QMetaType::QVariantList || typeId == QMetaType::QStringList) {
            quint32 type = 0;
            quint8 isNull = 0;
            m_in >> type >> isNull;
            return typeId == QMetaType::QStringList ? readTexts(value) : readList(value, depth);
        }
        if (!isPlainType(typeId))
            return false;
        m_in >> value;
        return ok();
    }

    bool readList(QVariant &value, int depth)
    {
        quint32 n = 0;
        if (depth >= kMaxListDepth || !readCount(n, kVariantMinBytes))
            return false;
        QVariantList list;
        for (quint32 i = 0; i < n; ++i) {
            QVariant item;
            if (!readVariant(item, depth + 1))
                return false;
            list.append(item);
        }
        value = list;
        return true;
    }

    bool readTexts(QVariant &value)
    {
        quint32 n = 0;
        if (!readCount(n, kTextMinBytes))
            return false;
        QStringList texts;
        for (quint32 i = 0; i < n; ++i) {
            QString text;
            m_in >> text;
            if (!ok())
                return false;
            texts.append(text);
        }
        value = texts;
        return true;
    }

    // Types of a fixed size, or whose reading Qt grows only with the bytes present.
    static bool isPlainType(quint32 typeId)
    {
        switch (typeId) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QString:
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
            return true;
        default:
            return typeId >= 129 && typeId <= 135; // Qt 4's long, short, char, ulong, ushort, uchar, float
        }
    }

    QDataStream m_in;
};

QStringList journalFiles(const QDir &dir)
{
    return dir.entryList({QStringLiteral("*.000")}, QDir::Files, QDir::Name);
}

} // namespace

namespace Journal {

Session *readLegacyFile(Machine *journal, const QString &folder, const QString &name, const char *caller)
{
    bool ok = false;
    const quint64 number = name.left(name.lastIndexOf(QLatin1Char('.'))).toULongLong(&ok, 16);
    if (!ok) {
        qWarning() << caller << "- Invalid filename format:" << name;
        return nullptr;
    }
    const SessionID id = SessionID(number & 0xFFFFFFFFU);
    if (!QDateTime::fromSecsSinceEpoch(id).date().isValid()) {
        qWarning() << caller << "- Invalid date for session:" << id;
        return nullptr;
    }
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << caller << "- Failed to open file" << path;
        return nullptr;
    }
    JournalFile content;
    const bool small = file.size() <= kMaxJournalFileBytes;
    const bool read = small && JournalFileReader(file.readAll()).read(content);
    file.close();
    if (!read) {
        qWarning() << caller << "- Truncated or corrupt file" << path;
        return nullptr;
    }
    auto *s = new Session(journal, id);
    s->set_first(content.first);
    s->set_last(content.last);
    s->settings() = content.settings;
    return s;
}

bool NeedsMigration(Profile *profile)
{
    qDebug() << "Journal::NeedsMigration() - Start";
    if (!profile) {
        qDebug() << "Journal::NeedsMigration() - NULL profile";
        return false;
    }
    Machine *journal = journalMachine(profile);
    if (!journal) {
        qDebug() << "Journal::NeedsMigration() - No journal machine";
        return false;
    }
    if (journal->m_databaseId == 0) {
        qDebug() << "Journal::NeedsMigration() - Machine not in database yet";
        return false;
    }
    const QString folder = journal->getSummariesPath();
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        qDebug() << "Journal::NeedsMigration() - No summaries directory";
        return false;
    }
    const QStringList files = journalFiles(dir);
    if (files.isEmpty()) {
        qDebug() << "Journal::NeedsMigration() - No .000 files found";
        return false;
    }
    qDebug() << "Journal::NeedsMigration() - Found" << files.size() << ".000 files, checking if already migrated";
    const QList<SessionRecord> rows = SessionRepository().findByMachine(journal->m_databaseId);
    if (!rows.isEmpty()) {
        qDebug() << "Journal::NeedsMigration() - Found" << rows.size() << "sessions in database, already migrated";
        return false;
    }
    qDebug() << "Journal::NeedsMigration() - Migration needed";
    return true;
}

bool MigrateToDatabase(Profile *profile)
{
    if (!profile) {
        qWarning() << "Journal::MigrateToDatabase() - NULL profile";
        return false;
    }
    qDebug() << "Journal::MigrateToDatabase() - Starting migration for" << profile->user->userName();
    Machine *journal = journalMachine(profile);
    if (!journal) {
        qWarning() << "Journal::MigrateToDatabase() - No journal machine found";
        return false;
    }
    if (journal->m_databaseId == 0) {
        qWarning() << "Journal::MigrateToDatabase() - Journal machine not in database";
        return false;
    }
    qDebug() << "Journal::MigrateToDatabase() - Journal machine database ID:" << journal->m_databaseId;

    QString folder = journal->getSummariesPath();
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        qWarning() << "Journal::MigrateToDatabase() - Summaries directory does not exist:" << folder;
        return false;
    }
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QStringList files = journalFiles(dir);
    qDebug() << "Journal::MigrateToDatabase() - Found" << files.size() << ".000 files to migrate";
    if (files.isEmpty()) {
        qDebug() << "Journal::MigrateToDatabase() - No .000 files to migrate";
        return true;
    }

    // All or nothing: rows of a partial migration would keep the rest from ever being offered.
    int migrated = 0;
    int errors = 0;
    const bool committed = runInJournalTransaction([&] {
        for (const QString &name : files) {
            Session *s = readLegacyFile(journal, folder, name, "Journal::MigrateToDatabase()");
            if (!s) {
                ++errors;
                continue;
            }
            const QString date = QDateTime::fromSecsSinceEpoch(s->session()).date().toString(Qt::TextDate);
            if (s->StoreToDatabase()) {
                qDebug() << "Journal::MigrateToDatabase() - Migrated" << date << "to database";
                ++migrated;
            } else {
                qWarning() << "Journal::MigrateToDatabase() - Failed to store to database for" << date;
                ++errors;
            }
            delete s;
        }
        return errors == 0;
    });
    qDebug() << "Journal::MigrateToDatabase() - Migration complete:" << migrated << "sessions migrated," << errors
             << "errors";

    if (!committed) {
        qWarning() << "Journal::MigrateToDatabase() - Not every journal file could be migrated; nothing of the"
                   << "migration is kept and it is offered again at the next opening";
        messageBoxWarning(nullptr, txtTitleWarning,
                          QObject::tr("Journal Migration Failed:\n%1 errors\nNo journal entries were migrated; the "
                                      "migration will be tried again when the profile is next opened.")
                              .arg(std::max(errors, 1)),
                          QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    if (migrated >= 1) {
        messageBoxInformation(nullptr, txtTitleInformation,
                              QObject::tr("Journal Migration Complete:\n%1 journal entries migrated to database\n%2 errors")
                                  .arg(migrated)
                                  .arg(errors),
                              QMessageBox::Ok, QMessageBox::Ok);
    }
    return true;
}

} // namespace Journal
