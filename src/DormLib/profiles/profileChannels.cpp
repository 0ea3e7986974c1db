#include "DormLib/profiles/profile.h"

#include "DormLib/database/channelOptionsRepository.h"
#include "DormLib/database/channelRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

namespace {

const quint32 kChannelsMagic = 0xC73216AB;
const qint16 kChannelsVersion = 1;
const QString kLanguageKey = QStringLiteral("Language");

// The interface language the program runs in; empty when none was chosen.
QString currentLanguage()
{
    return QSettings().value(QStringLiteral("Settings/Language")).toString();
}

// The file format dates from Qt 4.6: floats travel as doubles.
void prepareStream(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::LittleEndian);
}

ChannelRecord recordOf(const schema::Channel &chan, qint64 profileId)
{
    ChannelRecord record;
    record.profile_id = profileId;
    record.channel_id = chan.id();
    record.channel_code = chan.code();
    record.type = int(chan.type());
    record.enabled = chan.enabled();
    record.default_color = chan.defaultColor();
    record.fullname = chan.fullname();
    record.label = chan.label();
    record.description = chan.description();
    record.lower_threshold = chan.lowerThreshold();
    record.lower_threshold_color = chan.lowerThresholdColor();
    record.upper_threshold = chan.upperThreshold();
    record.upper_threshold_color = chan.upperThresholdColor();
    record.show_in_overview = chan.showInOverview();
    return record;
}

// One record per registered channel; the option texts of channels that have any are written on
// the way, as they belong to the definitions rather than to the profile.
QList<ChannelRecord> collectRecords(qint64 profileId)
{
    QList<ChannelRecord> records;
    records.reserve(schema::channel.size());
    ChannelOptionsRepository options;
    for (const schema::Channel *chan : schema::channel.channels()) {
        records.append(recordOf(*chan, profileId));
        if (!chan->options().isEmpty() && !options.saveBatch(chan->id(), chan->options()))
            qWarning() << "Profile: Failed to save the options of channel" << chan->code();
    }
    return records;
}

// The registered channel stored under code or, failing that, id; null when neither is known.
schema::Channel *registeredChannel(ChannelID id, const QString &code)
{
    if (schema::channel.contains(id))
        return &schema::channel[id];
    if (schema::channel.contains(code))
        return &schema::channel[code];
    return nullptr;
}

// Every channel of the profile and every channel's options in one transaction (or the one open):
// a database another program holds is waited for once, not at each channel's options.
bool saveChannelRecords(qint64 profileId)
{
    DatabaseManager &db = DatabaseManager::instance();
    const bool own = !db.isInTransaction();
    if (own && !db.transaction()) {
        qWarning().noquote() << "Profile: Cannot save the channels:" << db.lastError().text();
        return false;
    }
    const bool saved = ChannelRepository().saveBatch(profileId, collectRecords(profileId));
    if (!own)
        return saved;
    if (saved && db.commit())
        return true;
    db.rollback();
    return false;
}

// Row id of the profile in the profiles table, 0 when it has none.
qint64 profileRowId(const Profile &profile)
{
    return ProfileRepository().findByUsername(profile.user->userName()).id;
}

bool languageChanged(const Profile &profile)
{
    return currentLanguage() != profile.Expand(kLanguageKey);
}

QString channelsFile(const Profile &profile, const QString &folder)
{
    if (!folder.isEmpty())
        return folder + QStringLiteral("/channels.dat");
    return profile.Expand(QStringLiteral("{DataFolder}/")) + QStringLiteral("channels.dat");
}

} // namespace

bool Profile::saveChannelsToDatabase()
{
    const qint64 profileId = profileRowId(*this);
    if (profileId < 1) {
        qWarning() << "Profile: Cannot save channels, profile not in database";
        return false;
    }
    // Names are only taken back under the language they were saved in. The mark goes on the
    // profile whose rows these are, persisted with its next save.
    (*this)[kLanguageKey] = currentLanguage();
    return saveChannelRecords(profileId);
}

void Profile::saveChannelStates()
{
    if (saveChannelsToDatabase())
        qDebug() << "Profile: Channels saved to database";
    else
        qWarning() << "Profile: Failed to save channels to database";
}

bool Profile::initializeChannelsFromSchema()
{
    const qint64 profileId = profileRowId(*this);
    if (profileId < 1) {
        qDebug() << "Profile: Cannot initialize channels, profile not in database yet";
        return false;
    }
    qDebug() << "Profile: Initializing" << schema::channel.size() << "channels from schema registry";
    if (!saveChannelRecords(profileId)) {
        qWarning() << "Profile: Failed to initialize channels in database";
        return false;
    }
    qDebug() << "Profile: Successfully initialized" << schema::channel.size() << "channels in database";
    return true;
}

bool Profile::loadChannelsFromDatabase()
{
    const qint64 profileId = profileRowId(*this);
    if (profileId < 1)
        return false;
    const QList<ChannelRecord> rows = ChannelRepository().findByProfile(profileId);
    if (rows.isEmpty())
        return false;
    qDebug() << "Profile: Loading" << rows.size() << "channels from database";

    const bool keepNames = !languageChanged(*this);
    if (!keepNames)
        qDebug() << "Language change detected, using default channel names";

    ChannelOptionsRepository options;
    for (const ChannelRecord &row : rows) {
        schema::Channel *chan = registeredChannel(row.channel_id, row.channel_code);
        if (!chan) {
            qDebug() << "Unknown channel:" << row.channel_code;
            continue;
        }
        chan->setEnabled(row.enabled);
        chan->setDefaultColor(row.default_color);
        if (keepNames) {
            chan->setFullname(row.fullname);
            chan->setLabel(row.label);
            chan->setDescription(row.description);
        }
        chan->setLowerThreshold(float(row.lower_threshold));
        chan->setLowerThresholdColor(row.lower_threshold_color);
        chan->setUpperThreshold(float(row.upper_threshold));
        chan->setUpperThresholdColor(row.upper_threshold_color);
        chan->setShowInOverview(row.show_in_overview);
        // Options the definitions give win over stored ones.
        if (chan->options().isEmpty() && options.hasOptions(chan->id()))
            chan->setOptions(options.getOptionsMap(chan->id()));
    }
    return true;
}

bool Profile::migrateChannelsToDatabase(const QString &folder)
{
    const qint64 profileId = profileRowId(*this);
    if (profileId < 1) {
        qDebug() << "Profile: Cannot migrate channels, profile not in database yet";
        return false;
    }
    const QList<ChannelRecord> existing = ChannelRepository().findByProfile(profileId);
    if (!existing.isEmpty()) {
        qDebug() << "Profile: Channels already migrated to database (" << existing.size()
                 << "channels found), skipping migration";
        return false;
    }
    if (!QFile::exists(channelsFile(*this, folder))) {
        qDebug() << "Profile: No channels.dat file to migrate";
        return false;
    }
    qDebug() << "Profile: Migrating channels from channels.dat to database...";
    LoadChannels(folder);
    if (!saveChannelsToDatabase()) {
        qWarning() << "Profile: Failed to migrate channels to database";
        return false;
    }
    qDebug() << "Profile: Successfully migrated channels to database";
    return true;
}

void Profile::LoadChannels(const QString &folder)
{
    QFile file(channelsFile(*this, folder));
    if (!file.open(QIODevice::ReadOnly))
        return;
    qDebug() << "Loading channel.dat States";
    QDataStream in(&file);
    prepareStream(in);

    quint32 magic = 0;
    in >> magic;
    if (magic != kChannelsMagic) {
        qDebug() << "LoadChannels: Faulty data";
        return;
    }
    qint16 version = 0;
    in >> version;
    const bool keepNames = !languageChanged(*this);
    if (!keepNames)
        qDebug() << "Language change detected, resetting default channel names";

    qint16 count = 0;
    in >> count;
    for (int i = 0; i < count && !in.atEnd(); ++i) {
        qint32 id = 0;
        QString code;
        in >> id >> code;
        schema::Channel *chan = schema::channel.contains(ChannelID(id)) ? &schema::channel[ChannelID(id)] : nullptr;
        if (!chan || chan->code() != code) {
            qDebug() << "Looking up channel" << code << "by name, as it's ChannedID must have changed";
            chan = schema::channel.contains(code) ? &schema::channel[code] : nullptr;
        }

        bool enabled = true;
        bool showInOverview = false;
        QColor color, lowerColor, upperColor;
        QString fullname, label, description;
        float lower = 0, upper = 0;
        in >> enabled >> color >> fullname >> label >> description >> lower >> lowerColor >> upper >> upperColor;
        if (version != 0)
            in >> showInOverview;
        // A record cut short is not applied half-read.
        if (in.status() != QDataStream::Ok) {
            qWarning() << "LoadChannels: record" << i << "of" << file.fileName() << "is truncated or corrupt";
            break;
        }

        if (!chan) {
            qDebug() << "loadChannels has no idea about channel" << code;
            continue;
        }
        chan->setEnabled(enabled);
        chan->setDefaultColor(color);
        if (keepNames) {
            chan->setFullname(fullname);
            chan->setLabel(label);
            chan->setDescription(description);
        }
        chan->setLowerThreshold(lower);
        chan->setLowerThresholdColor(lowerColor);
        chan->setUpperThreshold(upper);
        chan->setUpperThresholdColor(upperColor);
        chan->setShowInOverview(showInOverview);
    }
    file.close();
    applyOximetryThresholds();
}

void Profile::SaveChannels()
{
    // Written beside the old file and swapped in, so a failed write leaves the old states.
    QSaveFile file(Expand(QStringLiteral("{DataFolder}/")) + QStringLiteral("channels.dat"));
    qDebug() << "Saving Channel States";
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "SaveChannels: cannot write" << file.fileName() << file.errorString();
        return;
    }
    QDataStream out(&file);
    prepareStream(out);
    out << kChannelsMagic << kChannelsVersion;
    (*this)[kLanguageKey] = currentLanguage();

    out << qint16(schema::channel.size());
    for (const schema::Channel *chan : schema::channel.channels()) {
        out << qint32(chan->id()) << chan->code() << chan->enabled() << chan->defaultColor() << chan->fullname()
            << chan->label() << chan->description() << chan->lowerThreshold() << chan->lowerThresholdColor()
            << chan->upperThreshold() << chan->upperThresholdColor() << chan->showInOverview();
    }
    if (out.status() != QDataStream::Ok || !file.commit())
        qWarning() << "SaveChannels: cannot write" << file.fileName() << file.errorString();
}

void Profile::applyOximetryThresholds()
{
    // Unregistered ids answer with the shared empty channel, which must stay untouched.
    if (schema::channel.contains(ch::Pulse)) {
        schema::channel[ch::Pulse].setLowerThreshold(float(oxi->flagPulseBelow()));
        schema::channel[ch::Pulse].setUpperThreshold(float(oxi->flagPulseAbove()));
    }
    if (schema::channel.contains(ch::SPO2))
        schema::channel[ch::SPO2].setLowerThreshold(float(oxi->oxiDesaturationThreshold()));
}
