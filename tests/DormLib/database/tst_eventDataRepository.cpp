#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include "DormLib/database/eventDataRepository.h"
#include "DormLib/database/eventListRepository.h"
#include "DormLib/profiles/profile.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/storedEventLists.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <memory>

using namespace recordedrows;
using namespace storedeventlists;

namespace {

const qint64 kStart = 1700000000000LL;

// Values that do not compress: about two bytes of deflate output per sample.
QVector<qint16> noise(int n, quint32 seed)
{
    QVector<qint16> values(n);
    for (qint16 &value : values) {
        seed = seed * 1103515245U + 12345U;
        value = qint16(seed >> 16);
    }
    return values;
}

QVector<qint64> everyThirtySeconds(int n)
{
    QVector<qint64> times(n);
    for (int i = 0; i < n; ++i)
        times[i] = kStart + qint64(i) * 30000;
    return times;
}

// 500 samples whose value image (1000 bytes) compresses to exactly compressedSize bytes: noise
// first, zeros after. Searched with the zlib at hand, since its output differs between versions.
QVector<qint16> samplesCompressingTo(int compressedSize)
{
    for (quint32 seed = 1; seed < 200; ++seed) {
        for (int noisy = 380; noisy <= 480; ++noisy) {
            QVector<qint16> samples = noise(noisy, seed);
            samples.resize(500);
            if (qCompress(int16Image(samples), 6).size() == compressedSize)
                return samples;
        }
    }
    return {};
}

QString hex(const QVariant &bytes)
{
    return bytes.isNull() ? QStringLiteral("NULL") : QString::fromLatin1(bytes.toByteArray().toHex(' '));
}

// Sets p_profile for the lifetime of the object.
struct OpenProfile
{
    Profile profile;
    OpenProfile() { p_profile = &profile; }
    ~OpenProfile() { p_profile = nullptr; }
};

} // namespace

class TestEventDataRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    qint64 m_profile = 0;
    qint64 m_session = 0;
    int m_nextIndex = 0;

    // The list's header row, as the session store writes it before the samples.
    qint64 header(const EventList &list, quint32 channel = 0x1108)
    {
        return EventListRepository().create(EventListRepository::recordForList(list, m_session, m_profile, channel, m_nextIndex++));
    }
    QVariant column(qint64 listId, const QString &name) const
    {
        return m_db->scalar(QStringLiteral("SELECT %1 FROM event_data WHERE eventlist_id = ?").arg(name), {listId});
    }
    qint64 compressedSize(qint64 listId) const
    {
        return m_db->scalar(QStringLiteral("SELECT compressed_size FROM event_lists WHERE id = ?"), {listId}).toLongLong();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_profile = addProfile(*m_db, "Jo");
        m_session = addBareSession(*m_db, addMachine(*m_db, m_profile, 1), 1);
        QVERIFY(m_session > 0);
        m_nextIndex = 0;
    }
    void cleanup() { m_db.reset(); }

    void checksumIsTheIso3309Crc16()
    {
        QCOMPARE(EventDataRepository::calculateChecksum("123456789"), quint16(0x906E));
    }

    // Short images are stored plain, byte for byte, and come back as the arrays they were.
    void plainImagesAreLittleEndianArrays_data()
    {
        QTest::addColumn<QVector<qint16>>("values");
        QTest::addColumn<QVector<qint64>>("times"); // none: a waveform
        QTest::addColumn<QVector<qint16>>("values2");
        QTest::addColumn<QString>("dataHex");
        QTest::addColumn<QString>("data2Hex");
        QTest::addColumn<QString>("timeHex");
        QTest::newRow("waveform") << QVector<qint16>{1, -2, 0x1234, -32768, 32767} << QVector<qint64>()
                                  << QVector<qint16>() << "01 00 fe ff 34 12 00 80 ff 7f"
                                  << "NULL" << "NULL";
        QTest::newRow("events") << QVector<qint16>{10, -1, 300} << QVector<qint64>{kStart, kStart + 1000, kStart + 0x01020304}
                                << QVector<qint16>() << "0a 00 ff ff 2c 01"
                                << "NULL" << "00 00 00 00 e8 03 00 00 04 03 02 01";
        QTest::newRow("events with second field")
            << QVector<qint16>{95, 90} << QVector<qint64>{kStart, kStart + 60000} << QVector<qint16>{-4, 7}
            << "5f 00 5a 00" << "fc ff 07 00" << "00 00 00 00 60 ea 00 00";
    }
    void plainImagesAreLittleEndianArrays()
    {
        QFETCH(QVector<qint16>, values);
        QFETCH(QVector<qint64>, times);
        QFETCH(QVector<qint16>, values2);
        QFETCH(QString, dataHex);
        QFETCH(QString, data2Hex);
        QFETCH(QString, timeHex);
        const EventList list = times.isEmpty() ? waveform(values) : events(times, values, values2);
        const qint64 id = header(list);
        EventDataRepository repo;
        MessageLog log;
        QVERIFY(repo.storeEventListData(id, &list));

        QCOMPARE(hex(column(id, "data_blob")), dataHex);
        QCOMPARE(hex(column(id, "data2_blob")), data2Hex);
        QCOMPARE(hex(column(id, "time_blob")), timeHex);
        QVERIFY(column(id, "data_compressed IS NULL AND data2_compressed IS NULL AND time_compressed IS NULL").toBool());
        QCOMPARE(column(id, "compression_method").toInt(), 0);
        // Qt's own CRC is the reference the stored checksums were always made with.
        QCOMPARE(column(id, "checksum").toInt(), int(qChecksum(int16Image(values), Qt::ChecksumIso3309)));
        const qint64 bytes = values.size() * 2 + values2.size() * 2 + times.size() * 4;
        QCOMPARE(compressedSize(id), bytes);
        QVERIFY(repo.hasData(id));

        EventList loaded = EventListRepository::restoreList(EventListRepository().findByIndex(m_session, 0x1108, 0));
        QVERIFY(repo.loadEventListData(id, &loaded));
        QCOMPARE(loaded.rawData(), list.rawData());
        QCOMPARE(loaded.rawData2(), list.rawData2());
        QCOMPARE(loaded.rawTimes(), list.rawTimes());
        QVERIFY(log.messages(QtWarningMsg).isEmpty() && log.messages(QtCriticalMsg).isEmpty());
    }

    void compressionPaysOrIsDropped_data()
    {
        QTest::addColumn<QVector<qint16>>("samples");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("498 bytes stay plain") << QVector<qint16>(249, 7) << true << false;
        QTest::newRow("500 bytes compress") << QVector<qint16>(250, 7) << true << true;
        QTest::newRow("not allowed") << QVector<qint16>(5000, 7) << false << false;
        QTest::newRow("saving just over a tenth") << samplesCompressingTo(899) << true << true;
        QTest::newRow("saving exactly a tenth") << samplesCompressingTo(900) << true << false;
    }
    void compressionPaysOrIsDropped()
    {
        QFETCH(QVector<qint16>, samples);
        QFETCH(bool, allowed);
        QFETCH(bool, compressed);
        if (samples.isEmpty())
            QSKIP("this zlib makes no image of that compressed size");
        const QByteArray image = int16Image(samples);
        const PreparedEventData prepared = EventDataRepository::prepareEventListData(waveform(samples), allowed);
        QCOMPARE(prepared.refusal, PreparedEventData::Refusal::None);
        QCOMPARE(prepared.data.compressed, compressed);
        QCOMPARE(prepared.anyCompressed(), compressed);
        QCOMPARE(prepared.checksum, EventDataRepository::calculateChecksum(image));
        QCOMPARE(compressed ? qUncompress(prepared.data.bytes) : prepared.data.bytes, image);
        QVERIFY(prepared.data2.bytes.isEmpty() && prepared.time.bytes.isEmpty());
    }

    // Compressed images sit in their own columns as qCompress output and load back as the arrays.
    void compressedImagesLoadBack_data()
    {
        QTest::addColumn<bool>("eventList");
        QTest::newRow("a night of constant waveform") << false;
        QTest::newRow("noisy events at a steady pace") << true;
    }
    void compressedImagesLoadBack()
    {
        QFETCH(bool, eventList);
        // 25 Hz for an hour; or 300 events whose values do not compress and whose times do.
        const EventList list = eventList ? events(everyThirtySeconds(300), noise(300, 7))
                                         : waveform(QVector<qint16>(90000, 0x0101), 40.0F);
        const qint64 id = header(list);
        EventDataRepository repo;
        QVERIFY(repo.storeEventListData(id, &list));

        const QByteArray data = int16Image(list.rawData());
        QCOMPARE(column(id, "compression_method").toInt(), 1);
        QCOMPARE(column(id, "checksum").toInt(), int(qChecksum(data, Qt::ChecksumIso3309)));
        QVERIFY(column(id, "data2_blob IS NULL AND data2_compressed IS NULL").toBool());
        qint64 stored = 0;
        if (eventList) {
            QCOMPARE(column(id, "data_blob").toByteArray(), data);
            QVERIFY(column(id, "data_compressed IS NULL AND time_blob IS NULL").toBool());
            const QByteArray times = column(id, "time_compressed").toByteArray();
            QCOMPARE(qUncompress(times), EventDataRepository::serializeUInt32Array(list.rawTimes()));
            stored = data.size() + times.size();
        } else {
            QVERIFY(column(id, "data_blob IS NULL AND time_blob IS NULL AND time_compressed IS NULL").toBool());
            const QByteArray compressed = column(id, "data_compressed").toByteArray();
            QCOMPARE(qFromBigEndian<quint32>(compressed.constData()), quint32(180000));
            QCOMPARE(qUncompress(compressed), data);
            stored = compressed.size();
        }
        QCOMPARE(compressedSize(id), stored);

        EventList loaded = EventListRepository::restoreList(EventListRepository().findByIndex(m_session, 0x1108, 0));
        QVERIFY(repo.loadEventListData(id, &loaded));
        QCOMPARE(loaded.rawData(), list.rawData());
        QCOMPARE(loaded.rawTimes(), list.rawTimes());
    }

    void profileSettingDecidesCompression()
    {
        QVERIFY(EventDataRepository::compressionAllowed());
        const EventList list = waveform(QVector<qint16>(5000, 3));
        EventDataRepository repo;
        {
            OpenProfile open;
            QVERIFY(!EventDataRepository::compressionAllowed());
            QCOMPARE(open.profile.value("CompressSessionData"), QVariant(false)); // planted off
            const qint64 plain = header(list);
            QVERIFY(repo.storeEventListData(plain, &list));
            QCOMPARE(column(plain, "compression_method").toInt(), 0);
            QCOMPARE(column(plain, "length(data_blob)").toInt(), 10000);

            open.profile["CompressSessionData"] = true;
            QVERIFY(EventDataRepository::compressionAllowed());
            const qint64 compressed = header(list);
            QVERIFY(repo.storeEventListData(compressed, &list));
            QCOMPARE(column(compressed, "compression_method").toInt(), 1);
        }
        QVERIFY(EventDataRepository::compressionAllowed());
    }

    // The costly part runs on a pool thread; only the SQL runs where the connection lives.
    void preparedOnAPoolThreadStoredOnTheConnectionThread()
    {
        const EventList list = events(everyThirtySeconds(1000), QVector<qint16>(1000, 12), noise(1000, 3));
        QFuture<QPair<QThread *, PreparedEventData>> future = QtConcurrent::run([&list] {
            return qMakePair(QThread::currentThread(), EventDataRepository::prepareEventListData(list, true));
        });
        const auto [thread, prepared] = future.result();
        QVERIFY(thread != QThread::currentThread());
        QCOMPARE(prepared.refusal, PreparedEventData::Refusal::None);
        QVERIFY(prepared.data.compressed && prepared.time.compressed && !prepared.data2.compressed);

        const qint64 id = header(list);
        EventDataRepository repo;
        QVERIFY(repo.storePreparedEventData(id, prepared));
        QCOMPARE(compressedSize(id), prepared.storedSize());
        EventList loaded = EventListRepository::restoreList(EventListRepository().findByIndex(m_session, 0x1108, 0));
        QVERIFY(repo.loadEventListData(id, &loaded));
        QCOMPARE(loaded.rawData(), list.rawData());
        QCOMPARE(loaded.rawData2(), list.rawData2());
        QCOMPARE(loaded.rawTimes(), list.rawTimes());
    }

    void refusedLists_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no list") << 0 << "EventDataRepository: Cannot store empty EventList";
        QTest::newRow("no samples") << 1 << "EventDataRepository: Cannot store empty EventList";
        QTest::newRow("count past the values")
            << 2 << "EventDataRepository: Cannot store EventList with fewer values than its count";
        QTest::newRow("count past the times")
            << 3 << "EventDataRepository: Cannot store EventList with fewer values than its count";
        QTest::newRow("count past the second values")
            << 4 << "EventDataRepository: Cannot store EventList with fewer values than its count";
    }
    void refusedLists()
    {
        QFETCH(int, fault);
        QFETCH(QString, warning);
        EventList list = fault == 1 ? waveform({}) : events(everyThirtySeconds(3), {1, 2, 3}, {4, 5, 6});
        if (fault == 2)
            list.setCount(4);
        if (fault == 3)
            list.rawTimes().removeLast();
        if (fault == 4)
            list.rawData2().removeLast();
        const qint64 id = header(list);
        EventDataRepository repo;
        MessageLog log;
        QVERIFY(!repo.storeEventListData(id, fault == 0 ? nullptr : &list));
        QCOMPARE(log.messages(QtWarningMsg), QStringList({warning}));
        QCOMPARE(rowCount(*m_db, "event_data"), 0);
        QCOMPARE(compressedSize(id), qint64(0));
    }

    // Damaged rows of one list: that list stays empty and reports false, the session's other
    // lists load as the session load does it, one after the other.
    void damagedSamplesAreNotLoaded_data()
    {
        QTest::addColumn<int>("target"); // 0 plain waveform, 1 compressed waveform, 2 events
        QTest::addColumn<QString>("damage"); // an UPDATE's SET clause, or DELETE for no row
        QTest::addColumn<QString>("blob");   // else a blob column rewritten from its bytes:
        QTest::addColumn<int>("keep");       //   cut to this length, or shortened by -keep
        QTest::addColumn<QByteArray>("head"); //  and its first bytes overwritten
        QTest::addColumn<QStringList>("warnings"); // {id}, {stored} and {crc} filled in
        QTest::addColumn<QStringList>("criticals");
        const QString crc = "EventDataRepository: Checksum mismatch! Expected: {stored} Got: {crc}";
        QTest::newRow("value image truncated")
            << 0 << QString() << "data_blob" << 150 << QByteArray()
            << QStringList{"EventDataRepository::deserializeInt16Array: data too short, expected 200 got 150"}
            << QStringList{"EventDataRepository: Primary data size mismatch. Expected: 100 Got: 0"};
        QTest::newRow("value image gone")
            << 0 << "data_blob = NULL" << QString() << 0 << QByteArray()
            << QStringList{"EventDataRepository: Cannot deserialize empty primary data"} << QStringList();
        QTest::newRow("value changed") << 0 << QString() << "data_blob" << 0 << QByteArray(2, '\0')
                                       << QStringList{crc} << QStringList();
        QTest::newRow("checksum changed") << 0 << "checksum = 4660" << QString() << 0 << QByteArray()
                                          << QStringList{crc} << QStringList();
        QTest::newRow("checksum missing") << 0 << "checksum = NULL" << QString() << 0 << QByteArray()
                                          << QStringList{crc} << QStringList();
        QTest::newRow("compressed image truncated")
            << 1 << QString() << "data_compressed" << -6 << QByteArray() << QStringList()
            << QStringList{"EventDataRepository: Failed to decompress primary data"};
        QTest::newRow("compressed length claims 2 GiB")
            << 1 << QString() << "data_compressed" << 0 << QByteArray("\x7f\xff\xff\xff") << QStringList()
            << QStringList{"EventDataRepository: Failed to decompress primary data"};
        QTest::newRow("time image truncated")
            << 2 << QString() << "time_blob" << 8 << QByteArray()
            << QStringList{"EventDataRepository::deserializeUInt32Array: data too short, expected 12 got 8"}
            << QStringList{"EventDataRepository: Time data size mismatch. Expected: 3 Got: 0"};
        // An event list whose times are gone would be read past the end of its time array.
        QTest::newRow("time image gone")
            << 2 << "time_blob = NULL" << QString() << 0 << QByteArray() << QStringList()
            << QStringList{"EventDataRepository: Time data size mismatch. Expected: 3 Got: 0"};
        QTest::newRow("second-value image truncated")
            << 2 << QString() << "data2_blob" << 4 << QByteArray()
            << QStringList{"EventDataRepository::deserializeInt16Array: data too short, expected 6 got 4"}
            << QStringList{"EventDataRepository: Secondary data size mismatch. Expected: 3 Got: 0"};
        QTest::newRow("row missing") << 0 << "DELETE" << QString() << 0 << QByteArray()
                                     << QStringList{"EventDataRepository: No data found for eventlist_id {id}"}
                                     << QStringList();
    }
    void damagedSamplesAreNotLoaded()
    {
        QFETCH(int, target);
        QFETCH(QString, damage);
        QFETCH(QString, blob);
        QFETCH(int, keep);
        QFETCH(QByteArray, head);
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, criticals);
        const QList<EventList> lists = {waveform(noise(100, 1)), waveform(QVector<qint16>(2000, 9)),
                                        events(everyThirtySeconds(3), {40, 50, 60}, {1, 2, 3})};
        EventDataRepository repo;
        QList<qint64> ids;
        for (const EventList &list : lists) {
            ids << header(list, 0x1100 + quint32(ids.size()));
            QVERIFY(repo.storeEventListData(ids.last(), &list));
        }
        const qint64 damaged = ids.at(target);
        if (damage == QLatin1String("DELETE")) {
            QVERIFY(m_db->exec("DELETE FROM event_data WHERE eventlist_id = ?", {damaged}));
        } else if (!damage.isEmpty()) {
            QVERIFY(m_db->exec("UPDATE event_data SET " + damage + " WHERE eventlist_id = ?", {damaged}));
        } else {
            QByteArray bytes = column(damaged, blob).toByteArray();
            bytes = keep > 0 ? bytes.left(keep) : bytes.chopped(-keep);
            bytes.replace(0, head.size(), head);
            QVERIFY(m_db->exec("UPDATE event_data SET " + blob + " = ? WHERE eventlist_id = ?", {bytes, damaged}));
        }
        const quint16 crc = EventDataRepository::calculateChecksum(column(damaged, "data_blob").toByteArray());
        for (QString &warning : warnings)
            warning.replace("{id}", QString::number(damaged))
                .replace("{stored}", QString::number(column(damaged, "checksum").toUInt()))
                .replace("{crc}", QString::number(crc));

        MessageLog log;
        int loadedLists = 0;
        for (const EventListRecord &record : EventListRepository().findBySession(m_session)) {
            EventList list = EventListRepository::restoreList(record);
            const int i = ids.indexOf(record.id);
            if (record.id == damaged) {
                QVERIFY(!repo.loadEventListData(record.id, &list));
                QVERIFY(list.rawData().isEmpty() && list.rawData2().isEmpty() && list.rawTimes().isEmpty());
            } else {
                QVERIFY(repo.loadEventListData(record.id, &list));
                QCOMPARE(list.rawData(), lists.at(i).rawData());
                QCOMPARE(list.rawData2(), lists.at(i).rawData2());
                QCOMPARE(list.rawTimes(), lists.at(i).rawTimes());
                ++loadedLists;
            }
        }
        QCOMPARE(loadedLists, 2);
        QCOMPARE(log.messages(QtWarningMsg), warnings);
        QCOMPARE(log.messages(QtCriticalMsg), criticals);
    }

    // Decoding follows the columns, not compression_method; bytes past the count are not read.
    void loadFollowsTheColumns()
    {
        const EventList plain = waveform(noise(100, 5));
        const EventList packed = waveform(QVector<qint16>(2000, 9));
        const qint64 plainId = header(plain);
        const qint64 packedId = header(packed);
        EventDataRepository repo;
        QVERIFY(repo.storeEventListData(plainId, &plain));
        QVERIFY(repo.storeEventListData(packedId, &packed));
        QVERIFY(m_db->exec("UPDATE event_data SET compression_method = 1 - compression_method"));

        EventList shorter = EventListRepository::restoreList(EventListRepository().findByIndex(m_session, 0x1108, 0));
        shorter.setCount(98);
        QVERIFY(repo.loadEventListData(plainId, &shorter));
        QCOMPARE(shorter.rawData(), plain.rawData().mid(0, 98));
        EventList whole = EventListRepository::restoreList(EventListRepository().findByIndex(m_session, 0x1108, 1));
        QVERIFY(repo.loadEventListData(packedId, &whole));
        QCOMPARE(whole.rawData(), packed.rawData());

        QVERIFY(repo.deleteByEventList(plainId));
        QVERIFY(!repo.hasData(plainId));
        QVERIFY(repo.hasData(packedId));
    }

    // A refused insert drops the kept statements; the next list gets new ones and is stored.
    void failedInsertStartsAfresh()
    {
        const EventList list = waveform({1, 2, 3});
        const qint64 first = header(list);
        EventDataRepository repo;
        QVERIFY(repo.storeEventListData(first, &list));
        MessageLog log;
        QVERIFY(!repo.storeEventListData(first, &list));
        QCOMPARE(texts(log, QtCriticalMsg), QStringList({"EventDataRepository: Failed to store event data:"}));
        QVERIFY(log.contains(QtCriticalMsg, "UNIQUE"));

        const qint64 second = header(list);
        QVERIFY(repo.storeEventListData(second, &list));
        QCOMPARE(rowCount(*m_db, "event_data"), 2);
        QCOMPARE(compressedSize(second), qint64(6));
    }

    void sizeNotRecordedStillStores()
    {
        QVERIFY(m_db->exec("CREATE TRIGGER refuse_size BEFORE UPDATE OF compressed_size ON event_lists "
                           "BEGIN SELECT RAISE(ABORT, 'size refused'); END"));
        const EventList list = waveform({1, 2, 3});
        const qint64 id = header(list);
        EventDataRepository repo;
        MessageLog log;
        QVERIFY(repo.storeEventListData(id, &list));
        QCOMPARE(texts(log, QtWarningMsg), QStringList({"EventDataRepository: Failed to update compressed_size:"}));
        QVERIFY(repo.hasData(id));
        QVERIFY(m_db->scalar("SELECT compressed_size IS NULL FROM event_lists WHERE id = ?", {id}).toBool());
    }

    void storeStatementFailures_data()
    {
        QTest::addColumn<QString>("breaking"); // empty: the connection is closed
        QTest::addColumn<QString>("prepareFailure");
        QTest::newRow("event_data dropped") << "DROP TABLE event_data"
                                            << "EventDataRepository: Failed to prepare INSERT statement:";
        QTest::newRow("size column renamed") << "ALTER TABLE event_lists RENAME COLUMN compressed_size TO stored_size"
                                             << "EventDataRepository: Failed to prepare UPDATE statement:";
        QTest::newRow("connection closed") << QString() << "EventDataRepository: Failed to prepare INSERT statement:";
    }
    void storeStatementFailures()
    {
        QFETCH(QString, breaking);
        QFETCH(QString, prepareFailure);
        const EventList list = waveform({1, 2, 3});
        const qint64 id = header(list);
        if (breaking.isEmpty())
            m_db->close();
        else
            QVERIFY(m_db->exec(breaking));
        EventDataRepository repo;
        MessageLog log;
        QVERIFY(!repo.storeEventListData(id, &list));
        QVERIFY(!repo.storeEventListData(id, &list)); // prepares again, fails again
        const QStringList failure = {prepareFailure, "EventDataRepository: Prepared statements not available"};
        QCOMPARE(texts(log, QtCriticalMsg), failure + failure);
    }

    void loadAndDeleteFailures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::newRow("event_data dropped") << true;
        QTest::newRow("connection closed") << false;
    }
    void loadAndDeleteFailures()
    {
        QFETCH(bool, dropTable);
        const EventList list = waveform({1, 2, 3});
        const qint64 id = header(list);
        EventDataRepository repo;
        QVERIFY(repo.storeEventListData(id, &list));
        MessageLog log;
        QVERIFY(!repo.loadEventListData(id, nullptr));
        QCOMPARE(log.messages(QtWarningMsg), QStringList({"EventDataRepository: Cannot load into null EventList"}));

        QVERIFY(repositoryfailure::breakTable(*m_db, "event_data", dropTable));
        log.clear();
        EventList loaded = EventListRepository::restoreList(EventListRepository::recordForList(list, m_session, m_profile, 0x1108, 0));
        QVERIFY(!repo.loadEventListData(id, &loaded));
        QVERIFY(!repo.deleteByEventList(id));
        QVERIFY(!repo.hasData(id));
        QCOMPARE(texts(log, QtCriticalMsg), QStringList({"EventDataRepository: Failed to load event data:",
                                                        "EventDataRepository: Failed to delete event_data:"}));
        QVERIFY(loaded.rawData().isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestEventDataRepository)
#include "tst_eventDataRepository.moc"
