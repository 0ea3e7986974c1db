#include <QtTest>

#include <numeric>

#include "DormLib/schema/eventList.h"
#include "support/testMain.h"

namespace {

constexpr float kStartMin = 1000000000.0F;
constexpr float kStartMax = -1000000000.0F;

enum class SampleKind { Int16, Int8, UInt8 };

// Adds one waveform block of the given kind from samples given as ints; n is passed as it is,
// and with nullSamples the block pointer is null.
void addBlock(EventList &list, SampleKind kind, qint64 start, const QVector<int> &samples, int n,
              qint64 duration, bool nullSamples = false)
{
    switch (kind) {
    case SampleKind::Int16: {
        const QVector<qint16> block(samples.begin(), samples.end());
        list.AddWaveform(start, nullSamples ? nullptr : block.constData(), n, duration);
        break;
    }
    case SampleKind::Int8: {
        const QVector<qint8> block(samples.begin(), samples.end());
        list.AddWaveform(start, nullSamples ? nullptr : block.constData(), n, duration);
        break;
    }
    case SampleKind::UInt8: {
        const QVector<quint8> block(samples.begin(), samples.end());
        list.AddWaveform(start, nullSamples ? nullptr : block.constData(), n, duration);
        break;
    }
    }
}

QVector<qint64> timesOf(const EventList &list)
{
    QVector<qint64> times;
    for (quint32 i = 0; i < list.count(); ++i)
        times.append(list.time(i));
    return times;
}

} // namespace

Q_DECLARE_METATYPE(SampleKind)
Q_DECLARE_METATYPE(EventListType)

class TestEventList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The unordered-time message shows local date-times; pin them.
        qputenv("TZ", "UTC");
    }

    void construction_data()
    {
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");
        QTest::addColumn<bool>("tracks");
        QTest::addColumn<float>("expectedMin");
        QTest::addColumn<float>("expectedMax");

        QTest::newRow("equal range tracks") << 0.0F << 0.0F << true << kStartMin << kStartMax;
        QTest::newRow("equal non-zero range tracks") << 7.0F << 7.0F << true << kStartMin << kStartMax;
        QTest::newRow("different range is kept") << 4.0F << 20.0F << false << 4.0F << 20.0F;
    }
    void construction()
    {
        QFETCH(float, min);
        QFETCH(float, max);
        QFETCH(bool, tracks);
        QFETCH(float, expectedMin);
        QFETCH(float, expectedMax);

        const EventList list(EventListType::Event, 0.5F, 2.0F, min, max, 0.1, true);
        QCOMPARE(list.tracksMinMax(), tracks);
        QCOMPARE(list.min(), expectedMin);
        QCOMPARE(list.max(), expectedMax);
        // The second values track their range whatever the first range is.
        QCOMPARE(list.min2(), kStartMin);
        QCOMPARE(list.max2(), kStartMax);
        QCOMPARE(list.rate(), 0.1F);
        QCOMPARE(list.count(), 0u);
        QCOMPARE(list.first(), 0);
        QCOMPARE(list.last(), 0);
        QVERIFY(list.dimension().isEmpty());
        QVERIFY(list.rawData().capacity() >= 2048);
    }

    void eventTracksScaledRange()
    {
        EventList list(EventListType::Event, 0.5F);
        list.AddEvent(1000, 10);
        QCOMPARE(list.min(), 5.0F);
        QCOMPARE(list.max(), 5.0F);
        list.AddEvent(2000, -4);
        list.AddEvent(3000, 30);
        QCOMPARE(list.min(), -2.0F);
        QCOMPARE(list.max(), 15.0F);
        // data() scales by the gain but never adds the offset.
        EventList withOffset(EventListType::Event, 0.5F, 100.0F);
        withOffset.AddEvent(1000, 10);
        QCOMPARE(withOffset.data(0), 5.0F);
        QCOMPARE(withOffset.max(), 5.0F);
    }

    void fixedRangeUntilClear()
    {
        EventList list(EventListType::Waveform, 1.0F, 0.0F, 4.0F, 20.0F, 10.0, true);
        list.setDimension(QStringLiteral("cmH2O"));
        const qint16 block[] = {1, 50};
        list.AddWaveform(1000, block, 2, 20);
        list.AddEvent(5000, 99);
        QCOMPARE(list.min(), 4.0F);
        QCOMPARE(list.max(), 20.0F);

        list.clear();
        QVERIFY(list.tracksMinMax());
        QCOMPARE(list.count(), 0u);
        QCOMPARE(list.first(), 0);
        QCOMPARE(list.last(), 0);
        QVERIFY(list.rawData().isEmpty());
        QVERIFY(list.rawTimes().isEmpty());
        QCOMPARE(list.min(), kStartMin);
        QCOMPARE(list.max(), kStartMax);
        // What describes the list stays.
        QCOMPARE(list.type(), EventListType::Waveform);
        QCOMPARE(list.rate(), 10.0F);
        QCOMPARE(list.dimension(), QStringLiteral("cmH2O"));
        QVERIFY(list.hasSecondField());

        list.AddWaveform(2000, block, 2, 20);
        QCOMPARE(list.min(), 1.0F);
        QCOMPARE(list.max(), 50.0F);
        QCOMPARE(list.first(), 2000);
    }

    void unorderedEventRebasesOffsets()
    {
        EventList list(EventListType::Event);
        list.AddEvent(1000, 1);
        list.AddEvent(3000, 2);
        QTest::ignoreMessage(QtDebugMsg,
                             "Unordered time detected in AddEvent() 2 \"1970-01-01T00:00:01\" "
                             "\"1970-01-01T00:00:00\" 3");
        list.AddEvent(500, 3);

        QCOMPARE(list.first(), 500);
        QCOMPARE(list.last(), 3000);
        QCOMPARE(list.rawTimes(), (QVector<quint32>{500, 2500, 0}));
        QCOMPARE(list.rawData(), (QVector<qint16>{1, 2, 3}));
        QCOMPARE(timesOf(list), (QVector<qint64>{1000, 3000, 500}));
    }

    void eventAtTimeZeroIsNotAFirstTime()
    {
        EventList list(EventListType::Event);
        list.AddEvent(0, 1);
        QCOMPARE(list.first(), 0);
        QCOMPARE(list.count(), 1u);
        // The next event is taken as the first one, with no unordered-time message.
        list.AddEvent(5000, 2);
        QCOMPARE(list.first(), 5000);
        QCOMPARE(list.last(), 5000);
        QCOMPARE(list.rawTimes(), (QVector<quint32>{0, 0}));
        QCOMPARE(list.time(1), 5000);
    }

    void eventOutsideOffsetRange_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("message");

        const qint64 first = 1000000;
        const qint64 span = 4294967295LL;
        QTest::newRow("last offset that fits") << first + span << true << QString();
        QTest::newRow("one ms past the range") << first + span + 1 << false
            << "EventList::AddEvent: Event time out of the list's range, event dropped 2 "
               "\"1970-01-01T00:16:40\" \"1970-02-19T17:19:27\" 9";
        QTest::newRow("earlier than last by more than the range") << 2000000 - span - 1 << false
            << "EventList::AddEvent: Event time out of the list's range, event dropped 2 "
               "\"1970-01-01T00:16:40\" \"1969-11-12T07:30:32\" 9";
    }
    void eventOutsideOffsetRange()
    {
        QFETCH(qint64, time);
        QFETCH(bool, kept);
        QFETCH(QString, message);

        EventList list(EventListType::Event);
        list.AddEvent(1000000, 1);
        list.AddEvent(2000000, 2);
        if (!message.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
        list.AddEvent(time, 9, 9);

        QCOMPARE(list.count(), kept ? 3u : 2u);
        QCOMPARE(list.rawData().size(), list.rawTimes().size());
        QCOMPARE(list.max(), kept ? 9.0F : 2.0F);
        QCOMPARE(list.time(list.count() - 1), kept ? time : 2000000);
    }

    void secondValues()
    {
        EventList list(EventListType::Event, 0.1F, 0.0F, 0.0F, 0.0F, 0.0, true);
        list.AddEvent(1000, 5, 7);
        list.AddEvent(2000, 6, -3);
        QCOMPARE(list.data2(0), 7.0F);
        QCOMPARE(list.data2(1), -3.0F);
        QCOMPARE(list.data(0), 0.5F);
        QCOMPARE(list.min2(), -3.0F);
        QCOMPARE(list.max2(), 7.0F);
        // A one-value event leaves no second value; reading it gives 0, not a read past the array.
        list.AddEvent(3000, 8);
        QCOMPARE(list.count(), 3u);
        QCOMPARE(list.rawData2().size(), 2);
        QCOMPARE(list.data2(2), 0.0F);
    }

    void secondValueDroppedWithoutFlag()
    {
        EventList list(EventListType::Event, 2.0F);
        list.AddEvent(1000, 5, 7);
        QCOMPARE(list.count(), 1u);
        QCOMPARE(list.data(0), 10.0F);
        QCOMPARE(list.time(0), 1000);
        QVERIFY(list.rawData2().isEmpty());
        QCOMPARE(list.min2(), kStartMin);
        QCOMPARE(list.max2(), kStartMax);
    }

    void waveformBlocks()
    {
        EventList list(EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 20.0);
        QVector<qint16> first(100);
        std::iota(first.begin(), first.end(), qint16(0));
        list.AddWaveform(10000, first.constData(), 100, 2000);
        QCOMPARE(list.first(), 10000);
        QCOMPARE(list.last(), 12000);
        QCOMPARE(list.count(), 100u);
        QCOMPARE(list.time(99), 11980);

        const QVector<qint16> second(50, 7);
        list.AddWaveform(12000, second.constData(), 50, 1000);
        QCOMPARE(list.count(), 150u);
        QCOMPARE(list.last(), 13000);
        QCOMPARE(list.rawData().mid(0, 100), first);
        QCOMPARE(list.rawData().mid(100), second);
        QVERIFY(list.rawTimes().isEmpty());

        // A block starting before first moves last only when it ends later.
        list.AddWaveform(5000, second.constData(), 50, 1000);
        QCOMPARE(list.first(), 10000);
        QCOMPARE(list.last(), 13000);
        QCOMPARE(list.count(), 200u);
    }

    void waveformTime_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<quint32>("index");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("whole rate") << 20.0 << 99u << qint64(1980);
        QTest::newRow("fraction truncated, not rounded") << 2.7 << 1u << qint64(2);
        QTest::newRow("half truncated") << 2.7 << 5u << qint64(13);
        QTest::newRow("single precision product") << 2.7 << 10u << qint64(27);
    }
    void waveformTime()
    {
        QFETCH(double, rate);
        QFETCH(quint32, index);
        QFETCH(qint64, expected);

        EventList list(EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, rate);
        const QVector<qint16> block(100, 1);
        list.AddWaveform(10000, block.constData(), 100, 2000);
        QCOMPARE(list.time(index), 10000 + expected);
    }

    void waveformSamples_data()
    {
        QTest::addColumn<SampleKind>("kind");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("offset");
        QTest::addColumn<QVector<int>>("samples");
        QTest::addColumn<QVector<qint16>>("stored");
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");

        QTest::newRow("uint8 ignores offset")
            << SampleKind::UInt8 << 1.0F << -100.0F << QVector<int>{200} << QVector<qint16>{200} << 200.0F << 200.0F;
        QTest::newRow("int8 adds offset")
            << SampleKind::Int8 << 1.0F << -100.0F << QVector<int>{100} << QVector<qint16>{100} << 0.0F << 0.0F;
        QTest::newRow("int16 adds offset")
            << SampleKind::Int16 << 1.0F << -100.0F << QVector<int>{100} << QVector<qint16>{100} << 0.0F << 0.0F;
        QTest::newRow("uint8 zero-extended")
            << SampleKind::UInt8 << 0.5F << 3.0F << QVector<int>{0, 255} << QVector<qint16>{0, 255} << 0.0F << 127.5F;
        QTest::newRow("int8 sign-extended")
            << SampleKind::Int8 << 0.5F << 3.0F << QVector<int>{-128, 127} << QVector<qint16>{-128, 127}
            << -61.0F << 66.5F;
        QTest::newRow("int16 full range")
            << SampleKind::Int16 << 0.5F << 0.0F << QVector<int>{-32768, 32767} << QVector<qint16>{-32768, 32767}
            << -16384.0F << 16383.5F;
    }
    void waveformSamples()
    {
        QFETCH(SampleKind, kind);
        QFETCH(float, gain);
        QFETCH(float, offset);
        QFETCH(QVector<int>, samples);
        QFETCH(QVector<qint16>, stored);
        QFETCH(float, min);
        QFETCH(float, max);

        EventList list(EventListType::Waveform, gain, offset, 0.0F, 0.0F, 40.0);
        addBlock(list, kind, 1000, samples, int(samples.size()), 40 * samples.size());
        QCOMPARE(list.rawData(), stored);
        QCOMPARE(list.min(), min);
        QCOMPARE(list.max(), max);
    }

    void waveformRefused_data()
    {
        QTest::addColumn<EventListType>("type");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("nullSamples");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("message");

        QTest::newRow("event list") << EventListType::Event << 40.0 << false << 4
                                    << "Attempted to add waveform data to non-waveform object";
        QTest::newRow("no rate") << EventListType::Waveform << 0.0 << false << 4
                                 << "Attempted to add waveform without setting sample rate";
        QTest::newRow("null samples") << EventListType::Waveform << 40.0 << true << 4
                                      << "EventList::AddWaveform: Invalid sample block dropped, samples 4 count 2";
        QTest::newRow("negative count") << EventListType::Waveform << 40.0 << false << -1
                                        << "EventList::AddWaveform: Invalid sample block dropped, samples -1 count 2";
    }
    void waveformRefused()
    {
        QFETCH(EventListType, type);
        QFETCH(double, rate);
        QFETCH(bool, nullSamples);
        QFETCH(int, n);
        QFETCH(QString, message);

        EventList list(type, 1.0F, 0.0F, 0.0F, 0.0F, rate);
        // An existing state the refused block must leave alone (events, since a waveform may lack a rate).
        list.AddEvent(1000, 1);
        list.AddEvent(2000, 2);
        const QVector<qint16> before = list.rawData();
        for (const SampleKind kind : {SampleKind::Int16, SampleKind::Int8, SampleKind::UInt8}) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
            addBlock(list, kind, 500, {50, 60, 70, 80}, n, 5000, nullSamples);
        }
        QCOMPARE(list.count(), 2u);
        QCOMPARE(list.rawData(), before);
        QCOMPARE(list.first(), 1000);
        QCOMPARE(list.last(), 2000);
        QCOMPARE(list.max(), 2.0F);
    }
};

QUILM_TEST_GUILESS_MAIN(TestEventList)
#include "tst_eventList.moc"
