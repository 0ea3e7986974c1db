// The parts of ProfileImporter that carry over what is not session data: the journal of the
// 1.x profile folder, and the named layouts and application settings of its data folder.
#include "DormLib/migration/profileImporter.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/migration/legacyFolders.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/journalMigration.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Settings of the old installation that describe it, not the user's choices.
const QStringList kAppKeysNotCopied = {QStringLiteral("VersionString"), QStringLiteral("Profile"),
                                       QStringLiteral("SkippedReleaseVersion"), QStringLiteral("SkippedTestVersion"),
                                       QStringLiteral("UpdatesLastChecked")};

// Version 1.x kept the feeling on other scales: 20 and up as an offset, 5 as "not set", the
// rest in tens.
int migratedFeeling(int value)
{
    if (value >= 20)
        return value - 20;
    if (value == 5)
        return 0;
    return value * 10;
}

// The corrections 1.x journal entries need: unusable notes go, the BMI follows the source
// user's height, the feeling moves to the current scale.
void correctJournalSession(Session *session, double heightCm)
{
    QHash<ChannelID, QVariant> &settings = session->settings();
    const auto notes = settings.constFind(ch::Journal);
    if (notes != settings.cend()
        && (notes->typeId() != QMetaType::QString || notes->toString().isEmpty())) {
        qWarning() << "migrateJournalFromSource: Journal_Notes for session" << session->session()
                   << "has unexpected type or empty value — discarding";
        settings.remove(ch::Journal);
    }
    if (heightCm > 0 && settings.contains(ch::Weight)) {
        const double weight = settings.value(ch::Weight).toDouble();
        if (weight > 0) {
            const double metres = heightCm / 100.0;
            settings[ch::BMI] = weight / (metres * metres);
        }
    }
    if (settings.contains(ch::FeelingMeter)) {
        const int feeling = migratedFeeling(settings.value(ch::FeelingMeter).toInt());
        if (feeling == 0)
            settings.remove(ch::FeelingMeter);
        else
            settings[ch::FeelingMeter] = feeling;
    }
}

} // namespace

bool ProfileImporter::migrateJournalFromSource(Profile *profile, const QString &sourcePath)
{
    Machine *journal = profile->GetMachine(MT_JOURNAL);
    if (!journal) {
        qDebug() << "ProfileImporter::migrateJournalFromSource() - No journal machine";
        return true;
    }
    if (journal->m_databaseId == 0) {
        qWarning() << "ProfileImporter::migrateJournalFromSource() - Journal machine not in database";
        return false;
    }
    QString folderName;
    for (const QString &name : legacyfolders::entries(sourcePath, QDir::Dirs)) {
        if (legacyfolders::isJournalFolder(name)) {
            folderName = name;
            break;
        }
    }
    if (folderName.isEmpty()) {
        qDebug() << "ProfileImporter::migrateJournalFromSource() - No journal folder in source";
        return true;
    }
    const QString summaries = sourcePath + QLatin1Char('/') + folderName + QStringLiteral("/Summaries");
    if (!QFileInfo(summaries).isDir()) {
        qDebug() << "ProfileImporter::migrateJournalFromSource() - No summaries directory in source";
        return true;
    }
    const QStringList files = legacyfolders::entries(summaries, QDir::Files, {QStringLiteral("*.000")});
    if (files.isEmpty())
        return true;

    double heightCm = 0;
    {
        const Profile source(sourcePath, true);
        heightCm = source.user->height();
    }

    int failures = 0;
    for (const QString &name : files) {
        Session *session =
            Journal::readLegacyFile(journal, summaries, name, "ProfileImporter::migrateJournalFromSource()");
        if (!session) {
            ++failures;
            continue;
        }
        correctJournalSession(session, heightCm);
        if (!session->StoreToDatabase()) {
            qWarning() << "ProfileImporter::migrateJournalFromSource() - Failed to store to database for"
                       << QDateTime::fromSecsSinceEpoch(session->session()).date().toString();
            ++failures;
        }
        delete session;
    }
    return failures == 0;
}

void ProfileImporter::copyLayoutSettings(const QString &legacyDataFolder)
{
    const QString from = legacyDataFolder + QStringLiteral("/layoutSettings");
    const QString to = GetAppData() + QStringLiteral("/layoutSettings");
    if (!QFileInfo(from).isDir()) {
        qDebug() << "ProfileImporter::copyLayoutSettings: No layoutSettings folder in source";
        return;
    }
    const QStringList files = legacyfolders::entries(from, QDir::Files);
    int copied = 0;
    bool made = false;
    for (const QString &name : files) {
        const QString target = to + QLatin1Char('/') + name;
        if (QFileInfo::exists(target))
            continue; // a layout of the current data folder is never overwritten
        if (!made)
            made = QDir().mkpath(to);
        if (QFile::copy(from + QLatin1Char('/') + name, target))
            ++copied;
        else
            qWarning() << "ProfileImporter::copyLayoutSettings: Failed to copy" << name;
    }
    qDebug() << "ProfileImporter::copyLayoutSettings: Copied" << copied << "of" << files.size() << "file(s) from"
             << from;
}

bool ProfileImporter::migrateAppSettings(const QString &legacyDataFolder)
{
    const QString path = legacyDataFolder + QStringLiteral("/Preferences.xml");
    if (!QFileInfo(path).isFile()) {
        qDebug() << "ProfileImporter::migrateAppSettings: No Preferences.xml in source data folder";
        return true;
    }
    if (!p_pref) {
        qWarning() << "ProfileImporter::migrateAppSettings: No application settings to merge" << path << "into";
        return false;
    }
    Preferences old(QStringLiteral("Preferences"), path);
    if (!old.Open()) {
        qWarning() << "ProfileImporter::migrateAppSettings: Failed to open" << path;
        return false;
    }
    int count = 0;
    for (auto it = old.p_preferences.cbegin(); it != old.p_preferences.cend(); ++it) {
        if (kAppKeysNotCopied.contains(it.key()))
            continue;
        (*p_pref)[it.key()] = it.value();
        ++count;
    }
    if (count == 0)
        return true;
    if (!p_pref->Save()) {
        qWarning() << "ProfileImporter::migrateAppSettings: Failed to save migrated app settings";
        return false;
    }
    qDebug() << "ProfileImporter::migrateAppSettings: Migrated" << count << "app settings from" << path;
    // Its cached values must follow the merged store.
    delete appSettings;
    appSettings = new ApplicationSettings(p_pref);
    return true;
}
