#include "DormLib/common/displayStrings.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/legacySessionFiles.h"
#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

constexpr MachineID kMachineId = 0x00C0FFEE;
constexpr SessionID kSessionId = 1700000000;

constexpr ChannelID kObstructive = 0x1002;
constexpr ChannelID kFlowRate = 0x1100;
constexpr ChannelID kLeak = 0x1108;
constexpr ChannelID kPressure = 0x110C;
constexpr ChannelID kEPAP = 0x110E;
constexpr ChannelID kPressureSet = 0x11A4;
constexpr ChannelID kSummaryOnly = 0x1026;
constexpr ChannelID kPAPMode = 0x1200;
constexpr ChannelID kSteadyBreathing = 0x1201;
constexpr ChannelID kUnknown = 0x7777; // written under a code the registry does not know

const QHash<ChannelID, QString> kCodes = {
    {kObstructive, QStringLiteral("Obstructive")}, {kFlowRate, QStringLiteral("FlowRate")},
    {kLeak, QStringLiteral("Leak")},               {kPressure, QStringLiteral("Pressure")},
    {kEPAP, QStringLiteral("EPAP")},               {kPressureSet, QStringLiteral("PressureSet")},
    {kPAPMode, QStringLiteral("PAPMode")},         {kSteadyBreathing, QStringLiteral("SteadyBreathing")},
    {kSummaryOnly, QStringLiteral("SummaryOnly")}, {kUnknown, QStringLiteral("NoSuchChannel")},
};

// A summary or events file of the test's session with nothing after its header.
template <class File>
File headerOnly(quint16 version)
{
    File file;
    file.version = version;
    file.machineId = kMachineId;
    file.sessionId = kSessionId;
    file.first = T0;
    file.last = T0 + 8 * kHour;
    return file;
}

// A summary with something in every field any version carries.
legacyfiles::Summary fullSummary(quint16 version)
{
    auto s = headerOnly<legacyfiles::Summary>(version);
    s.codes = kCodes;
    s.settings = {{kPAPMode, 2}, {kEPAP, QVariant(4.5F)}, {kPressureSet, 10.25},
                  {kSteadyBreathing, true}, {kPressure, QStringLiteral("auto")}};
    s.counts = {{kObstructive, 12.5F}};
    s.sums = {{kPressure, 12345.678901}, {kObstructive, 12.0}};
    s.avg = {{kPressure, 9.25F}};
    s.wavg = {{kPressure, 9.5F}};
    s.unused = {{kPressure, -77.0F}, {kLeak, -78.0F}};
    s.min = {{kPressure, 4.0F}, {kLeak, 0.0F}};
    s.max = {{kPressure, 14.5F}, {kLeak, 60.0F}};
    s.physMin = {{kPressure, 4.0F}};
    s.physMax = {{kPressure, 20.0F}};
    s.cph = {{kObstructive, 1.5F}, {kLeak, 0.25F}};
    s.sph = {{kObstructive, 0.8F}};
    s.firstTimes = {{kPressure, T0 + 1000}};
    s.lastTimes = {{kPressure, T0 + 8 * kHour - 1000}};
    // -25536 is 40000 samples kept in 16 bits.
    s.valueSummary = {{kPressure, {{45, qint16(-25536)}, {50, 300}}}};
    s.timeSummary = {{kPressure, {{45, 100000}, {50, 2000}}}};
    s.gains = {{kPressure, 0.1F}};
    s.channels = {kPressure, kObstructive, kLeak};
    s.timeAboveThreshold = {{kPressure, 30.5F}};
    s.upperThreshold = {{kPressure, 12.0F}};
    s.timeBelowThreshold = {{kLeak, 5.0F}};
    s.lowerThreshold = {{kLeak, 2.0F}};
    s.summaryOnly = true;
    s.noSettings = true;
    s.slices = {SessionSlice(1000, 1500, 2), SessionSlice(T0, T0 + kHour, 0)};
    return s;
}

legacyfiles::List waveform(qint64 start, const QVector<qint16> &values)
{
    legacyfiles::List list;
    list.start = start;
    list.end = start + 40 * values.size();
    list.type = 0;
    list.rate = 40.0F;
    list.gain = 0.02F;
    list.offset = 0.5F;
    list.min = -100.0F;
    list.max = 100.0F;
    list.dimension = QStringLiteral("L/min");
    list.values = values;
    return list;
}

// Two flow waveforms, an event list and, from version 7 on, a list with second values.
legacyfiles::Events fullEvents(quint16 version, bool compressed)
{
    auto e = headerOnly<legacyfiles::Events>(version);
    e.compressed = compressed;

    legacyfiles::Channel flow{kFlowRate, kCodes[kFlowRate], {waveform(T0, {1, -2, 3, -4, 5}),
                                                             waveform(T0 + 60000, {7, 8})}};
    legacyfiles::List events;
    events.start = T0 + 100;
    events.end = T0 + 61100;
    events.type = 1;
    events.gain = 1.0F;
    events.max = 20.0F;
    events.values = {10, 12, 15};
    events.times = {0, 5000, 61000};
    legacyfiles::Channel obstructive{kObstructive, kCodes[kObstructive], {events}};
    e.channels = {flow, obstructive};

    if (version >= 7) {
        legacyfiles::List pressure;
        pressure.start = T0 + 2000;
        pressure.end = T0 + 3000;
        pressure.type = 1;
        pressure.gain = 0.1F;
        pressure.dimension = QStringLiteral("cmH2O");
        pressure.secondField = true;
        pressure.min2 = 6.0F;
        pressure.max2 = 9.0F;
        pressure.values = {100, 102};
        pressure.values2 = {80, -82};
        pressure.times = {0, 1000};
        e.channels.append(legacyfiles::Channel{kPressure, kCodes[kPressure], {pressure}});
    }
    return e;
}

// A summary small enough that its counts sit at known offsets: one int setting, nothing else.
legacyfiles::Summary oneSettingSummary(quint16 version)
{
    auto s = headerOnly<legacyfiles::Summary>(version);
    s.codes = kCodes;
    s.settings = {{kPAPMode, 1}};
    return s;
}

// One channel with one three-sample waveform; its counts sit at known offsets.
legacyfiles::Events oneListEvents(bool compressed)
{
    auto e = headerOnly<legacyfiles::Events>(10);
    e.compressed = compressed;
    e.channels = {legacyfiles::Channel{kFlowRate, QString(), {waveform(T0, {1, 2, 3})}}};
    return e;
}

// Body offsets of the one-list file of version 10: channel count, list count, value count.
constexpr int kChannelCountAt = legacyfiles::kExtendedHeaderBytes;
constexpr int kListCountAt = kChannelCountAt + 2 + 4;
constexpr int kValueCountAt = kListCountAt + 2 + 8 + 8;

template <typename T>
QByteArray patched(QByteArray bytes, int offset, T value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

int linesStartingWith(const LogCapture &log, QtMsgType type, const QString &text)
{
    int n = 0;
    for (const QString &line : log.texts(type))
        n += line.startsWith(text) ? 1 : 0;
    return n;
}

} // namespace

class TestSessionLegacyFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Profile> m_profile;
    Machine *m_machine = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;

    Machine *addMachine(MachineType type, MachineID id)
    {
        auto *machine = new Machine(m_profile.get(), id);
        machine->m_info.type = type;
        machine->m_info.loadername = QStringLiteral("Tester");
        m_profile->AddMachine(machine);
        return machine;
    }

    QString path(const QString &name) const { return m_dir->filePath(name); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString file = path(name);
        if (!testfiles::writeFile(file, bytes))
            qFatal("cannot write a test file");
        return file;
    }

    std::unique_ptr<Session> newSession() { return std::make_unique<Session>(m_machine, 1); }

    static bool load(Session &session, bool events, const QString &file)
    {
        return events ? session.LoadEventsFromFile(file) : session.LoadSummaryFromFile(file);
    }

    static QString damagedLine(bool events, const QString &file)
    {
        return QStringLiteral("Session::%1() - truncated or corrupt file %2:")
                .arg(events ? QStringLiteral("LoadEventsFromFile") : QStringLiteral("LoadSummaryFromFile"), file);
    }

    // A refused file gave the session nothing; start and end are checked where a header passed.
    static void verifyNothingTaken(const Session &s)
    {
        QCOMPARE(s.s_session, SessionID(1));
        QVERIFY(!s.summaryLoaded());
        QVERIFY(!s.eventsLoaded());
        QVERIFY(!s.checksumChecked());
        QVERIFY(s.s_settings.isEmpty());
        QVERIFY(s.s_count.isEmpty());
        QVERIFY(s.s_availableChannels.isEmpty());
        QVERIFY(s.s_slices.isEmpty());
        QVERIFY(s.s_eventlist.isEmpty());
    }

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
    }

    void init()
    {
        m_profile = std::make_unique<Profile>(QStringLiteral("legacy"));
        p_profile = m_profile.get();
        m_machine = addMachine(MT_CPAP, kMachineId);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        p_profile = nullptr;
        m_profile.reset();
        m_dir.reset();
    }

    void summaryOfEachVersion_data()
    {
        QTest::addColumn<int>("version");
        for (int v = 6; v <= 18; ++v)
            QTest::addRow("version %d", v) << v;
    }

    // Every field the version carries lands in its member; fields of later versions stay empty.
    void summaryOfEachVersion()
    {
        QFETCH(int, version);
        const legacyfiles::Summary written = fullSummary(quint16(version));
        const QString file = write(QStringLiteral("00000001.000"), legacyfiles::summaryFile(written));

        auto session = newSession();
        session->s_enabled = false;
        LogCapture log;
        QVERIFY(session->LoadSummaryFromFile(file));
        QCOMPARE(log.problems(), QStringList());
        Session &s = *session;

        QCOMPARE(s.s_session, kSessionId);
        QCOMPARE(s.s_first, T0);
        QCOMPARE(s.s_last, T0 + 8 * kHour);
        QVERIFY(s.summaryLoaded());
        QVERIFY(s.s_enabled);
        QVERIFY(!s.eventsLoaded());

        QCOMPARE(s.s_settings.size(), 5);
        QCOMPARE(s.s_settings.value(kPAPMode), QVariant(2));
        QCOMPARE(s.s_settings.value(kEPAP).typeId(), int(QMetaType::Float));
        QCOMPARE(s.s_settings.value(kEPAP).toFloat(), 4.5F);
        QCOMPARE(s.s_settings.value(kPressureSet), QVariant(10.25));
        QCOMPARE(s.s_settings.value(kSteadyBreathing), QVariant(true));
        QCOMPARE(s.s_settings.value(kPressure), QVariant(QStringLiteral("auto")));

        // Counts were whole numbers before version 13.
        const float count = version >= 13 ? 12.5F : 12.0F;
        QCOMPARE(s.s_count, (QHash<ChannelID, float>{{kObstructive, count}}));
        QCOMPARE(s.s_sum, written.sums);
        QCOMPARE(s.s_avg, written.avg);
        QCOMPARE(s.s_wavg, written.wavg);
        QCOMPARE(s.s_min, written.min);
        QCOMPARE(s.s_max, written.max);
        QCOMPARE(s.s_cph, written.cph);
        QCOMPARE(s.s_sph, written.sph);
        QCOMPARE(s.s_firstTime, written.firstTimes);
        QCOMPARE(s.s_lastTime, written.lastTimes);

        const QHash<ChannelID, float> none;
        QCOMPARE(s.s_physMin, version >= 12 ? written.physMin : none);
        QCOMPARE(s.s_physMax, version >= 12 ? written.physMax : none);
        QCOMPARE(s.s_gain, version >= 9 ? written.gains : none);
        if (version >= 8) {
            QCOMPARE(s.s_valueSummary.value(kPressure), (ValueHistogram{{45, 40000}, {50, 300}}));
            QCOMPARE(s.s_timeSummary.value(kPressure), (TimeHistogram{{45, 100000}, {50, 2000}}));
        } else {
            QVERIFY(s.s_valueSummary.isEmpty());
            QVERIFY(s.s_timeSummary.isEmpty());
        }
        QCOMPARE(s.s_timeAboveThreshold, version >= 15 ? written.timeAboveThreshold : none);
        QCOMPARE(s.s_upperThreshold, version >= 15 ? written.upperThreshold : none);
        QCOMPARE(s.s_timeBelowThreshold, version >= 15 ? written.timeBelowThreshold : none);
        QCOMPARE(s.s_lowerThreshold, version >= 15 ? written.lowerThreshold : none);
        QCOMPARE(s.s_slices, version >= 16 ? written.slices : QList<SessionSlice>());
        if (version >= 16)
            QCOMPARE(s.s_slices.first(), SessionSlice(1000, 1500, 2));

        // Without a stored list the channels are those of the counts, then of the rates.
        if (version >= 15) {
            QCOMPARE(s.s_availableChannels, written.channels);
        } else {
            QCOMPARE(s.s_availableChannels, (QList<ChannelID>{kObstructive, kLeak}));
        }

        // Written true; version 13 takes the flag from a setting it does not have here, and the
        // settings are not empty.
        QCOMPARE(s.summaryOnly(), version >= 14);
        QCOMPARE(s.noSettings(), version >= 18);
    }

    void summaryFlags_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("summaryOnlySetting");
        QTest::addColumn<bool>("emptySettings");
        QTest::addColumn<bool>("storedSummaryOnly");
        QTest::addColumn<bool>("storedNoSettings");
        QTest::addColumn<bool>("sessionFlags"); // both flags set on the session beforehand
        QTest::addColumn<bool>("summaryOnly");
        QTest::addColumn<bool>("noSettings");

        QTest::newRow("6 leaves both") << 6 << true << true << false << false << true << true << true;
        QTest::newRow("7 empty settings") << 7 << false << true << false << false << false << false << true;
        QTest::newRow("12 leaves summary-only") << 12 << true << false << false << false << true << true << false;
        QTest::newRow("13 without the setting") << 13 << false << false << true << true << true << false << false;
        QTest::newRow("13 with the setting") << 13 << true << false << false << false << false << true << false;
        QTest::newRow("14 stored over the setting") << 14 << true << false << false << true << false << false << false;
        QTest::newRow("14 stored true") << 14 << false << false << true << false << false << true << false;
        QTest::newRow("17 empty settings") << 17 << false << true << false << false << false << false << true;
        QTest::newRow("18 stored false, empty settings") << 18 << false << true << false << false << true << false
                                                          << false;
        QTest::newRow("18 stored true, with settings") << 18 << false << false << false << true << false << false
                                                        << true;
    }

    void summaryFlags()
    {
        QFETCH(int, version);
        QFETCH(bool, summaryOnlySetting);
        QFETCH(bool, emptySettings);
        QFETCH(bool, storedSummaryOnly);
        QFETCH(bool, storedNoSettings);
        QFETCH(bool, sessionFlags);

        legacyfiles::Summary summary = oneSettingSummary(quint16(version));
        if (emptySettings)
            summary.settings.clear();
        if (summaryOnlySetting)
            summary.settings.insert(kSummaryOnly, true);
        summary.summaryOnly = storedSummaryOnly;
        summary.noSettings = storedNoSettings;
        const QString file = write(QStringLiteral("flags.000"), legacyfiles::summaryFile(summary));

        auto session = newSession();
        session->setSummaryOnly(sessionFlags);
        session->setNoSettings(sessionFlags);
        QVERIFY(session->LoadSummaryFromFile(file));
        QTEST(session->summaryOnly(), "summaryOnly");
        QTEST(session->noSettings(), "noSettings");
    }

    // Version 6 keys its maps by code; an unknown code becomes channel 0.
    void summaryCodesResolvedByRegistry()
    {
        legacyfiles::Summary summary = oneSettingSummary(6);
        summary.settings.insert(kUnknown, 3);
        summary.sums = {{kUnknown, 1.5}, {kLeak, 2.5}};
        const QString file = write(QStringLiteral("codes.000"), legacyfiles::summaryFile(summary));

        auto session = newSession();
        session->s_settings.insert(kLeak, 99); // emptied first
        session->s_sum.insert(kPressure, 7.0); // the oldest files add to the sums
        QVERIFY(session->LoadSummaryFromFile(file));
        QCOMPARE(session->s_settings, (QHash<ChannelID, QVariant>{{kPAPMode, 1}, {0, 3}}));
        QCOMPARE(session->s_sum, (QHash<ChannelID, double>{{0, 1.5}, {kLeak, 2.5}, {kPressure, 7.0}}));
    }

    void summaryOfAnotherMachineIsRead()
    {
        legacyfiles::Summary summary = fullSummary(18);
        summary.machineId = kMachineId + 1;
        const QString file = write(QStringLiteral("other.000"), legacyfiles::summaryFile(summary));

        auto session = newSession();
        LogCapture log;
        QVERIFY(session->LoadSummaryFromFile(file));
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Machine ID does not match in %1 I will try to load anyway "
                                                        "in case you know what your doing.")
                                                 .arg(file)),
                 1);
        QCOMPARE(session->s_session, kSessionId);
        QCOMPARE(session->s_slices, summary.slices);
    }

    void eventsOfEachVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("compressed");
        for (int v = 6; v <= 10; ++v)
            QTest::addRow("version %d", v) << v << false;
        QTest::newRow("version 10 compressed") << 10 << true;
        QTest::newRow("version 12 compressed") << 12 << true;
    }

    // Every list header field and every data block lands in the session's lists, in file order.
    void eventsOfEachVersion()
    {
        QFETCH(int, version);
        QFETCH(bool, compressed);
        const legacyfiles::Events written = fullEvents(quint16(version), compressed);
        const QString file = write(QStringLiteral("00000001.001"), legacyfiles::eventsFile(written));

        auto session = newSession();
        LogCapture log;
        QVERIFY(session->LoadEventsFromFile(file));
        QCOMPARE(log.problems(), QStringList());
        QVERIFY(session->eventsLoaded());
        QCOMPARE(session->checksumChecked(), compressed);
        QCOMPARE(session->s_first, T0);
        QCOMPARE(session->s_last, T0 + 8 * kHour);
        QCOMPARE(session->s_eventlist.size(), written.channels.size());

        for (const legacyfiles::Channel &channel : written.channels) {
            const QList<EventList *> lists = session->s_eventlist.value(channel.id);
            QCOMPARE(lists.size(), channel.lists.size());
            for (int j = 0; j < lists.size(); ++j) {
                const EventList &got = *lists[j];
                const legacyfiles::List &want = channel.lists[j];
                QCOMPARE(got.type(), want.type == 0 ? EventListType::Waveform : EventListType::Event);
                QCOMPARE(got.first(), want.start);
                QCOMPARE(got.last(), want.end);
                QCOMPARE(got.count(), quint32(want.values.size()));
                QCOMPARE(got.rate(), want.rate);
                QCOMPARE(got.gain(), want.gain);
                QCOMPARE(got.offset(), want.offset);
                QCOMPARE(got.min(), want.min);
                QCOMPARE(got.max(), want.max);
                QCOMPARE(got.dimension(), want.dimension);
                QCOMPARE(got.hasSecondField(), want.secondField);
                QCOMPARE(got.rawData(), want.values);
                QCOMPARE(got.rawData2(), want.values2);
                QCOMPARE(got.rawTimes(), want.times);
                if (want.secondField) {
                    QCOMPARE(got.min2(), want.min2);
                    QCOMPARE(got.max2(), want.max2);
                }
            }
        }
        // The event list answers with its stored times and gain.
        const EventList *events = session->s_eventlist.value(kObstructive).first();
        QCOMPARE(events->time(2), T0 + 100 + 61000);
        QCOMPARE(events->data(1), 12.0F);
    }

    // A version 9 file is read from offset 32 although 42 bytes are fetched for the header, and a
    // body of no channels is shorter than that.
    void eventsWithoutChannels()
    {
        const QByteArray bytes = legacyfiles::eventsFile(headerOnly<legacyfiles::Events>(9));
        QCOMPARE(bytes.size(), legacyfiles::kHeaderBytes + 2);
        const QString file = write(QStringLiteral("empty.001"), bytes);

        auto session = newSession();
        QVERIFY(session->LoadEventsFromFile(file));
        QVERIFY(session->eventsLoaded());
        QVERIFY(session->s_eventlist.isEmpty());
        QCOMPARE(session->s_last, T0 + 8 * kHour);
    }

    void eventsCodesResolvedByRegistry_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("6") << 6;
        QTest::newRow("7") << 7;
    }

    void eventsCodesResolvedByRegistry()
    {
        QFETCH(int, version);
        legacyfiles::Events events = fullEvents(quint16(version), false);
        events.channels[1].code = kCodes[kUnknown];
        const QString file = write(QStringLiteral("codes.001"), legacyfiles::eventsFile(events));

        auto session = newSession();
        QVERIFY(session->LoadEventsFromFile(file));
        QCOMPARE(session->s_eventlist.value(kFlowRate).size(), 2);
        QVERIFY(!session->s_eventlist.contains(kObstructive));
        QCOMPARE(session->s_eventlist.value(0).size(), 1);
        QCOMPARE(session->s_eventlist.value(0).first()->rawTimes(), (QVector<quint32>{0, 5000, 61000}));
    }

    // Once a session's body has passed its checks, later loads skip them.
    void checkedChecksumIsNotCheckedAgain()
    {
        legacyfiles::Events badCrc = fullEvents(10, true);
        badCrc.crcError = 0x0001;
        const QString file = write(QStringLiteral("crc.001"), legacyfiles::eventsFile(badCrc));
        auto session = newSession();
        session->setChecksumChecked(true);
        QVERIFY(session->LoadEventsFromFile(file));
        QCOMPARE(session->s_eventlist.value(kFlowRate).size(), 2);
    }

    void journalHasNoEventsFile()
    {
        Machine *journal = addMachine(MT_JOURNAL, 0x10);
        Session session(journal, 5);
        LogCapture log;
        QVERIFY(session.LoadEventsFromFile(path(QStringLiteral("none.001"))));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!session.eventsLoaded());
        QCOMPARE(session.s_first, 0);
    }

    void refusedWithTheirMessage_data()
    {
        QTest::addColumn<bool>("events");
        QTest::addColumn<QString>("name"); // empty: no file name given
        QTest::addColumn<QByteArray>("bytes"); // null: no file written
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message"); // the line starts with it; %1 is the file's path
        QTest::addColumn<bool>("headerTaken"); // start and end were taken before the refusal

        const QByteArray summary = legacyfiles::summaryFile(oneSettingSummary(18));
        legacyfiles::Summary oldSummary = oneSettingSummary(5);
        legacyfiles::Summary typedAsEvents = oneSettingSummary(18);
        typedAsEvents.fileType = 1;

        QTest::newRow("summary: no name") << false << QString() << QByteArray() << int(QtDebugMsg)
                                          << QStringLiteral("Empty summary filename") << false;
        QTest::newRow("summary: missing")
                << false << QStringLiteral("missing.000") << QByteArray() << int(QtWarningMsg)
                << QStringLiteral("Could not open summary file %1 for reading, error code") << false;
        QTest::newRow("summary: magic") << false << QStringLiteral("magic.000")
                                        << patched(summary, 0, quint32(0xC73216AC)) << int(QtWarningMsg)
                                        << QStringLiteral("Wrong magic number in %1") << false;
        QTest::newRow("summary: version 5")
                << false << QStringLiteral("old.000") << legacyfiles::summaryFile(oldSummary) << int(QtWarningMsg)
                << QStringLiteral("Old dbversion 5 summary file.. Sorry, you need to purge and reimport") << false;
        QTest::newRow("summary: events type") << false << QStringLiteral("type.000")
                                              << legacyfiles::summaryFile(typedAsEvents) << int(QtDebugMsg)
                                              << QStringLiteral("Wrong file type") << false;

        legacyfiles::Events typedAsSummary = fullEvents(10, true);
        typedAsSummary.fileType = 0;
        legacyfiles::Events magic = fullEvents(10, true);
        magic.magic = 0xAB1632C7;
        legacyfiles::Events oldEvents = fullEvents(5, false);
        legacyfiles::Events badCrc = fullEvents(10, true);
        badCrc.crcError = 0x0100;
        legacyfiles::Events badSize = fullEvents(11, true);
        badSize.sizeError = 2;

        QTest::newRow("events: no name") << true << QString() << QByteArray() << int(QtDebugMsg)
                                         << QStringLiteral("Session::LoadEventsFromFile() Filename is empty") << false;
        QTest::newRow("events: missing") << true << QStringLiteral("missing.001") << QByteArray() << int(QtDebugMsg)
                                         << QStringLiteral("No Event/Waveform data available for 1 filename %1")
                                         << false;
        QTest::newRow("events: summary type") << true << QStringLiteral("type.001")
                                              << legacyfiles::eventsFile(typedAsSummary) << int(QtDebugMsg)
                                              << QStringLiteral("Wrong File Type in %1") << false;
        QTest::newRow("events: magic") << true << QStringLiteral("magic.001") << legacyfiles::eventsFile(magic)
                                       << int(QtWarningMsg) << QStringLiteral("Wrong Magic number in %1") << false;
        QTest::newRow("events: version 5") << true << QStringLiteral("old.001") << legacyfiles::eventsFile(oldEvents)
                                           << int(QtDebugMsg) << QStringLiteral("Old File Version, can't open file")
                                           << false;
        QTest::newRow("events: crc") << true << QStringLiteral("crc.001") << legacyfiles::eventsFile(badCrc)
                                     << int(QtDebugMsg) << QStringLiteral("CRC Doesn't match in %1") << true;
        QTest::newRow("events: size") << true << QStringLiteral("size.001") << legacyfiles::eventsFile(badSize)
                                      << int(QtDebugMsg) << QStringLiteral("File %1 has returned wrong datasize")
                                      << true;
    }

    void refusedWithTheirMessage()
    {
        QFETCH(bool, events);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(bool, headerTaken);

        const QString file = name.isEmpty() ? QString() : path(name);
        if (!bytes.isNull())
            write(name, bytes);
        auto session = newSession();
        LogCapture log;
        QVERIFY(!load(*session, events, file));
        const QString expected = message.contains(QLatin1String("%1")) ? message.arg(file) : message;
        QCOMPARE(linesStartingWith(log, QtMsgType(level), expected), 1);
        verifyNothingTaken(*session);
        QCOMPARE(session->s_first, headerTaken ? T0 : 0);
        QCOMPARE(session->s_last, headerTaken ? T0 + 8 * kHour : 0);
    }

    void cutFilesAreRefused_data()
    {
        QTest::addColumn<bool>("events");
        QTest::addColumn<QByteArray>("whole");
        for (const quint16 version : {6, 10, 18})
            QTest::addRow("summary %d", version) << false << legacyfiles::summaryFile(fullSummary(version));
        for (const quint16 version : {7, 9, 10})
            QTest::addRow("events %d", version) << true << legacyfiles::eventsFile(fullEvents(version, false));
        QTest::newRow("events 11 compressed") << true << legacyfiles::eventsFile(fullEvents(11, true));
    }

    // Cut at every byte, a file is refused with a logged line naming it.
    void cutFilesAreRefused()
    {
        QFETCH(bool, events);
        QFETCH(QByteArray, whole);
        for (int size = 0; size < whole.size(); ++size) {
            // A new file each time: rewriting one in place makes the file system flush it.
            const QString file = write(QStringLiteral("cut%1").arg(size), whole.left(size));
            auto session = newSession();
            LogCapture log;
            if (load(*session, events, file))
                QFAIL(qPrintable(QStringLiteral("a file cut to %1 bytes was read").arg(size)));
            QCOMPARE(linesStartingWith(log, QtWarningMsg, damagedLine(events, file)), 1);
            verifyNothingTaken(*session);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void corruptFilesAreRefused_data()
    {
        QTest::addColumn<bool>("events");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");

        // The settings' count follows the header; the first key and value come next.
        const QByteArray one = legacyfiles::summaryFile(oneSettingSummary(18));
        const QByteArray oneByCode = legacyfiles::summaryFile(oneSettingSummary(6));
        const legacyfiles::Summary full = fullSummary(18);
        const QByteArray whole = legacyfiles::summaryFile(full);
        const int sliceCountAt = int(whole.size()) - 4 - 14 * int(full.slices.size());

        QTest::newRow("settings count") << false << patched(one, 32, quint32(0xFFFFFFFF))
                                        << QStringLiteral("it claims 4294967295 map entries but only");
        QTest::newRow("slice count") << false << patched(whole, sliceCountAt, quint32(0x10000000))
                                     << QStringLiteral("it claims 268435456 slices but only");
        QTest::newRow("code length") << false << patched(oneByCode, 36, quint32(0xFFFFFFF0))
                                     << QStringLiteral("it ends early");
        QTest::newRow("odd code length") << false << patched(oneByCode, 36, quint32(3))
                                         << QStringLiteral("it holds an unreadable value");
        QTest::newRow("setting of a list type") << false << patched(one, 40, quint32(11))
                                                << QStringLiteral("it holds a setting of unsupported type 11");

        const QByteArray plain = legacyfiles::eventsFile(oneListEvents(false));
        const QByteArray packed = legacyfiles::eventsFile(oneListEvents(true));
        QByteArray garbled = packed;
        for (int i = kChannelCountAt + 6; i < garbled.size(); ++i)
            garbled[i] = char(garbled[i] ^ 0x5A);

        QTest::newRow("channel count") << true << patched(plain, kChannelCountAt, qint16(0x7FFF))
                                       << QStringLiteral("it claims 32767 channels but only");
        QTest::newRow("negative channel count") << true << patched(plain, kChannelCountAt, qint16(-1))
                                                << QStringLiteral("it claims -1 channels");
        QTest::newRow("list count") << true << patched(plain, kListCountAt, qint16(0x7FFF))
                                    << QStringLiteral("it claims 32767 lists but only");
        QTest::newRow("negative list count") << true << patched(plain, kListCountAt, qint16(-2))
                                             << QStringLiteral("it claims -2 lists of a channel");
        QTest::newRow("value count") << true << patched(plain, kValueCountAt, qint32(0x7FFFFFFF))
                                     << QStringLiteral("its lists need more data than the");
        QTest::newRow("negative value count") << true << patched(plain, kValueCountAt, qint32(-5))
                                              << QStringLiteral("it claims -5 values in a list");
        QTest::newRow("inflated size") << true << patched(packed, kChannelCountAt, quint32(0xFFFFFFFF))
                                       << QStringLiteral("its compressed body does not inflate");
        QTest::newRow("garbled stream") << true << garbled << QStringLiteral("its compressed body does not inflate");
    }

    // Absurd or negative counts are refused before anything is sized from them.
    void corruptFilesAreRefused()
    {
        QFETCH(bool, events);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const QString file = write(QStringLiteral("corrupt"), bytes);
        auto session = newSession();
        LogCapture log;
        QVERIFY(!load(*session, events, file));
        QCOMPARE(linesStartingWith(log, QtWarningMsg, damagedLine(events, file) + QLatin1Char(' ') + problem), 1);
        verifyNothingTaken(*session);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionLegacyFiles)
#include "tst_sessionLegacyFiles.moc"
