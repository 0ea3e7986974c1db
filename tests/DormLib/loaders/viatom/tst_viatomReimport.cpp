// Viatom imports of a damaged copy of a night's file followed by the intact file.

#include "DormLib/loaders/viatom/viatomLoader.h"

#include "support/logCapture.h"
#include "support/reimportTest.h"
#include "support/sourceDamage.h"
#include "support/storedFigures.h"
#include "support/testMain.h"
#include "support/viatom/viatomFiles.h"

#include <QDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace viatomfiles;

namespace {

// Fixed in UTC: the files' names, written in one zone and read in another, stay the card's.
const QDateTime kFirst(QDate(2024, 3, 5), QTime(22, 15, 30), Qt::UTC);
const int kSamples = 900; // an hour at 4 s

// The night's files: O2Ring nights of format 5 (three unless told) and two POD 2 nights, in this
// order. The last O2Ring night holds lastNight's samples at 4 s (empty: the whole night).
struct Files
{
    QString root;
    QStringList paths;
    QList<QByteArray> data;

    explicit Files(const QString &folder, const QList<Sample> &lastNight = {}, int nights = 3) : root(folder)
    {
        for (int n = 0; n < nights; ++n) {
            const QDateTime start = kFirst.addDays(n);
            HeaderFile night;
            night.start = start;
            night.samples = n == nights - 1 && !lastNight.isEmpty() ? lastNight : viatomfiles::night(kSamples, n);
            night.duration = 4 * int(night.samples.size());
            night.summary = Summary{85, 12, 4, 120, 3000, 50};
            paths << root + QStringLiteral("/O2Ring 2345/") + timedName(start, QStringLiteral("O2Ring_"));
            data << night.data();
        }
        for (int n = 0; n < 2; ++n) {
            QList<Pod2Sample> samples(600);
            for (int i = 0; i < samples.size(); ++i)
                samples[i].spo2 = quint8(90 + (i + n) % 10);
            // Other nights: a day holds one oximeter's sessions.
            paths << root + QStringLiteral("/POD/28/host/") + pod2Name(kFirst.addDays(qMax(10, nights + 1) + n));
            data << pod2Data(samples);
        }
    }

    // Writes every file afresh (a new copy: new times of change).
    bool write() const
    {
        for (int i = 0; i < paths.size(); ++i) {
            if (!ReimportCase::rewrite(paths.at(i), data.at(i)))
                return false;
        }
        return true;
    }
};

bool hasWarningNaming(const LogCapture &log, const QString &path)
{
    return ReimportCase::warnsAbout(log, QStringLiteral("ViatomLoader"), path);
}

} // namespace

class TestViatomReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<ViatomLoader>(); }
    QString loaderClass() const override { return QStringLiteral("ViatomLoader"); }
    void prepare() override { ViatomLoader().registerChannels(); }
    bool writeIntact() const override { return Files(folder(), {}, m_nights).write(); }
    // The last O2Ring night read from the ring while it still recorded: its first half hour.
    QList<Sample> partNight() const { return viatomfiles::night(kSamples, m_nights - 1).mid(0, kSamples / 2); }
    bool writePart() const override { return Files(folder(), partNight(), m_nights).write(); }
    // A file of the last O2Ring night's name holding another recording from its start, longer
    // (the nearest two recordings come to one id, their start in seconds).
    bool writeOtherUnderHeldId() const override
    {
        return Files(folder(), viatomfiles::night(kSamples + 100, 7), m_nights).write();
    }
    // The last O2Ring night's file and beside it, as a second download (" (1)"), the same night as
    // the ring held it part way through; the shorter under the plain name when shortFirst.
    bool writeBothCopies(bool shortFirst) const override
    {
        const Files whole(folder(), {}, m_nights);
        const Files part(folder(), partNight(), m_nights);
        const QString plain = whole.paths.at(m_nights - 1);
        m_copy = plain + QStringLiteral(" (1)");
        return whole.write() && ReimportCase::rewrite(shortFirst ? plain : m_copy, part.data.at(m_nights - 1))
            && ReimportCase::rewrite(shortFirst ? m_copy : plain, whole.data.at(m_nights - 1));
    }
    int importData() const override
    {
        QStringList paths = Files(folder(), {}, m_nights).paths;
        if (!m_copy.isEmpty() && QFileInfo::exists(m_copy))
            paths << m_copy;
        return f().importFiles(paths);
    }
    // The second download of writeBothCopies.
    mutable QString m_copy;
    int m_nights = 3;
    int intactResult() const override { return m_nights + 2; }
    int cleanSessions() const override { return m_nights + 2; }

private slots:
    // The damaged copy is imported with the other files, then the intact files as a new copy:
    // every table then holds what a clean import holds, and the intact files once more change
    // nothing. A damage the reader can tell (a size, a header or a record the device does not
    // write) is named in a warning and noted for the run's summary; what could be read of the
    // file is kept until the intact file replaces it. Plausible values in a record cannot be told.
    void damagedFileThenIntact_data()
    {
        QTest::addColumn<int>("file");
        ReimportCase::addDamageColumns();
        const qint64 o2Size = 40 + 5 * kSamples;
        QTest::newRow("O2Ring cut inside a record") << 1 << "cut" << QString() << o2Size - 1002 << QByteArray() << 5
                                                    << 5 << "it holds 3538 bytes where its header gives 4540";
        QTest::newRow("O2Ring cut after a record") << 1 << "cut" << QString() << o2Size - 1000 << QByteArray() << 5 << 5
                                                   << "it holds 3540 bytes where its header gives 4540";
        QTest::newRow("O2Ring header bytes: the duration")
            << 1 << "bytes" << QString() << qint64(13) << QByteArray("\x20\x1c", 2) << 5 << 5
            << "its header does not fit its records (ParseHeader:691: m_resolution = 8000 != 2000 or 4000)";
        QTest::newRow("O2Ring header bytes: the size")
            << 2 << "bytes" << QString() << qint64(9) << QByteArray("\x01\x00\x00", 3) << 5 << 5
            << "it holds 4540 bytes where its header gives 1";
        QTest::newRow("O2Ring a record's bytes")
            << 0 << "bytes" << QString() << qint64(40 + 5 * 400) << QByteArray("\x50\x78", 2) << 5 << 5 << "";
        QTest::newRow("O2Ring a record's flag")
            << 0 << "bytes" << QString() << qint64(40 + 5 * 400 + 2) << QByteArray("\x5b", 1) << 5 << 5
            << "its record 401 is not what the device writes (ReadData:721: rec.oximetry_invalid = 91 != 0 or 0xFF)";
        QTest::newRow("O2Ring a record's vibration")
            << 2 << "bytes" << QString() << qint64(40 + 5 * 899 + 4) << QByteArray("\x01", 1) << 5 << 5
            << "its record 900 is not what the device writes (ReadData:727: rec.vibration = 1 != flags in bits 4-7 "
               "only)";
        QTest::newRow("O2Ring an invalid record's pulse")
            << 1 << "bytes" << QString() << qint64(40) << QByteArray("\xff\x40\xff", 3) << 5 << 5
            << "its record 1 is not what the device writes (ReadData:733: rec.hr = 64 != 255)";
        QTest::newRow("O2Ring emptied") << 1 << "emptied" << QString() << qint64(0) << QByteArray() << 5 << 4
                                        << "it is empty";
        QTest::newRow("O2Ring a folder") << 1 << "folder" << QString() << qint64(0) << QByteArray() << 5 << 4
                                         << "it is a folder, not a file";
        QTest::newRow("O2Ring a link") << 2 << "link" << QString() << qint64(0) << QByteArray() << 5 << 4
                                       << "it is a link, and links are not followed";
        QTest::newRow("POD 2 cut inside a record")
            << 3 << "cut" << QString() << qint64(6 * 400 + 4) << QByteArray() << 5 << 5 << "it ends inside a record";
        QTest::newRow("POD 2 a record's bytes")
            << 4 << "bytes" << QString() << qint64(6 * 100) << QByteArray("\x55\x70", 2) << 5 << 5 << "";
    }

    void damagedFileThenIntact()
    {
        QFETCH(int, file);
        damagedThenIntact(Files(folder()).paths.at(file));
    }

    // The last O2Ring night whole and cut short (read from the ring while it still recorded), one
    // under its plain name, the other as a second download (" (1)"): the copy added by a later run,
    // or both in one run of more files than the store takes at once, the plain file the last of a
    // batch and its copy in the next. Every run, the first zone's and the second's, leaves what a
    // clean import of the whole night leaves and says nothing.
    void copyUnderAnotherName_data()
    {
        QTest::addColumn<QByteArray>("firstZone");
        QTest::addColumn<QByteArray>("secondZone");
        QTest::addColumn<bool>("oneRun");
        QTest::addColumn<bool>("shortFirst");
        const QList<QPair<QByteArray, QByteArray>> zones{{QByteArray(), QByteArray()},
                                                         {"Europe/Berlin", "Australia/Sydney"},
                                                         {"Australia/Sydney", "Europe/Berlin"}};
        for (const auto &[first, second] : zones) {
            const QString where = first.isEmpty() ? QStringLiteral("one zone")
                                                  : QStringLiteral("%1 then %2").arg(QString::fromLatin1(first),
                                                                                     QString::fromLatin1(second));
            for (const bool oneRun : {false, true}) {
                for (const bool shortFirst : {true, false}) {
                    const QString name = QStringLiteral("%1, %2, the %3 named first")
                                             .arg(where,
                                                  oneRun ? QStringLiteral("one run past a batch")
                                                         : QStringLiteral("the copy in a later run"),
                                                  shortFirst ? QStringLiteral("shorter") : QStringLiteral("whole"));
                    QTest::newRow(qPrintable(name)) << first << second << oneRun << shortFirst;
                }
            }
        }
    }

    void copyUnderAnotherName()
    {
        QFETCH(QByteArray, firstZone);
        QFETCH(bool, oneRun);
        QFETCH(bool, shortFirst);
        const auto reset = qScopeGuard([this] {
            m_nights = 3;
            m_copy.clear();
        });
        // The plain file queued last of the first batch, its copy in the next.
        m_nights = oneRun ? MachineLoader::kStoreBatch : 3;
        std::optional<TestZone> in;
        if (!firstZone.isEmpty())
            in.emplace(firstZone);
        QVERIFY(written([this] { return writeIntact(); }));
        QCOMPARE(importData(), intactResult());
        m_case.keepAsClean();
        m_cleanRecordings = storedfigures::recordings();
        QVERIFY(m_case.restart());

        if (oneRun) {
            QVERIFY(written([&] { return writeBothCopies(shortFirst); }));
            leavesTheClean(QStringLiteral("the first zone's run"), false);
            if (QTest::currentTestFailed())
                return;
        } else {
            QVERIFY(written([&] { return shortFirst ? writePart() : writeIntact(); }));
            QCOMPARE(importData(), intactResult());
            QCOMPARE(m_case.differenceFromClean(false).isEmpty(), !shortFirst);
            QVERIFY(written([&] { return writeBothCopies(shortFirst); }));
        }
        toSecondZone(in);
        for (int run = 1; run <= 2; ++run) {
            leavesTheClean(QStringLiteral("run %1 with the copy").arg(run), false);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A damaged copy does not replace a recording stored from the whole file: the damage is
    // named and the stored recording stays.
    void damagedCopyAfterTheIntactFile()
    {
        const Files files(folder());
        QVERIFY(files.write());
        QCOMPARE(f().importFiles(files.paths), 5);
        QVERIFY(sourcedamage::apply(files.paths.at(1), "cut", 3000));
        LogCapture log;
        QCOMPARE(f().importFiles(files.paths), 5);
        QVERIFY(hasWarningNaming(log, files.paths.at(1)));
        QCOMPARE(f().skippedFiles().size(), 1);
        QCOMPARE(m_case.differenceFromClean(), QString());
    }
};

QUILM_TEST_GUILESS_MAIN(TestViatomReimport)
#include "tst_viatomReimport.moc"
