#include "DormLib/common/displayStrings.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/resmed/resmedTimeDelta.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/testMain.h"

#include <QtTest>

namespace {

constexpr qint64 kStart = 1709330130000LL;   // 2024-03-01 22:55:30 UTC

EDFSignalInfo signal(const QVector<qint16> &samples, float gain, float physMin, float physMax,
                     const QString &dimension = QString())
{
    EDFSignalInfo es;
    es.label = QStringLiteral("Test.2s");
    es.physicalDimension = dimension;
    es.gain = gain;
    es.physicalMinimum = physMin;
    es.physicalMaximum = physMax;
    es.sampleCount = samples.size();
    es.dataArray = samples;
    return es;
}

QVector<qint16> runs(const QList<QPair<int, qint16>> &parts)
{
    QVector<qint16> samples;
    for (const auto &part : parts)
        samples += QVector<qint16>(part.first, part.second);
    return samples;
}

// "ms after start:raw" for each event of a list.
QString eventsText(const EventList *el)
{
    QStringList events;
    for (quint32 i = 0; i < el->count(); ++i)
        events << QStringLiteral("%1:%2").arg(el->time(i) - kStart).arg(el->rawData().at(int(i)));
    return events.join(QLatin1Char(' '));
}

QStringList listsText(const Session &sess, ChannelID code)
{
    QStringList lists;
    for (const EventList *el : sess.eventlist().value(code))
        lists << eventsText(el);
    return lists;
}

} // namespace

class TestResmedTimeDelta : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
    }

    // Lists made from one signal: events, where they split, the closing events and the summaries.
    void toTimeDelta_data()
    {
        QTest::addColumn<ChannelID>("code");
        QTest::addColumn<QVector<qint16>>("samples");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("physMin");
        QTest::addColumn<float>("physMax");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("square");
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QStringList>("dimensions");
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");
        QTest::addColumn<QString>("warning");

        const QVector<qint16> constant(100, 500);
        const QVector<qint16> change = runs({{50, 500}, {50, 600}});
        QTest::newRow("constant pressure: two events after the skipped samples")
            << ch::Pressure << constant << 0.02F << 0.0F << 30.0F << qint64(200000) << false
            << QStringList{"10000:500 200000:500"} << QStringList{""} << 10.0F << 10.0F << QString();
        QTest::newRow("square wave repeats the old value at the change")
            << ch::Pressure << change << 0.02F << 0.0F << 30.0F << qint64(200000) << true
            << QStringList{"10000:500 100000:500 100000:600 200000:600"} << QStringList{""} << 10.0F << 12.0F
            << QString();
        QTest::newRow("without square wave only the new value")
            << ch::Pressure << change << 0.02F << 0.0F << 30.0F << qint64(200000) << false
            << QStringList{"10000:500 100000:600 200000:600"} << QStringList{""} << 10.0F << 12.0F << QString();
        QTest::newRow("pressure 0 is no value until it starts")
            << ch::Pressure << runs({{10, 0}, {10, 500}}) << 0.02F << 0.0F << 30.0F << qint64(40000) << false
            << QStringList{"20000:500 40000:500"} << QStringList{""} << 10.0F << 10.0F << QString();
        QTest::newRow("leak -1 bridges with the last valid value")
            << ch::Leak << runs({{20, 10}, {5, -1}, {20, 12}}) << 1.0F << 0.0F << 120.0F << qint64(90000) << false
            << QStringList{"0:10 50000:12 90000:12"} << QStringList{""} << 10.0F << 12.0F << QString();
        QTest::newRow("SpO2 sensor off closes the list and starts another")
            << ch::SPO2 << QVector<qint16>{95, 95, 95, -1, -1, 96, 96} << 1.0F << 60.0F << 100.0F << qint64(7000)
            << false << QStringList{"0:95 3000:95", "5000:96 7000:96"} << QStringList{"%", ""} << 95.0F << 96.0F
            << QString();
        QTest::newRow("SpO2 below 60 is out of range")
            << ch::SPO2 << QVector<qint16>{95, 55, 55, 94} << 1.0F << 60.0F << 100.0F << qint64(4000) << false
            << QStringList{"0:95 1000:95", "3000:94 4000:94"} << QStringList{"%", ""} << 94.0F << 95.0F
            << QString();
        QTest::newRow("rate is whole ms per sample")
            << ch::Snore << QVector<qint16>{1, 2, 3, 4, 5, 6, 7} << 1.0F << 0.0F << 10.0F << qint64(100) << false
            << QStringList{"0:1 14:2 28:3 42:4 56:5 70:6 84:7 98:7"} << QStringList{""} << 1.0F << 7.0F
            << QString();
        QTest::newRow("only the last sample valid closes with its value")
            << ch::Snore << QVector<qint16>{50, 50, 5} << 1.0F << 0.0F << 10.0F << qint64(3000) << false
            << QStringList{"2000:5 3000:5"} << QStringList{""} << 5.0F << 5.0F << QString();
        QTest::newRow("too few samples after the skip")
            << ch::Pressure << QVector<qint16>(5, 500) << 0.02F << 0.0F << 30.0F << qint64(10000) << false
            << QStringList() << QStringList() << 0.0F << 0.0F << QStringLiteral("not enough records for EventList");
        QTest::newRow("no sample in range")
            << ch::Snore << QVector<qint16>(20, 50) << 1.0F << 0.0F << 10.0F << qint64(40000) << false
            << QStringList() << QStringList() << 0.0F << 0.0F << QStringLiteral("No eventList for");
    }

    void toTimeDelta()
    {
        QFETCH(ChannelID, code);
        QFETCH(QVector<qint16>, samples);
        QFETCH(float, gain);
        QFETCH(float, physMin);
        QFETCH(float, physMax);
        QFETCH(qint64, duration);
        QFETCH(bool, square);
        QFETCH(QStringList, lists);
        QFETCH(QStringList, dimensions);
        QFETCH(float, min);
        QFETCH(float, max);
        QFETCH(QString, warning);

        ResmedLoader loader;
        ResMedEDFInfo edf;
        edf.startdate = kStart;
        Session sess(nullptr, 1);
        sess.set_first(kStart);
        EDFSignalInfo es = signal(samples, gain, physMin, physMax, QStringLiteral("%"));

        LogCapture log;
        loader.toTimeDelta(&sess, edf, es, code, samples.size(), 0.0F, 0.0F, duration, square);

        QCOMPARE(listsText(sess, code), lists);
        QStringList units;
        for (const EventList *el : sess.eventlist().value(code)) {
            units << el->dimension();
            QCOMPARE(el->type(), EventListType::Event);
            QCOMPARE(el->gain(), gain);
        }
        QCOMPARE(units, dimensions);
        QVERIFY(loader.timeInTimeDelta > 0);
        if (warning.isEmpty()) {
            QCOMPARE(sess.s_min.value(code), min);
            QCOMPARE(sess.s_max.value(code), max);
            QCOMPARE(sess.s_physMin.value(code), physMin);
            QCOMPARE(sess.s_physMax.value(code), physMax);
            // Whole ms per sample: the last event, not the file's duration, ends the session.
            QCOMPARE(sess.realLast(), sess.eventlist().value(code).constLast()->last());
        } else {
            QVERIFY2(log.texts(QtWarningMsg).filter(warning).size() == 1, qPrintable(log.problems().join('\n')));
            QVERIFY(!sess.s_min.contains(code));
            QCOMPARE(sess.realLast(), qint64(0));
        }
    }

    // A signal claiming more samples than it holds is refused, not read past its end.
    void toTimeDeltaCountBeyondData()
    {
        ResmedLoader loader;
        ResMedEDFInfo edf;
        edf.startdate = kStart;
        Session sess(nullptr, 1);
        EDFSignalInfo es = signal(QVector<qint16>(20, 5), 1.0F, 0.0F, 10.0F);
        LogCapture log;
        loader.toTimeDelta(&sess, edf, es, ch::Snore, 1000000, 0.0F, 0.0F, 40000);
        QVERIFY(sess.eventlist().value(ch::Snore).isEmpty());
        QCOMPARE(log.problems().size(), 1);
    }

    // Existing summaries of the channel are widened, not replaced.
    void toTimeDeltaWidensSummaries()
    {
        ResmedLoader loader;
        ResMedEDFInfo edf;
        edf.startdate = kStart;
        Session sess(nullptr, 1);
        sess.setMin(ch::Snore, 2.0F);
        sess.setMax(ch::Snore, 3.0F);
        EDFSignalInfo es = signal({4, 4, 1, 1}, 1.0F, 0.0F, 10.0F);
        loader.toTimeDelta(&sess, edf, es, ch::Snore, 4, 0.0F, 0.0F, 4000);
        QCOMPARE(sess.s_min.value(ch::Snore), 1.0F);
        QCOMPARE(sess.s_max.value(ch::Snore), 4.0F);
    }

    void addEventInRange_data()
    {
        QTest::addColumn<QVector<qint16>>("before");
        QTest::addColumn<qint16>("value");
        QTest::addColumn<bool>("newList");
        QTest::addColumn<QString>("closed");   // events of the list passed in, afterwards
        QTest::addColumn<QString>("unit");
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");

        QTest::newRow("in range is added") << QVector<qint16>{40, 50} << qint16(70) << false
                                           << QString("0:40 1000:50 5000:70") << QString() << 40.0F << 70.0F;
        QTest::newRow("out of range closes a list with events")
            << QVector<qint16>{40, 50} << qint16(150) << true << QString("0:40 1000:50 5000:50") << QString("L/M")
            << 40.0F << 50.0F;
        QTest::newRow("out of range empties an empty list")
            << QVector<qint16>() << qint16(-5) << false << QString() << QString() << 40.0F << 50.0F;
    }

    void addEventInRange()
    {
        QFETCH(QVector<qint16>, before);
        QFETCH(qint16, value);
        QFETCH(bool, newList);
        QFETCH(QString, closed);
        QFETCH(QString, unit);
        QFETCH(float, min);
        QFETCH(float, max);

        Session sess(nullptr, 1);
        const EDFSignalInfo es = signal({}, 1.0F, 0.0F, 100.0F, QStringLiteral("L/M"));
        EventList *el = sess.AddEventList(ch::Leak, EventListType::Event, false, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F);
        for (int i = 0; i < before.size(); ++i)
            el->AddEvent(kStart + i * 1000, before.at(i));
        float runMin = 40.0F;
        float runMax = 50.0F;

        EventList *result = ::addEventInRange(value, es, runMin, runMax, el, &sess, 0.0F, 100.0F,
                                              double(kStart + 5000), ch::Leak);

        QCOMPARE(result != el, newList);
        QCOMPARE(sess.eventlist().value(ch::Leak).size(), newList ? 2 : 1);
        QCOMPARE(eventsText(el), closed);
        QCOMPARE(el->dimension(), unit);
        QCOMPARE(runMin, min);
        QCOMPARE(runMax, max);
        if (newList) {
            QCOMPARE(result->count(), 0u);
            QCOMPARE(result->gain(), es.gain);
        }
        if (before.isEmpty())
            QCOMPARE(el->first(), qint64(0));
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedTimeDelta)
#include "tst_resmedTimeDelta.moc"
