#include "DormLib/common/displayStrings.h"
#include "DormLib/database/channelOptionsRepository.h"
#include "DormLib/database/channelRepository.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDataStream>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The user's state of one channel, as a profile keeps it.
struct ChannelState
{
    bool enabled;
    QColor color;
    QString fullname, label, description;
    float lower, upper;
    QColor lowerColor, upperColor;
    bool overview;
};

ChannelState stateOf(const schema::Channel &chan)
{
    return {chan.enabled(),        chan.defaultColor(),   chan.fullname(),          chan.label(),
            chan.description(),    chan.lowerThreshold(), chan.upperThreshold(),    chan.lowerThresholdColor(),
            chan.upperThresholdColor(), chan.showInOverview()};
}

void apply(schema::Channel &chan, const ChannelState &s)
{
    chan.setEnabled(s.enabled);
    chan.setDefaultColor(s.color);
    chan.setFullname(s.fullname);
    chan.setLabel(s.label);
    chan.setDescription(s.description);
    chan.setLowerThreshold(s.lower);
    chan.setUpperThreshold(s.upper);
    chan.setLowerThresholdColor(s.lowerColor);
    chan.setUpperThresholdColor(s.upperColor);
    chan.setShowInOverview(s.overview);
}

void compareState(const ChannelState &a, const ChannelState &b, bool names = true)
{
    QCOMPARE(a.enabled, b.enabled);
    QCOMPARE(a.color, b.color);
    if (names) {
        QCOMPARE(a.fullname, b.fullname);
        QCOMPARE(a.label, b.label);
        QCOMPARE(a.description, b.description);
    }
    QCOMPARE(a.lower, b.lower);
    QCOMPARE(a.upper, b.upper);
    QCOMPARE(a.lowerColor, b.lowerColor);
    QCOMPARE(a.upperColor, b.upperColor);
    QCOMPARE(a.overview, b.overview);
}

const ChannelState kAliceState{false, QColor("#123456"), QStringLiteral("Puls"), QStringLiteral("HF"),
                               QStringLiteral("Herzfrequenz"), 42.5F, 130.25F, QColor("#00ff00"),
                               QColor("#ff00ff"), true};
const ChannelState kBobState{true, QColor("#abcdef"), QStringLiteral("Bob pulse"), QStringLiteral("BP"),
                             QStringLiteral("Bob's pulse"), 55.0F, 99.0F, QColor("#010203"), QColor("#040506"),
                             false};

void setLanguage(const QString &language)
{
    QSettings().setValue(QStringLiteral("Settings/Language"), language);
}

// One channels.dat record in the file's own layout.
void writeRecord(QDataStream &out, qint32 id, const QString &code, const ChannelState &s, bool withOverview)
{
    out << id << code << s.enabled << s.color << s.fullname << s.label << s.description << s.lower << s.lowerColor
        << s.upper << s.upperColor;
    if (withOverview)
        out << s.overview;
}

QByteArray channelsFile(qint16 version, const QList<QPair<qint32, QString>> &records, const ChannelState &s,
                        quint32 magic = 0xC73216AB)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    out.setByteOrder(QDataStream::LittleEndian);
    out << magic << version << qint16(records.size());
    for (const auto &record : records)
        writeRecord(out, record.first, record.second, s, version != 0);
    return bytes;
}

} // namespace

class TestProfileChannels : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Profile> m_alice;
    qint64 m_aliceId = 0;

    ChannelState m_defaultPulse{};
    ChannelState m_defaultLeak{};

private slots:
    void initTestCase()
    {
        QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_profileChannels")));
        initializeStrings();
        schema::init();
    }

    void init()
    {
        schema::resetChannels();
        m_defaultPulse = stateOf(schema::channel[ch::Pulse]);
        m_defaultLeak = stateOf(schema::channel[ch::Leak]);
        setLanguage(QStringLiteral("de"));
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_aliceId = recordedrows::addProfile(*m_db, QStringLiteral("alice"));
        QVERIFY(m_aliceId > 0);
        m_folder = std::make_unique<QTemporaryDir>();
        m_alice = std::make_unique<Profile>(QStringLiteral("alice"));
        (*m_alice)[QStringLiteral("DataFolder")] = m_folder->path();
        p_profile = m_alice.get();
    }
    void cleanup()
    {
        p_profile = nullptr;
        m_alice.reset();
        m_db.reset();
    }

    // Every state field survives a registry reset through the profile's rows.
    void savedStateComesBackAfterReset()
    {
        apply(schema::channel[ch::Pulse], kAliceState);
        QVERIFY(m_alice->saveChannelsToDatabase());
        QCOMPARE(m_alice->value(QStringLiteral("Language")).toString(), QStringLiteral("de"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM channels WHERE profile_id = ?"), {m_aliceId}).toInt(),
                 schema::channel.size());

        schema::resetChannels();
        compareState(stateOf(schema::channel[ch::Pulse]), m_defaultPulse);
        QVERIFY(m_alice->loadChannelsFromDatabase());
        compareState(stateOf(schema::channel[ch::Pulse]), kAliceState);
    }

    // Two profiles keep their own states of the same channel.
    void eachProfileKeepsItsOwnState()
    {
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("bob")) > 0);
        Profile bob(QStringLiteral("bob"));
        apply(schema::channel[ch::Pulse], kAliceState);
        QVERIFY(m_alice->saveChannelsToDatabase());
        schema::resetChannels();
        apply(schema::channel[ch::Pulse], kBobState);
        p_profile = &bob;
        QVERIFY(bob.saveChannelsToDatabase());

        schema::resetChannels();
        p_profile = m_alice.get();
        QVERIFY(m_alice->loadChannelsFromDatabase());
        compareState(stateOf(schema::channel[ch::Pulse]), kAliceState);
        schema::resetChannels();
        p_profile = &bob;
        QVERIFY(bob.loadChannelsFromDatabase());
        compareState(stateOf(schema::channel[ch::Pulse]), kBobState);
    }

    void languageDecidesWhetherNamesApply_data()
    {
        QTest::addColumn<QVariant>("saved"); // invalid: never recorded
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("namesApplied");
        QTest::newRow("same language") << QVariant(QStringLiteral("de")) << QStringLiteral("de") << true;
        QTest::newRow("language changed") << QVariant(QStringLiteral("de")) << QStringLiteral("fr") << false;
        QTest::newRow("never recorded") << QVariant() << QStringLiteral("de") << false;
        QTest::newRow("none chosen, none recorded") << QVariant() << QString() << false;
    }
    void languageDecidesWhetherNamesApply()
    {
        QFETCH(QVariant, saved);
        QFETCH(QString, current);
        QFETCH(bool, namesApplied);

        apply(schema::channel[ch::Pulse], kAliceState);
        QVERIFY(m_alice->saveChannelsToDatabase());
        if (saved.isValid())
            (*m_alice)[QStringLiteral("Language")] = saved;
        else
            m_alice->p_preferences.remove(QStringLiteral("Language"));
        setLanguage(current);
        schema::resetChannels();

        MessageLog log;
        QVERIFY(m_alice->loadChannelsFromDatabase());
        QCOMPARE(log.contains(QtDebugMsg, QStringLiteral("Language change detected, using default channel names")),
                 !namesApplied);
        const ChannelState now = stateOf(schema::channel[ch::Pulse]);
        compareState(now, kAliceState, false);
        QCOMPARE(now.fullname, namesApplied ? kAliceState.fullname : m_defaultPulse.fullname);
        QCOMPARE(now.label, namesApplied ? kAliceState.label : m_defaultPulse.label);
        QCOMPARE(now.description, namesApplied ? kAliceState.description : m_defaultPulse.description);
    }

    // A row whose id is gone applies through its code; a row nobody knows is skipped.
    void rowsFindTheirChannelByCode()
    {
        ChannelRecord moved;
        moved.channel_id = 0x7fff0001;
        moved.channel_code = schema::channel[ch::Pulse].code();
        moved.enabled = false;
        moved.lower_threshold = 33.0;
        ChannelRecord unknown = moved;
        unknown.channel_id = 0x7fff0002;
        unknown.channel_code = QStringLiteral("NoSuchChannel");
        QVERIFY(ChannelRepository().saveBatch(m_aliceId, {moved, unknown}));

        MessageLog log;
        QVERIFY(m_alice->loadChannelsFromDatabase());
        QVERIFY(!schema::channel[ch::Pulse].enabled());
        QCOMPARE(schema::channel[ch::Pulse].lowerThreshold(), 33.0F);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Unknown channel:")));
    }

    // Stored option texts fill a channel without options but never replace defined ones.
    void storedOptionsOnlyFillChannelsWithout()
    {
        QVERIFY(schema::channel[ch::Pulse].options().isEmpty());
        const QHash<int, QString> defined = schema::channel[ch::PAPMode].options();
        QVERIFY(!defined.isEmpty());
        schema::channel[ch::Pulse].setOptions({{1, QStringLiteral("one")}, {2, QStringLiteral("two")}});
        QVERIFY(m_alice->saveChannelsToDatabase());
        QCOMPARE(ChannelOptionsRepository().getOptionsMap(ch::PAPMode), defined);
        QVERIFY(ChannelOptionsRepository().saveBatch(ch::PAPMode, {{0, QStringLiteral("changed")}}));

        schema::resetChannels();
        QVERIFY(m_alice->loadChannelsFromDatabase());
        QCOMPARE(schema::channel[ch::Pulse].options().value(2), QStringLiteral("two"));
        QCOMPARE(schema::channel[ch::PAPMode].options(), defined);
    }

    void initializeStoresTheDefaults()
    {
        apply(schema::channel[ch::Pulse], kAliceState);
        schema::resetChannels();
        m_alice->p_preferences.remove(QStringLiteral("Language"));
        QVERIFY(m_alice->initializeChannelsFromSchema());
        QVERIFY(!m_alice->contains(QStringLiteral("Language")));
        const ChannelRecord row = ChannelRepository().findByProfileAndChannelId(m_aliceId, ch::Pulse);
        QCOMPARE(row.fullname, m_defaultPulse.fullname);
        QCOMPARE(row.enabled, m_defaultPulse.enabled);
        QCOMPARE(row.default_color, m_defaultPulse.color);
        QCOMPARE(float(row.upper_threshold), m_defaultPulse.upper);
        QCOMPARE(ChannelRepository().findByProfile(m_aliceId).size(), schema::channel.size());
    }

    // Without a profiles row nothing is stored or read.
    void profileWithoutRow()
    {
        Profile ghost(QStringLiteral("ghost"));
        MessageLog log;
        QVERIFY(!ghost.saveChannelsToDatabase());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Profile: Cannot save channels, profile not in database")));
        ghost.saveChannelStates();
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Profile: Failed to save channels to database")));
        QVERIFY(!ghost.loadChannelsFromDatabase());
        QVERIFY(!ghost.initializeChannelsFromSchema());
        QVERIFY(!ghost.migrateChannelsToDatabase());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM channels")).toInt(), 0);
    }

    // channels.dat written and read back; the migration moves it into the rows once.
    void channelsFileRoundTripAndMigration()
    {
        // Pulse thresholds follow the oximetry settings after a file is read; Leak keeps its own.
        apply(schema::channel[ch::Leak], kAliceState);
        m_alice->SaveChannels();
        QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("channels.dat"))));
        schema::resetChannels();

        QVERIFY(m_alice->migrateChannelsToDatabase());
        compareState(stateOf(schema::channel[ch::Leak]), kAliceState);
        QCOMPARE(ChannelRepository().findByProfileAndChannelId(m_aliceId, ch::Leak).fullname, kAliceState.fullname);
        QCOMPARE(schema::channel[ch::Pulse].lowerThreshold(), float(m_alice->oxi->flagPulseBelow()));

        MessageLog log;
        QVERIFY(!m_alice->migrateChannelsToDatabase());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Channels already migrated to database")));
    }

    void channelsFileVariants_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("overview");
        QTest::addColumn<QString>("message");
        const qint32 leak = qint32(ch::Leak);
        const QString code = schema::channel[ch::Leak].code();
        QTest::newRow("version 1") << channelsFile(1, {{leak, code}}, kAliceState) << true << true << QString();
        QTest::newRow("version 0 has no overview flag")
            << channelsFile(0, {{leak, code}}, kAliceState) << true << false << QString();
        QTest::newRow("id moved, code known") << channelsFile(1, {{0x7fff0001, code}}, kAliceState) << true << true
                                              << QStringLiteral("by name, as it's ChannedID must have changed");
        QTest::newRow("code unknown") << channelsFile(1, {{leak, QStringLiteral("Gone")}}, kAliceState) << false
                                      << false << QStringLiteral("loadChannels has no idea about channel");
        QTest::newRow("wrong magic") << channelsFile(1, {{leak, code}}, kAliceState, 0x12345678) << false << false
                                     << QStringLiteral("LoadChannels: Faulty data");
        QByteArray cut = channelsFile(1, {{leak, code}}, kAliceState);
        cut.chop(20);
        QTest::newRow("record cut short") << cut << false << false << QStringLiteral("truncated or corrupt");
        QByteArray huge = channelsFile(1, {}, kAliceState);
        huge[6] = char(0x10); // count 16 with no records behind it
        QTest::newRow("count past the end") << huge << false << false << QString();
    }
    void channelsFileVariants()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, applied);
        QFETCH(bool, overview);
        QFETCH(QString, message);
        (*m_alice)[QStringLiteral("Language")] = QStringLiteral("de");
        QVERIFY(testfiles::writeFile(m_folder->filePath(QStringLiteral("channels.dat")), bytes));

        MessageLog log;
        m_alice->LoadChannels();
        const ChannelState now = stateOf(schema::channel[ch::Leak]);
        if (applied) {
            QCOMPARE(now.fullname, kAliceState.fullname);
            QCOMPARE(now.color, kAliceState.color);
            QCOMPARE(now.upper, kAliceState.upper);
            QCOMPARE(now.overview, overview);
        } else {
            QCOMPARE(now.fullname, m_defaultLeak.fullname);
            QCOMPARE(now.color, m_defaultLeak.color);
        }
        if (!message.isEmpty()) {
            bool found = false;
            for (QtMsgType type : {QtDebugMsg, QtWarningMsg})
                found = found || log.contains(type, message);
            QVERIFY2(found, qPrintable(message));
        }
    }

    void oximetryThresholdsFromSettings()
    {
        m_alice->oxi->setFlagPulseBelow(44.0);
        m_alice->oxi->setFlagPulseAbove(155.0);
        m_alice->oxi->setOxiDesaturationThreshold(87.0);
        m_alice->applyOximetryThresholds();
        QCOMPARE(schema::channel[ch::Pulse].lowerThreshold(), 44.0F);
        QCOMPARE(schema::channel[ch::Pulse].upperThreshold(), 155.0F);
        QCOMPARE(schema::channel[ch::SPO2].lowerThreshold(), 87.0F);
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfileChannels)
#include "tst_profileChannels.moc"
