#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resDayTask.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/edfWriter.h"
#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

QList<Session *> s_handed;

void collect(ResmedLoader *, Session *s)
{
    s_handed.append(s);
}

const QDate kDay(2024, 3, 1);

QDateTime at(const QDate &date, const QString &time)
{
    return QDateTime(date, QTime::fromString(time, QStringLiteral("HH:mm:ss")), EDFInfo::timeZone);
}

quint32 second(const QString &time)
{
    return quint32(at(kDay, time).toSecsSinceEpoch());
}

// An AEV file named after nameTime whose header records minutes from headerTime. The task loads
// nothing from it, so its session is skipped and logged with its id.
bool writeAev(const QString &folder, const QString &nameTime, const QString &headerTime, int minutes, QString &name)
{
    const QDateTime header = at(kDay, headerTime);
    name = at(kDay, nameTime).toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("_AEV.edf");
    edfwriter::File file;
    file.startDate = header.toString(QStringLiteral("dd.MM.yy")).toLatin1();
    file.startTime = header.toString(QStringLiteral("HH.mm.ss")).toLatin1();
    file.recordCount = QByteArray::number(minutes);
    file.recordDuration = "60";
    file.signalList = {edfwriter::dataSignal("Unused", 1, QVector<qint16>(minutes, 0))};
    return edfwriter::write(folder + '/' + name, file);
}

// Writes a card night starting 22:30 on kDay (BRP only, EVE when asked) and files it in day.
bool writeNightInto(const QString &folder, int minutes, bool eve, ResMedDay &day)
{
    resmedcard::Card card;
    resmedcard::Night &night = card.addNight(at(kDay, QStringLiteral("22:30:00")), minutes);
    night.pld = night.sad = night.csl = false;
    night.eve = eve;
    night.events = {{"Obstructive Apnea", 600, 12}};
    QStringList paths;
    if (!resmedcard::writeNight(folder, card, night, &paths))
        return false;
    day.files = new QHash<QString, QString>();
    for (const QString &path : std::as_const(paths))
        day.files->insert(QFileInfo(path).fileName().remove(QStringLiteral(".gz")), path);
    return true;
}

QStringList sortedIds(const QList<quint32> &ids)
{
    QStringList texts;
    for (quint32 id : ids)
        texts.append(QDateTime::fromSecsSinceEpoch(id, EDFInfo::timeZone).toString(QStringLiteral("HH:mm:ss")));
    texts.sort();
    return texts;
}

} // namespace

class TestResDayTask : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;
    std::unique_ptr<ResmedLoader> m_loader;
    Machine *m_machine = nullptr;

    void runTask(ResMedDay &day)
    {
        auto *task = new ResDayTask(m_loader.get(), m_machine, &day, collect);
        task->run();
        delete task;
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        m_loader = std::make_unique<ResmedLoader>();
        m_loader->registerChannels();
        m_machine = m_stored->profile()->CreateMachine(
            MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"), QStringLiteral("ResMed"), QStringLiteral("AirSense 10"),
                        QString(), QStringLiteral("23192876543"), QString()));
    }

    void cleanup()
    {
        qDeleteAll(s_handed);
        s_handed.clear();
        m_loader.reset();
        m_stored.reset();
        p_profile = nullptr;
    }

    void summaryOnlyDay_data()
    {
        QTest::addColumn<QDate>("strDate");
        QTest::addColumn<QStringList>("pairs"); // "on-off", 0 for no time
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one session per usable pair")
            << kDay << QStringList{"22:00:00-23:30:00", "0-23:40:00", "23:45:00-0", "23:50:00-23:50:00", "23:55:00-23:59:00"}
            << QStringList{"22:00:00-23:30:00", "23:55:00-23:59:00"};
        QTest::newRow("pair ending before it starts, mask-on used twice")
            << kDay << QStringList{"22:00:00-21:30:00", "22:10:00-22:40:00", "22:10:00-22:50:00"}
            << QStringList{"22:10:00-22:40:00"};
        QTest::newRow("no STR data") << QDate() << QStringList{"22:00:00-23:30:00"} << QStringList{};
        QTest::newRow("STR date in the future")
            << QDate::currentDate().addDays(1) << QStringList{"22:00:00-23:30:00"} << QStringList{};
    }

    void summaryOnlyDay()
    {
        QFETCH(QDate, strDate);
        QFETCH(QStringList, pairs);
        QFETCH(QStringList, expected);
        ResMedDay day(kDay);
        day.str.date = strDate;
        day.str.set_pressure = 10.0F;
        day.str.mode = 0.0F;
        for (const QString &pair : pairs) {
            const QString on = pair.section('-', 0, 0);
            const QString off = pair.section('-', 1, 1);
            day.str.maskon.append(on == "0" ? 0 : second(on));
            day.str.maskoff.append(off == "0" ? 0 : second(off));
        }
        LogCapture log;
        runTask(day);

        QStringList built;
        for (Session *s : std::as_const(s_handed)) {
            QCOMPARE(s->realFirst(), qint64(s->session()) * 1000);
            QVERIFY(s->summaryOnly());
            QVERIFY(s->IsChanged());
            QVERIFY(s->eventsLoaded());
            QVERIFY(s->realLast() > s->realFirst());
            built.append(QDateTime::fromMSecsSinceEpoch(s->realFirst(), EDFInfo::timeZone).toString("HH:mm:ss") + '-'
                         + QDateTime::fromMSecsSinceEpoch(s->realLast(), EDFInfo::timeZone).toString("HH:mm:ss"));
        }
        QCOMPARE(built, expected);
        const bool refused = expected.isEmpty();
        const QString message = QStringLiteral("No edf files in resday %1 and the str date is inValid")
                                    .arg(QDebug::toString(kDay));
        QCOMPARE(log.count(QtDebugMsg, message), refused ? 1 : 0);
    }

    // Files: "nameTime headerTime minutes" of AEV files; ids: the start of each session built
    // (AEV files give it no data, so it is skipped); summaries: the periods that no recording
    // covers, handed over as summary-only sessions.
    void filePlacement_data()
    {
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("summaries");
        QTest::newRow("inside a mask period, whatever the header")
            << QStringList{"22:00:00-23:00:00"} << QStringList{"22:30:00 03:00:00 5"} << QStringList{"22:00:00"} << QStringList{};
        QTest::newRow("600 s before the period joins and widens it")
            << QStringList{"22:00:00-23:00:00"} << QStringList{"22:30:00 22:30:00 5", "21:50:00 21:50:00 20"}
            << QStringList{"21:50:00"} << QStringList{};
        QTest::newRow("601 s before starts a session of its own")
            << QStringList{"22:00:00-23:00:00"} << QStringList{"22:30:00 22:30:00 5", "21:49:59 21:49:59 20"}
            << QStringList{"21:49:59", "22:00:00"} << QStringList{};
        QTest::newRow("widened to the start of an earlier period: one session")
            << QStringList{"22:00:00-22:03:00", "22:10:00-23:00:00"}
            << QStringList{"22:00:00 22:00:00 1", "22:09:30 22:00:00 11"} << QStringList{"22:00:00"} << QStringList{};
        QTest::newRow("pair without mask-on makes no group")
            << QStringList{"0-23:00:00", "22:00:00-23:00:00"} << QStringList{"22:30:00 22:30:00 5"}
            << QStringList{"22:00:00"} << QStringList{};
        QTest::newRow("span not reaching the period")
            << QStringList{"22:00:00-23:00:00"} << QStringList{"21:55:00 21:55:00 4"} << QStringList{"21:55:00"}
            << QStringList{"22:00:00"};
        QTest::newRow("no STR, spans apart") << QStringList{} << QStringList{"21:00:00 21:00:00 30", "22:00:00 22:00:00 30"}
                                             << QStringList{"21:00:00", "22:00:00"} << QStringList{};
        QTest::newRow("no STR, overlapping spans")
            << QStringList{} << QStringList{"21:00:00 21:00:00 30", "21:05:00 21:05:00 30"} << QStringList{"21:00:00"} << QStringList{};
        QTest::newRow("no STR, no span") << QStringList{} << QStringList{"21:00:00 21:00:00 0"} << QStringList{} << QStringList{};
    }

    void filePlacement()
    {
        QFETCH(QStringList, pairs);
        QFETCH(QStringList, files);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, summaries);
        QTemporaryDir dir;
        ResMedDay day(kDay);
        if (!pairs.isEmpty())
            day.str.date = kDay;
        for (const QString &pair : pairs) {
            const QString on = pair.section('-', 0, 0);
            day.str.maskon.append(on == "0" ? 0 : second(on));
            day.str.maskoff.append(second(pair.section('-', 1, 1)));
        }
        day.files = new QHash<QString, QString>();
        for (const QString &file : files) {
            const QStringList f = file.split(' ');
            QString name;
            QVERIFY(writeAev(dir.path(), f.at(0), f.at(1), f.at(2).toInt(), name));
            day.files->insert(name, dir.path() + '/' + name);
        }

        LogCapture log;
        runTask(day);
        QList<quint32> handed;
        for (Session *s : std::as_const(s_handed)) {
            QVERIFY(s->summaryOnly());
            handed.append(s->session());
        }
        QCOMPARE(sortedIds(handed), summaries);
        QList<quint32> skipped;
        const QRegularExpression skip(QStringLiteral("^Skipping future or absent date session: (\\d+) "));
        for (const QString &warning : log.texts(QtWarningMsg)) {
            const QRegularExpressionMatch m = skip.match(warning);
            if (m.hasMatch())
                skipped.append(m.captured(1).toUInt());
        }
        QCOMPARE(sortedIds(skipped), ids);
        const QString none = QStringLiteral("No sessionGroups  for %1 FINSIHED").arg(QDebug::toString(kDay));
        QCOMPARE(log.count(QtDebugMsg, none), ids.isEmpty() ? 1 : 0);
    }

    // A PLD file named between two mask periods whose header starts with the first: its span
    // widens the second period to the first one's start. The day still builds one session.
    void widenedGroupMergesWithGroupOfItsStart()
    {
        QTemporaryDir dir;
        resmedcard::Card card;
        resmedcard::Night &night = card.addNight(at(kDay, QStringLiteral("22:00:00")), 11);
        night.sad = night.eve = night.csl = false;
        QStringList paths;
        QVERIFY(resmedcard::writeNight(dir.path(), card, night, &paths));
        ResMedDay day(kDay);
        day.files = new QHash<QString, QString>();
        for (QString path : std::as_const(paths)) {
            if (path.endsWith(QStringLiteral("_PLD.edf"))) {
                const QString moved = QFileInfo(path).absolutePath() + QStringLiteral("/20240301_220930_PLD.edf");
                QVERIFY(QFile::rename(path, moved));
                path = moved;
            }
            day.files->insert(QFileInfo(path).fileName(), path);
        }
        QVERIFY(day.files->contains(QStringLiteral("20240301_220000_BRP.edf")));
        QVERIFY(day.files->contains(QStringLiteral("20240301_220930_PLD.edf")));
        day.str.date = kDay;
        day.str.maskon = {second("22:00:00"), second("22:10:00")};
        day.str.maskoff = {second("22:03:00"), second("23:00:00")};
        runTask(day);

        QCOMPARE(s_handed.size(), 1);
        Session *s = s_handed.first();
        QCOMPARE(s->session(), second("22:00:00"));
        QVERIFY(s->channelDataExists(ch::FlowRate));
        QVERIFY(s->channelDataExists(ch::Pressure));
    }

    // A night with signal files, as a card writes it.
    void eventLists_data()
    {
        QTest::addColumn<bool>("eve");
        QTest::newRow("no EVE file") << false;
        QTest::newRow("EVE file") << true;
    }

    void eventLists()
    {
        QFETCH(bool, eve);
        QTemporaryDir dir;
        ResMedDay day(kDay);
        QVERIFY(writeNightInto(dir.path(), 60, eve, day));
        day.str.date = kDay;
        day.str.maskon = {second("22:30:00")};
        day.str.maskoff = {second("23:30:00")};
        runTask(day);

        QCOMPARE(s_handed.size(), 1);
        Session *s = s_handed.first();
        QCOMPARE(s->session(), second("22:30:00"));
        QVERIFY(!s->summaryOnly());
        QVERIFY(s->realLast() > s->realFirst());
        QCOMPARE(day.str.sessionid, s->session());
        // Handed over with its data: it is stored after the tasks have run.
        QVERIFY(s->channelDataExists(ch::FlowRate));
        for (ChannelID code : {ch::Obstructive, ch::ClearAirway, ch::Apnea, ch::Hypopnea}) {
            const QList<EventList *> lists = s->eventlist().value(code);
            if (!eve) {
                QCOMPARE(lists.size(), 1);
                QCOMPARE(lists.first()->count(), 0u);
            }
        }
        if (eve)
            QCOMPARE(s->count(ch::Obstructive), 1.0F);
    }

    // A day without STR data takes the settings of the nearest earlier day of the machine: a filed
    // day of the profile or a session handed over earlier in this import.
    void settingsWithoutStr_data()
    {
        QTest::addColumn<QStringList>("filed");  // "yyyy-MM-dd pressure" sessions in the profile
        QTest::addColumn<QStringList>("queued"); // the same, handed over in this import
        QTest::addColumn<double>("expected");    // 0: nothing copied
        QTest::newRow("profile's earlier day") << QStringList{"2024-02-27 8", "2024-02-28 9"} << QStringList{} << 9.0;
        QTest::newRow("handed over, nearer than the profile's")
            << QStringList{"2024-02-28 9"} << QStringList{"2024-02-29 11"} << 11.0;
        QTest::newRow("profile's nearer than handed over")
            << QStringList{"2024-02-29 9"} << QStringList{"2024-02-27 11"} << 9.0;
        QTest::newRow("later days only") << QStringList{"2024-03-04 9"} << QStringList{"2024-03-02 11"} << 0.0;
    }

    void settingsWithoutStr()
    {
        QFETCH(QStringList, filed);
        QFETCH(QStringList, queued);
        QFETCH(double, expected);
        auto sessionOf = [this](const QString &spec) {
            const QDate date = QDate::fromString(spec.section(' ', 0, 0), Qt::ISODate);
            Session *s = FilingProfile::session(m_machine, at(date, "22:00:00").toMSecsSinceEpoch(), 60);
            s->settings().insert(ch::PressureSet, spec.section(' ', 1, 1).toDouble());
            return s;
        };
        for (const QString &spec : filed)
            QVERIFY(m_machine->AddSplitSession(sessionOf(spec)));
        QList<Session *> handedEarlier;
        for (const QString &spec : queued) {
            handedEarlier.append(sessionOf(spec));
            m_loader->queueNewSession(handedEarlier.last());
        }

        QTemporaryDir dir;
        ResMedDay day(kDay);
        QVERIFY(writeNightInto(dir.path(), 30, false, day));
        runTask(day);
        qDeleteAll(handedEarlier);

        QCOMPARE(s_handed.size(), 1);
        Session *s = s_handed.first();
        QVERIFY(s->noSettings());
        QCOMPARE(day.str.sessionid, 0u);
        if (expected > 0)
            QCOMPARE(s->settings().value(ch::PressureSet).toDouble(), expected);
        else
            QVERIFY(!s->settings().contains(ch::PressureSet));
    }

    void settingsFromStr()
    {
        QTemporaryDir dir;
        ResMedDay day(kDay);
        QVERIFY(writeNightInto(dir.path(), 30, false, day));
        // An earlier day with settings is not looked at.
        Session *earlier = FilingProfile::session(m_machine, at(kDay.addDays(-1), "22:00:00").toMSecsSinceEpoch(), 60);
        earlier->settings().insert(ch::PressureSet, 7.0);
        QVERIFY(m_machine->AddSplitSession(earlier));

        day.str.date = kDay;
        day.str.mode = 0.0F;
        day.str.set_pressure = 10.0F;
        day.str.maskon = {second("22:30:00")};
        day.str.maskoff = {second("23:00:00")};
        runTask(day);

        QCOMPARE(s_handed.size(), 1);
        Session *s = s_handed.first();
        QVERIFY(!s->noSettings());
        QCOMPARE(day.str.sessionid, s->session());
        QVERIFY(!s->settings().isEmpty());
        QVERIFY(s->settings().value(ch::PressureSet).toDouble() != 7.0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestResDayTask)
#include "tst_resDayTask.moc"
