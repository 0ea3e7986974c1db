#include "DormLib/common/displayStrings.h"
#include "DormLib/common/gzip.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedFiles.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/edfWriter.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The start second every test file is named after: 2024-03-01 22:15:30 in the EDF time zone.
QDateTime nameTime()
{
    return QDateTime(QDate(2024, 3, 1), QTime(22, 15, 30), EDFInfo::timeZone);
}

qint64 nameMs()
{
    return nameTime().toMSecsSinceEpoch();
}

edfwriter::Signal scaled(const QByteArray &label, int perRecord, const QVector<qint16> &samples,
                         const QByteArray &physMin, const QByteArray &physMax, const QByteArray &digMin,
                         const QByteArray &digMax, const QByteArray &dimension = QByteArray())
{
    edfwriter::Signal s = edfwriter::dataSignal(label, perRecord, samples, dimension);
    s.physicalMinimum = physMin;
    s.physicalMaximum = physMax;
    s.digitalMinimum = digMin;
    s.digitalMaximum = digMax;
    return s;
}

edfwriter::File signalFile(int records, const QByteArray &recordSecs, const QList<edfwriter::Signal> &signalList)
{
    edfwriter::File f;
    f.startDate = "01.03.24";
    f.startTime = "22.15.30";
    f.recordCount = QByteArray::number(records);
    f.recordDuration = recordSecs;
    f.signalList = signalList;
    return f;
}

// An EDF+ file of one record holding the TALs (onset seconds, duration, text).
edfwriter::File annotationFile(const QList<std::tuple<QByteArray, QByteArray, QString>> &tals)
{
    QByteArray block = edfwriter::timeKeepingTal("+0");
    for (const auto &[onset, duration, text] : tals)
        block += edfwriter::tal(onset, duration, {text});
    edfwriter::File f = signalFile(1, "0", {edfwriter::annotationSignal(int(block.size() / 2 + 8), {block})});
    f.reserved = "EDF+D";
    return f;
}

QString eventsText(const EventList *el, qint64 origin)
{
    QStringList events;
    for (quint32 i = 0; i < el->count(); ++i)
        events << QStringLiteral("%1:%2").arg(el->time(i) - origin).arg(el->rawData().at(int(i)));
    return events.join(QLatin1Char(' '));
}

QString channelText(const Session &sess, ChannelID code, qint64 origin)
{
    QStringList lists;
    for (const EventList *el : sess.eventlist().value(code))
        lists << eventsText(el, origin);
    return lists.join(QStringLiteral(" | "));
}

// A card imported into a fresh profile the way the application runs it.
class CardImport
{
public:
    bool run(const QString &root)
    {
        return m_import.open(std::make_unique<ResmedLoader>()) && m_import.import(root) > 0;
    }

    // Stored events of a session's channel.
    int events(qint64 sessionId, ChannelID code) const { return m_import.eventCount(sessionId, int(code)); }

    // A session's stored lists, one line per list: channel, times from the session start, header
    // values and a digest of the stored samples and times.
    QStringList lists(qint64 sessionId) const
    {
        QSqlQuery q(DatabaseManager::instance().database());
        q.prepare(QStringLiteral(
            "SELECT e.channel_id, e.eventlist_index, e.event_type, e.first_time - s.start_time, "
            "e.last_time - s.start_time, e.count, e.rate, e.gain, e.min_value, e.max_value, e.dimension, "
            "d.data_blob, d.data_compressed, d.time_blob, d.time_compressed FROM event_lists e "
            "JOIN sessions s ON s.id = e.session_id LEFT JOIN event_data d ON d.eventlist_id = e.id "
            "WHERE s.session_id = ? ORDER BY e.channel_id, e.eventlist_index"));
        q.addBindValue(sessionId);
        QStringList out;
        if (!q.exec())
            return {QStringLiteral("error")};
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 11; ++i)
                cells << q.value(i).toString();
            QCryptographicHash data(QCryptographicHash::Sha1);
            for (int i = 11; i < 15; ++i)
                data.addData(q.value(i).toByteArray());
            cells << QString::fromLatin1(data.result().toHex());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

private:
    LoaderImportFixture m_import;
};

} // namespace

class TestResmedFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString dayPath(const QString &name) const { return m_dir.filePath(QStringLiteral("20240301/") + name); }

    QString writeEdf(const QString &name, const edfwriter::File &f, bool gzip = false) const
    {
        const QString path = dayPath(name);
        QDir().mkpath(QFileInfo(path).path());
        if (!edfwriter::write(path, f, gzip))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        StoredProfile::prepareProcess();
        registerResmedChannels();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void lookupEDFType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::newRow("BRP") << "20240301_221530_BRP.edf" << int(EDF_BRP);
        QTest::newRow("PLD in a path") << "/card/DATALOG/20240301/20240301_221530_PLD.edf" << int(EDF_PLD);
        QTest::newRow("sa2 lower case") << "20240301_221530_sa2.edf" << int(EDF_SAD);
        QTest::newRow("SAD") << "20240301_221530_SAD.edf" << int(EDF_SAD);
        QTest::newRow("EVE gzip") << "20240301_221530_EVE.edf.gz" << int(EDF_EVE);
        QTest::newRow("CSL") << "20240301_221530_CSL.edf" << int(EDF_CSL);
        QTest::newRow("AEV") << "20240301_221530_AEV.edf" << int(EDF_AEV);
        QTest::newRow("STR has no suffix") << "STR.edf" << int(EDF_UNKNOWN);
        QTest::newRow("other suffix") << "20240301_221530_XYZ.edf" << int(EDF_UNKNOWN);
        QTest::newRow("crc file of a BRP") << "20240301_221530_BRP.crc" << int(EDF_BRP);
    }

    void lookupEDFType()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QCOMPARE(int(::lookupEDFType(name)), type);
    }

    void getEDFDuration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("cut");       // bytes kept, -1 all
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<QDateTime>("start");   // invalid: no span
        QTest::addColumn<qint64>("span");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("warning");

        const QString brp = QStringLiteral("20240301_221530_BRP.edf");
        const QDateTime named = nameTime();
        QTest::newRow("header agrees with name") << brp << QByteArray("01.03.24") << QByteArray("22.15.30") << 10
                                                 << -1 << false << named << qint64(600) << int(EDF_BRP) << QString();
        QTest::newRow("header 2 h from name is kept")
            << brp << QByteArray("01.03.24") << QByteArray("20.15.30") << 10 << -1 << false << named.addSecs(-7200)
            << qint64(600) << int(EDF_BRP) << QString();
        QTest::newRow("header 6 h 1 s from name gives the name time")
            << brp << QByteArray("01.03.24") << QByteArray("16.15.29") << 10 << -1 << false << named << qint64(600)
            << int(EDF_BRP) << QStringLiteral("ResMed: EDF header time disagrees with filename for");
        QTest::newRow("year 1910 reads as 2010")
            << QStringLiteral("odd_PLD.edf") << QByteArray("01.03.10") << QByteArray("22.15.30") << 10 << -1 << false
            << QDateTime(QDate(2010, 3, 1), QTime(22, 15, 30), EDFInfo::timeZone) << qint64(600) << int(EDF_PLD)
            << QString();
        QTest::newRow("future header gives the name time")
            << brp << QByteArray("01.03.99") << QByteArray("22.15.30") << 10 << -1 << false << named << qint64(600)
            << int(EDF_BRP) << QStringLiteral("ResMed: corrupt EDF header time in");
        QTest::newRow("header only, records -1") << brp << QByteArray("01.03.24") << QByteArray("22.15.30") << -1
                                                 << -1 << false << named << qint64(0) << int(EDF_BRP) << QString();
        QTest::newRow("gzip") << QStringLiteral("20240301_221530_SAD.edf.gz") << QByteArray("01.03.24")
                              << QByteArray("22.15.30") << 10 << -1 << true << named << qint64(600) << int(EDF_SAD)
                              << QString();
        QTest::newRow("truncated before the record count")
            << brp << QByteArray("01.03.24") << QByteArray("22.15.30") << 10 << 200 << false << QDateTime()
            << qint64(0) << int(EDF_UNKNOWN) << QStringLiteral("ResMed: no usable recording span in");
        QTest::newRow("empty file") << brp << QByteArray("01.03.24") << QByteArray("22.15.30") << 10 << 0 << false
                                    << QDateTime() << qint64(0) << int(EDF_UNKNOWN)
                                    << QStringLiteral("ResMed: no usable recording span in");
        QTest::newRow("implausible header and unparseable name")
            << QStringLiteral("odd_BRP.edf") << QByteArray("01.03.04") << QByteArray("22.15.30") << 10 << -1 << false
            << QDateTime() << qint64(0) << int(EDF_UNKNOWN) << QString();
        QTest::newRow("EVE is not read") << QStringLiteral("20240301_221530_EVE.edf") << QByteArray("01.03.24")
                                         << QByteArray("22.15.30") << 10 << -1 << false << QDateTime() << qint64(0)
                                         << int(EDF_EVE) << QString();
    }

    void getEDFDuration()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, time);
        QFETCH(int, records);
        QFETCH(int, cut);
        QFETCH(bool, gzip);
        QFETCH(QDateTime, start);
        QFETCH(qint64, span);
        QFETCH(int, type);
        QFETCH(QString, warning);

        edfwriter::File f = signalFile(records, "60", {edfwriter::dataSignal("Flow.40ms", 2, QVector<qint16>(20, 1))});
        f.startDate = date;
        f.startTime = time;
        if (records < 0)
            f.signalList[0].samples.clear();
        const QString path = dayPath(name);
        if (cut >= 0)
            QVERIFY(testfiles::writeFile(path, edfwriter::build(f).left(cut)));
        else
            writeEdf(name, f, gzip);

        LogCapture log;
        const EDFDuration d = ::getEDFDuration(path);
        QCOMPARE(d.path, path);
        QVERIFY(d.filename.isEmpty());
        QCOMPARE(int(d.type), type);
        if (start.isValid()) {
            QCOMPARE(qint64(d.start), start.toSecsSinceEpoch());
            QCOMPARE(qint64(d.end) - qint64(d.start), span);
        } else {
            QCOMPARE(d.start, 0u);
            QCOMPARE(d.end, 0u);
        }
        if (warning.isEmpty())
            QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));
        else
            QCOMPARE(log.texts(QtWarningMsg).filter(warning).size(), 1);
    }

    void repairEDFStartDate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("records");
        QTest::addColumn<quint32>("sessionId");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<qint64>("newStart");
        QTest::addColumn<qint64>("newEnd");
        QTest::addColumn<QString>("warning");

        const QString named = QStringLiteral("20240301_221530_BRP.edf");
        const QString odd = QStringLiteral("odd_BRP.edf");
        const qint64 t = nameMs();
        const qint64 sixHours = 6 * 3600 * 1000LL;
        const qint64 year2004 = QDateTime(QDate(2004, 6, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const QString repaired = QStringLiteral("ResMed: repaired corrupt EDF startdate in 20240301/");
        QTest::newRow("6 h from the name is kept")
            << named << t - sixHours << qint64(10) << 0u << true << t - sixHours << t - sixHours << QString();
        QTest::newRow("further from the name is repaired")
            << named << t - sixHours - 1 << qint64(10) << 0u << true << t << t + 600000 << repaired + named;
        QTest::newRow("out of range is repaired") << named << qint64(0) << qint64(10) << 0u << true << t
                                                  << t + 600000 << repaired + named;
        QTest::newRow("no records end at the start")
            << named << qint64(0) << qint64(-1) << 0u << true << t << t << repaired + named;
        QTest::newRow("unparseable name takes the session id")
            << odd << year2004 << qint64(10) << quint32(t / 1000) << true << t << t + 600000 << repaired + odd;
        QTest::newRow("no fallback keeps an in-range start")
            << odd << t << qint64(10) << 0u << true << t << t << QString();
        QTest::newRow("no fallback skips an out-of-range start")
            << odd << year2004 << qint64(10) << 0u << false << year2004 << year2004
            << QStringLiteral("ResMed: corrupt EDF startdate in 20240301/odd_BRP.edf and no filename/session "
                              "fallback; skipping file.");
    }

    void repairEDFStartDate()
    {
        QFETCH(QString, name);
        QFETCH(qint64, start);
        QFETCH(qint64, records);
        QFETCH(quint32, sessionId);
        QFETCH(bool, usable);
        QFETCH(qint64, newStart);
        QFETCH(qint64, newEnd);
        QFETCH(QString, warning);

        ResMedEDFInfo edf;
        edf.startdate = start;
        edf.enddate = start;
        edf.edfHdr.numDataRecords = records;
        edf.recordDurationMs = 60000;
        Session sess(nullptr, sessionId);

        LogCapture log;
        QCOMPARE(::repairEDFStartDate(edf, &sess, dayPath(name)), usable);
        QCOMPARE(edf.startdate, newStart);
        QCOMPARE(edf.enddate, newEnd);
        const QStringList warnings = log.texts(QtWarningMsg);
        if (warning.isEmpty()) {
            QVERIFY(warnings.isEmpty());
        } else {
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().startsWith(warning), qPrintable(warnings.first()));
        }
    }

    // Waveforms of the known signals, in per-minute units for flow, spanning the file.
    void loadBRP()
    {
        QVector<qint16> ramp;
        for (int i = -100; i < 100; ++i)
            ramp << qint16(i);
        const QString path = writeEdf(QStringLiteral("20240301_221530_BRP.edf"),
                                      signalFile(4, "2",
                                                 {scaled("Flow.40ms", 50, ramp, "-10", "10", "-1000", "1000", "L/s"),
                                                  scaled("Press.40ms", 50, QVector<qint16>(200, 1000), "0", "40",
                                                         "0", "4000", "cmH2O"),
                                                  edfwriter::dataSignal("TrigCycEvt.40ms", 50, QVector<qint16>(200, 0)),
                                                  edfwriter::dataSignal("Crc16", 1, QVector<qint16>(4, 7)),
                                                  edfwriter::dataSignal("Mystery", 1, QVector<qint16>(4, 7))}));
        ResmedLoader loader;
        Session sess(nullptr, 1);
        LogCapture log;
        QVERIFY(loader.LoadBRP(&sess, path));

        const qint64 t = nameMs();
        QCOMPARE(sess.realFirst(), t);
        QCOMPARE(sess.realLast(), t + 8000);
        const QList<EventList *> flow = sess.eventlist().value(ch::FlowRate);
        QCOMPARE(flow.size(), 1);
        QCOMPARE(flow[0]->type(), EventListType::Waveform);
        QCOMPARE(flow[0]->count(), 200u);
        QCOMPARE(flow[0]->rate(), 40.0F);
        QCOMPARE(flow[0]->gain(), 0.6F);
        QCOMPARE(flow[0]->dimension(), QStringLiteral("L/M"));
        QCOMPARE(flow[0]->first(), t);
        QCOMPARE(flow[0]->last(), t + 8000);
        QCOMPARE(sess.s_min.value(ch::FlowRate), -60.0F);
        QCOMPARE(sess.s_max.value(ch::FlowRate), 59.4F);
        QCOMPARE(sess.s_physMin.value(ch::FlowRate), -600.0F);
        QCOMPARE(sess.s_physMax.value(ch::FlowRate), 600.0F);
        QCOMPARE(sess.eventlist().value(ch::MaskPressureHi).size(), 1);
        QCOMPARE(sess.eventlist().value(ch::MaskPressureHi)[0]->dimension(), QStringLiteral("cmH2O"));
        QCOMPARE(sess.s_max.value(ch::MaskPressureHi), 10.0F);
        QCOMPARE(sess.eventlist().value(ch::RespEvent).size(), 1);
        QCOMPARE(sess.eventlist().size(), 3);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Unobserved ResMed BRP Signal Mystery")), 1);
        QVERIFY(log.problems().isEmpty());
        QVERIFY(loader.timeInLoadBRP > 0);
        QVERIFY(loader.timeInEDFOpen > 0);
        QVERIFY(loader.timeInEDFInfo > 0);
        QVERIFY(loader.timeInAddWaveform > 0);
    }

    // Low-rate signals become value changes; scaled units, the first Ti only, quiet and noted labels.
    void loadPLD()
    {
        const auto sig = [](const QByteArray &label, qint16 value) {
            return scaled(label, 30, QVector<qint16>(60, value), "0", "100", "0", "1000");
        };
        const QString path = writeEdf(
            QStringLiteral("20240301_221530_PLD.edf"),
            signalFile(2, "60",
                       {scaled("Press.2s", 30, QVector<qint16>(60, 500), "0", "655.34", "0", "32767", "cmH2O"),
                        scaled("Leak.2s", 30, QVector<qint16>(60, 5), "0", "2", "0", "100", "L/s"),
                        scaled("TidVol.2s", 30, QVector<qint16>(60, 500), "0", "4", "0", "4000", "L"),
                        sig("B5ITime.2s", 12), sig("B5ITime.2s", 15), sig("Va", 1), sig("", 1), sig("", 1),
                        sig("", 1), sig("Crc16", 1), sig("Weird.2s", 1)}));
        ResmedLoader loader;
        Session sess(nullptr, 1);
        LogCapture log;
        QVERIFY(loader.LoadPLD(&sess, path));

        const qint64 t = nameMs();
        QCOMPARE(sess.realFirst(), t);
        QCOMPARE(sess.realLast(), t + 120000);
        QCOMPARE(channelText(sess, ch::Pressure, t), QStringLiteral("10000:500 120000:500"));
        QCOMPARE(channelText(sess, ch::Leak, t), QStringLiteral("0:5 120000:5"));
        QCOMPARE(sess.eventlist().value(ch::Leak)[0]->gain(), 1.2F);
        QCOMPARE(sess.s_max.value(ch::Leak), 6.0F);
        QCOMPARE(sess.s_physMax.value(ch::Leak), 120.0F);
        QCOMPARE(sess.s_physMin.value(ch::Leak), 0.0F);
        QCOMPARE(channelText(sess, ch::TidalVolume, t), QStringLiteral("20000:500 120000:500"));
        QCOMPARE(sess.s_max.value(ch::TidalVolume), 500.0F);
        QCOMPARE(channelText(sess, ch::Ti, t), QStringLiteral("20000:12 120000:12"));
        QCOMPARE(sess.eventlist().size(), 4);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Unobserved Empty Signal ")), 1);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Unobserved ResMed PLD Signal Weird.2s")), 1);
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));
        QVERIFY(loader.timeInLoadPLD > 0);
        QVERIFY(loader.timeInTimeDelta > 0);
    }

    // Oximetry: an unconnected signal is skipped, readings below 60 % split the SpO2 lists.
    void loadSAD()
    {
        const auto ox = [](const QByteArray &label, const QVector<qint16> &samples) {
            return scaled(label, 30, samples, "-1", "250", "-1", "250", "%");
        };
        QVector<qint16> spo2 = QVector<qint16>(20, 95) + QVector<qint16>(10, 55) + QVector<qint16>(30, 96);
        const QString path = writeEdf(QStringLiteral("20240301_221530_SA2.edf"),
                                      signalFile(2, "30",
                                                 {ox("Pulse.1s", QVector<qint16>(60, -1)),
                                                  ox("Pulse.1s", QVector<qint16>(60, 62)), ox("SpO2.1s", spo2),
                                                  ox("Crc16", QVector<qint16>(60, 3)), ox("Other.1s", {})}));
        ResmedLoader loader;
        Session sess(nullptr, 1);
        LogCapture log;
        QVERIFY(loader.LoadSAD(&sess, path));

        const qint64 t = nameMs();
        QCOMPARE(channelText(sess, ch::Pulse, t), QStringLiteral("0:62 60000:62"));
        QCOMPARE(sess.s_physMax.value(ch::Pulse), 180.0F);
        QCOMPARE(sess.s_physMin.value(ch::Pulse), 18.0F);
        QCOMPARE(channelText(sess, ch::SPO2, t), QStringLiteral("0:95 20000:95 | 30000:96 60000:96"));
        QCOMPARE(sess.s_min.value(ch::SPO2), 95.0F);
        QCOMPARE(sess.s_physMax.value(ch::SPO2), 100.0F);
        QCOMPARE(sess.s_physMin.value(ch::SPO2), 60.0F);
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));
        QVERIFY(loader.timeInLoadSAD > 0);
    }

    // Readings above 100 % split the SpO2 lists too, and the file is told about once.
    void loadSADAboveHundred()
    {
        QVector<qint16> spo2 = QVector<qint16>(20, 95) + QVector<qint16>(5, 127) + QVector<qint16>(5, 126)
                               + QVector<qint16>(30, 96);
        const QString path = writeEdf(QStringLiteral("20240301_221530_SA2.edf"),
                                      signalFile(2, "30", {scaled("SpO2.1s", 30, spo2, "-1", "250", "-1", "250", "%")}));
        ResmedLoader loader;
        Session sess(nullptr, 1);
        LogCapture log;
        QVERIFY(loader.LoadSAD(&sess, path));
        QCOMPARE(channelText(sess, ch::SPO2, nameMs()), QStringLiteral("0:95 20000:95 | 30000:96 60000:96"));
        QCOMPARE(sess.s_max.value(ch::SPO2), 96.0F);
        QCOMPARE(log.problems(), QStringList{QStringLiteral("ResmedLoader::LoadSAD: %1 holds 10 SpO2 value(s) above "
                                                            "100 % (up to 127 %), stored as gaps")
                                                 .arg(path)});
    }

    // Respiratory events inside the session with their durations; texts matched to channels.
    void loadEVE()
    {
        const QString path = writeEdf(QStringLiteral("20240301_221530_EVE.edf"),
                                      annotationFile({{"+100", "12", "Obstructive Apnea"},
                                                      {"+200", "15.7", "Hypopnea"},
                                                      {"+300", "20", "Central Apnea"},
                                                      {"+3600", "10", "Apnea"},
                                                      {"+3600.001", "10", "Apnea"},
                                                      {"+4000", "10", "Arousal"},
                                                      {"+50", "", "Recording starts"},
                                                      {"+60", "5", "SpO2 Desaturation"},
                                                      {"+70", "5", "Leg Kick"}}));
        ResmedLoader loader;
        Session sess(nullptr, 1);
        const qint64 t = nameMs();
        sess.set_first(t);
        sess.set_last(t + 3600000);
        LogCapture log;
        QVERIFY(loader.LoadEVE(&sess, path));

        QCOMPARE(channelText(sess, ch::Obstructive, t), QStringLiteral("100000:12"));
        QCOMPARE(channelText(sess, ch::Hypopnea, t), QStringLiteral("200000:15"));
        QCOMPARE(channelText(sess, ch::ClearAirway, t), QStringLiteral("300000:20"));
        QCOMPARE(channelText(sess, ch::Apnea, t), QStringLiteral("3600000:10"));
        // Made when met, though its event lies after the session.
        QCOMPARE(sess.eventlist().value(ch::RERA).size(), 1);
        QCOMPARE(sess.eventlist().value(ch::RERA)[0]->count(), 0u);
        QCOMPARE(sess.eventlist().size(), 5);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Unobserved ResMed annotation field: Leg Kick")), 1);
        QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("Unobserved")).size(), 1);
        QVERIFY(loader.timeInLoadEVE > 0);
    }

    // Cheyne-Stokes periods paired from start and end marks.
    void loadCSL()
    {
        const QString path = writeEdf(QStringLiteral("20240301_221530_CSL.edf"),
                                      annotationFile({{"+100", "", "CSR Start"},
                                                      {"+160", "", "CSR End"},
                                                      {"+200", "", "CSR End"},
                                                      {"+300", "", "CSR Start"},
                                                      {"+400", "", "CSR Start"},
                                                      {"+460", "", "CSR End"},
                                                      {"+3700", "", "CSR Start"},
                                                      {"+3800", "", "CSR End"},
                                                      {"+500", "", "csr start"},
                                                      {"+3900", "", "CSR Start"}}));
        ResmedLoader loader;
        Session sess(nullptr, 1);
        const qint64 t = nameMs();
        sess.set_first(t);
        sess.set_last(t + 3600000);
        LogCapture log;
        QVERIFY(loader.LoadCSL(&sess, path));

        QCOMPARE(channelText(sess, ch::CSR, t), QStringLiteral("160000:60 460000:60"));
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Split csr event flag in ") + path), 1);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Unobserved ResMed CSL annotation field: csr start")), 1);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Unfinished csr event in ") + path), 1);
        QVERIFY(loader.timeInLoadCSL > 0);
    }

    // A file the loaders cannot use adds nothing and says which file it was.
    void badFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("warning");

        for (const QString kind : {"BRP", "PLD", "SAD", "EVE", "CSL"}) {
            const QString name = QStringLiteral("20240301_221530_%1.edf").arg(kind);
            QTest::addRow("%s missing", qPrintable(kind))
                << kind << name << "missing" << QStringLiteral("Load%1 failed to open 20240301/%2").arg(kind, name);
            QTest::addRow("%s garbage", qPrintable(kind))
                << kind << name << "garbage" << QStringLiteral("Load%1 failed to parse 20240301/%2").arg(kind, name);
        }
        for (const QString kind : {"BRP", "PLD", "SAD"}) {
            QTest::addRow("%s short data", qPrintable(kind))
                << kind << QStringLiteral("20240301_221530_%1.edf").arg(kind) << "short"
                << QStringLiteral("Load%1 failed to parse").arg(kind);
            QTest::addRow("%s corrupt start without fallback", qPrintable(kind))
                << kind << QStringLiteral("odd_%1.edf").arg(kind) << "startdate"
                << QStringLiteral("ResMed: corrupt EDF startdate in 20240301/odd_%1.edf").arg(kind);
            QTest::addRow("%s absurd record duration", qPrintable(kind))
                << kind << QStringLiteral("20240301_221530_%1.edf").arg(kind) << "duration"
                << QStringLiteral("has an impossible record duration");
        }
    }

    void badFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, damage);
        QFETCH(QString, warning);

        const QString path = dayPath(name);
        QFile::remove(path);
        edfwriter::File f = signalFile(4, "2", {scaled("Press.2s", 1, QVector<qint16>(4, 500), "0", "30", "0", "3000")});
        if (damage == QLatin1String("garbage")) {
            QVERIFY(testfiles::writeFile(path, QByteArray(300, 'x')));
        } else if (damage == QLatin1String("short")) {
            QVERIFY(testfiles::writeFile(path, edfwriter::build(f).chopped(3)));
        } else if (damage == QLatin1String("startdate")) {
            f.startDate = "01.03.04";
            writeEdf(name, f);
        } else if (damage == QLatin1String("duration")) {
            f.recordDuration = "1e300";
            writeEdf(name, f);
        }

        ResmedLoader loader;
        Session sess(nullptr, 0);
        using Load = bool (ResmedLoader::*)(Session *, const QString &);
        const QHash<QString, Load> loaders{{"BRP", &ResmedLoader::LoadBRP}, {"PLD", &ResmedLoader::LoadPLD},
                                           {"SAD", &ResmedLoader::LoadSAD}, {"EVE", &ResmedLoader::LoadEVE},
                                           {"CSL", &ResmedLoader::LoadCSL}};
        LogCapture log;
        QVERIFY(!(loader.*loaders.value(kind))(&sess, path));
        QVERIFY(sess.eventlist().isEmpty());
        QCOMPARE(sess.realFirst(), qint64(0));
        QCOMPARE(sess.realLast(), qint64(0));
        QVERIFY2(!log.texts(QtWarningMsg).filter(warning).isEmpty(), qPrintable(log.problems().join('\n')));
    }

    // A recording the machine began and never filled holds its header alone and promises no
    // records; a header that promises records the file lacks, or bytes after a header that
    // promises none, are something else.
    void headerOnly_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<int>("extraBytes");   // after the header; -1: the header cut by one
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<bool>("headerOnly");
        QTest::newRow("records -1") << QByteArray("-1") << 0 << false << true;
        QTest::newRow("records 0") << QByteArray("0") << 0 << false << true;
        QTest::newRow("records -1, packed") << QByteArray("-1") << 0 << true << true;
        QTest::newRow("records promised, none there") << QByteArray("4") << 0 << false << false;
        QTest::newRow("records promised, none there, packed") << QByteArray("4") << 0 << true << false;
        QTest::newRow("records -1, data after the header") << QByteArray("-1") << 256 << false << false;
        QTest::newRow("records -1, a byte after the header, packed") << QByteArray("-1") << 1 << true << false;
        QTest::newRow("records -1, header cut") << QByteArray("-1") << -1 << false << false;
    }

    void headerOnly()
    {
        QFETCH(QByteArray, records);
        QFETCH(int, extraBytes);
        QFETCH(bool, gzip);
        QFETCH(bool, headerOnly);
        edfwriter::File f = signalFile(0, "60", {scaled("Flow.40ms", 1500, {}, "-2", "3", "-1000", "1500"),
                                                 scaled("Press.40ms", 1500, {}, "0", "40", "0", "2000"),
                                                 scaled("Crc16", 1, {}, "-32768", "32767", "-32768", "32767")});
        f.recordCount = records;
        QByteArray bytes = edfwriter::build(f);
        QCOMPARE(bytes.size(), 256 * 4);
        if (extraBytes >= 0)
            bytes.append(QByteArray(extraBytes, '\x01'));
        else
            bytes.chop(1);
        const QString path = dayPath(QStringLiteral("20240301_221530_BRP.edf") + (gzip ? ".gz" : ""));
        QVERIFY(testfiles::writeFile(path, gzip ? gCompress(bytes) : bytes));
        QCOMPARE(headerOnlyEdf(QFileInfo(path)), headerOnly);
        QFile::remove(path);
    }

    // An event file whose header start is far from its name time is moved to the name time like a
    // signal file, so its events land in the night's session rather than being dropped.
    void eventFileStartRepaired_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("EVE a year early") << QByteArray("EVE");
        QTest::newRow("CSL a year early") << QByteArray("CSL");
    }
    void eventFileStartRepaired()
    {
        QFETCH(QByteArray, kind);
        QTemporaryDir root;
        resmedcard::Card card;
        auto &night = card.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30), EDFInfo::timeZone), 120);
        night.events = {{"Obstructive Apnea", 600, 12}, {"Hypopnea", 900, 18}, {"Central Apnea", 1200, 11},
                        {"Obstructive Apnea", 1800, 15}, {"Hypopnea", 2400, 22}, {"Obstructive Apnea", 7000, 10}};
        night.csr = {{4000, 4100}};
        QVERIFY(resmedcard::write(root.path(), card));
        const QString file = resmedcard::datalogPath(root.path(), card, night, kind);
        QByteArray bytes = testfiles::readFile(file);
        edfwriter::patch(bytes, 168, 8, "01.03.24");
        QVERIFY(testfiles::writeFile(file, bytes));

        CardImport stored;
        LogCapture log;
        QVERIFY(stored.run(root.path()));

        const qint64 id = night.start.toSecsSinceEpoch();
        QCOMPARE(stored.events(id, ch::Obstructive), 3);
        QCOMPARE(stored.events(id, ch::Hypopnea), 2);
        QCOMPARE(stored.events(id, ch::ClearAirway), 1);
        QCOMPARE(stored.events(id, ch::CSR), 1);
        // The file read may be the backup copy: the line names its folder and file.
        const auto iso = [](const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); };
        const QRegularExpression repaired(
            QStringLiteral("^ResMed: repaired corrupt EDF startdate in \\w+/%1 header: %2 -> filename: %3$")
                .arg(QRegularExpression::escape(QFileInfo(file).fileName()), iso(night.start.addYears(-1)),
                     iso(night.start)));
        QCOMPARE(log.texts(QtWarningMsg).filter(repaired).size(), 1);
    }

    // A PLD file with one signal that has no digital range stores every other signal of the file,
    // exactly as an intact night's file stores them; only that signal is missing, with a warning.
    void zeroRangeSignalImportsTheRest()
    {
        QTemporaryDir root;
        resmedcard::Card card;
        const auto intact = card.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30), EDFInfo::timeZone), 60);
        const auto damaged = card.addNight(QDateTime(QDate(2025, 3, 2), QTime(22, 30), EDFInfo::timeZone), 60);
        QVERIFY(resmedcard::write(root.path(), card));
        // Snore.2s, eighth of the file's ten signals: its digital range becomes 0 to 0.
        const QString pld = resmedcard::datalogPath(root.path(), card, damaged, "PLD");
        QByteArray bytes = testfiles::readFile(pld);
        QCOMPARE(bytes.mid(edfwriter::signalFieldOffset(10, 0, 7), 16).trimmed(), QByteArray("Snore.2s"));
        edfwriter::patch(bytes, edfwriter::signalFieldOffset(10, 6, 7), 8, "0");
        QVERIFY(testfiles::writeFile(pld, bytes));

        CardImport stored;
        LogCapture log;
        QVERIFY(stored.run(root.path()));

        const QStringList expected = stored.lists(intact.start.toSecsSinceEpoch());
        const QString snore = QString::number(ch::Snore) + QLatin1Char('|');
        QStringList withoutSnore;
        for (const QString &line : expected)
            if (!line.startsWith(snore))
                withoutSnore << line;
        QVERIFY(withoutSnore.size() < expected.size());
        QCOMPARE(stored.lists(damaged.start.toSecsSinceEpoch()), withoutSnore);
        // Flow and pressure waveforms and the PLD file's other signals.
        for (ChannelID code : {ch::FlowRate, ch::MaskPressureHi, ch::Pressure, ch::Leak, ch::MinuteVent,
                               ch::TidalVolume, ch::RespRate, ch::FLG, ch::MaskPressure})
            QVERIFY2(!withoutSnore.filter(QRegularExpression(QStringLiteral("^%1\\|").arg(code))).isEmpty(),
                     qPrintable(QString::number(code, 16)));
        const QStringList skipped = log.texts(QtWarningMsg).filter(QStringLiteral(
            "20250302_223000_PLD.edf has a zero digital range in signal \"Snore.2s\" - its samples are skipped"));
        QCOMPARE(skipped.size(), 1);
    }

    // The real card's files load: flow at 25 Hz, pressures and oximetry as changes, events inside.
    void realCard()
    {
        const QString day = testfiles::realDataDir() + "/resmed-airsense10-card/DATALOG/20251126/";
        if (!QFileInfo::exists(day))
            QSKIP("no real card data");
        ResmedLoader loader;
        Session sess(nullptr, 1);
        LogCapture log;
        QVERIFY(loader.LoadBRP(&sess, day + "20251127_004016_BRP.edf"));
        QVERIFY(loader.LoadPLD(&sess, day + "20251127_004016_PLD.edf"));
        QVERIFY(loader.LoadSAD(&sess, day + "20251127_004016_SAD.edf"));
        QVERIFY(loader.LoadEVE(&sess, day + "20251127_004009_EVE.edf"));
        QVERIFY(loader.LoadCSL(&sess, day + "20251127_004009_CSL.edf"));
        // The PLD and SAD files start a second after the BRP file.
        QCOMPARE(sess.realLast() - sess.realFirst(), qint64(441) * 60000 + 1000);
        const QList<EventList *> flow = sess.eventlist().value(ch::FlowRate);
        QCOMPARE(flow.size(), 1);
        QCOMPARE(flow[0]->rate(), 40.0F);
        QCOMPARE(flow[0]->count(), quint32(441 * 60 * 25));
        QVERIFY(!sess.eventlist().value(ch::Pressure).isEmpty() || !sess.eventlist().value(ch::EPAP).isEmpty());
        QVERIFY(!sess.eventlist().value(ch::Leak).isEmpty());
        for (ChannelID code : {ch::Obstructive, ch::Hypopnea, ch::Apnea})
            for (const EventList *el : sess.eventlist().value(code))
                for (quint32 i = 0; i < el->count(); ++i)
                    QVERIFY(el->time(i) >= sess.realFirst() && el->time(i) <= sess.realLast());
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedFiles)
#include "tst_resmedFiles.moc"
