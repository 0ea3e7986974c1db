// Somnopose exports imported as the window's file import runs them: sessions between separator
// rows, their position lists, the header's columns and identity, and imports that add nothing.

#include "DormLib/loaders/somnopose/somnoposeLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/sleepstage/fileImport.h"
#include "support/sleepstage/fileLoaderHarness.h"
#include "support/somnopose/somnoposeExport.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const int kOrientation = 0x2990;
const int kInclination = 0x2991;
const int kMotion = 0x2992;

// Seconds since the Unix epoch of the start of 2001 (UTC), where Somnopose time stamps count from.
const qint64 k2001 = 978307200;

using Rows = QList<QStringList>;

} // namespace

class TestSomnoposeLoader : public QObject
{
    Q_OBJECT

    fileimport::Harness<SomnoposeLoader> m_h;

    QString write(const QStringList &header, const Rows &rows)
    {
        const QString path = m_h.dir->filePath(QStringLiteral("position.csv"));
        return somnoposeexport::write(path, header, rows) ? path : QString();
    }
    int import(const QString &path) { return m_h.import({path}); }
    Machine *machine() const
    {
        for (Machine *m : m_h.fixture->profile()->GetMachines(MT_POSITION))
            return m;
        return nullptr;
    }
    // Each session as "<id - 2001>: <first>-<last>" in seconds after the start of 2001.
    QStringList sessions() const
    {
        QStringList lines;
        Machine *m = machine();
        if (!m)
            return lines;
        QList<SessionID> ids = m->sessionList().keys();
        std::sort(ids.begin(), ids.end());
        for (SessionID id : ids) {
            Session *s = m->sessionList().value(id);
            lines.append(QStringLiteral("%1: %2-%3")
                             .arg(qint64(id) - k2001)
                             .arg(s->first() / 1000 - k2001)
                             .arg(s->last() / 1000 - k2001));
        }
        return lines;
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init() { QVERIFY(m_h.open()); }
    void cleanup() { m_h.close(); }

    void orientationSession()
    {
        QCOMPARE(import(write({"timestamp", "orientation"}, {{"10", "90"}, {"20", "-45.7"}})), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        QCOMPARE(sessions(), QStringList{"10: 10-20"});
        Machine *m = machine();
        QCOMPARE(m->loaderName(), QStringLiteral("Somnopose"));
        QCOMPARE(m->getInfo().model, QString());
        Session *s = m->SessionExists(SessionID(k2001 + 10));
        QCOMPARE(fileimport::runs(s, kOrientation, (k2001 + 10) * 1000), QStringList{"0:90 10:-45"});
        QCOMPARE(s->Min(kOrientation), -45.0F);
        QCOMPARE(s->Max(kOrientation), 90.0F);
    }

    // How rows become sessions: (header, rows, sessions as "<id>: <first>-<last>", orientation lists).
    void sessionsOfRows_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("expected");

        const QStringList tso{"Timestamp", "ORIENTATION", "inclination", "Movement"};
        QTest::newRow("columns in any case, a separator between sessions")
            << tso
            << Rows{{"10", "1", "2", "3"}, {"20", "4", "5", "6"}, {"-"}, {"100", "7", "8", "9"}, {"130", "1", "1", "1"}}
            << QStringList{"10: 10-20", "100: 100-130"};
        QTest::newRow("two separators in a row make no empty session")
            << tso << Rows{{"10", "1", "2", "3"}, {"11", "1", "2", "3"}, {"-", ""}, {"-"},
                           {"50", "1", "2", "3"}, {"51", "1", "2", "3"}}
            << QStringList{"10: 10-11", "50: 50-51"};
        QTest::newRow("separator not in the first column")
            << QStringList{"orientation", "timestamp"}
            << Rows{{"1", "10"}, {"1", "12"}, {"", "-"}, {"2", "30"}, {"2", "40"}}
            << QStringList{"10: 10-12", "30: 30-40"};
        QTest::newRow("row too short to reach the time stamp is no separator")
            << QStringList{"orientation", "timestamp"} << Rows{{"1", "10"}, {"-"}, {"2", "30"}}
            << QStringList{"10: 10-30"};
        QTest::newRow("short rows, bad stamps and rows without a value are ignored") << tso
                                                                                     << Rows{{"5", "", "x", ""},
                                                                                             {"10", "1", "2"},
                                                                                             {"x", "1", "2", "3"},
                                                                                             {"40", "1", "2", "3"},
                                                                                             {"45", "1", "", ""}}
                                                                                     << QStringList{"40: 40-45"};
        QTest::newRow("fractions of a second")
            << QStringList{"timestamp", "movement"} << Rows{{"10.75", "1"}, {"12.5", "0"}} << QStringList{"10: 10-12"};
        QTest::newRow("name with a blank is not a column")
            << QStringList{"timestamp", " orientation", "movement"} << Rows{{"10", "x", "1"}, {"20", "x", "1"}}
            << QStringList{"10: 10-20"};
        // Storing a session without a length would give it no end.
        QTest::newRow("a session of one time stamp is not kept")
            << tso << Rows{{"10", "1", "2", "3"}, {"-"}, {"50", "1", "2", "3"},
                           {"50", "4", "5", "6"}, {"-"}, {"90", "1", "1", "1"},
                           {"95", "1", "1", "1"}}
            << QStringList{"90: 90-95"};
    }
    void sessionsOfRows()
    {
        QFETCH(QStringList, header);
        QFETCH(Rows, rows);
        QFETCH(QStringList, expected);

        QCOMPARE(import(write(header, rows)), 1);
        QCOMPARE(m_h.loader->results, QList<int>{int(expected.size())});
        QCOMPARE(sessions(), expected);
        // A device met first in a file that gave no session is not kept.
        QCOMPARE(machine() != nullptr, !expected.isEmpty());
    }

    void listsPerColumn()
    {
        QCOMPARE(import(write({"model=SP-2=x", "serial=1234", "timestamp", "inclination", "movement"},
                              {{"", "", "10", "12.9", ""}, {"", "", "20", "", "1"}})),
                 1);
        Machine *m = machine();
        QVERIFY(m);
        QCOMPARE(m->getInfo().model, QStringLiteral("SP-2"));
        QCOMPARE(m->serial(), QStringLiteral("1234"));
        Session *s = m->SessionExists(SessionID(k2001 + 10));
        QVERIFY(s);
        const qint64 from = (k2001 + 10) * 1000;
        QCOMPARE(fileimport::runs(s, kInclination, from), QStringList{"0:12"});
        QCOMPARE(fileimport::runs(s, kMotion, from), QStringList{"10:1"});
        QCOMPARE(fileimport::runs(s, kOrientation, from), QStringList{});
    }

    void blankLineEndsTheData()
    {
        const QString path = m_h.dir->filePath(QStringLiteral("blank.csv"));
        QVERIFY(
            fileimport::writeText(path, "timestamp,orientation\r\n10,1\r\n15,1\r\n\r\n20,2\r\n-\r\n30,3\r\n40,3\r\n"));
        QCOMPARE(import(path), 1);
        QCOMPARE(sessions(), QStringList{"10: 10-15"});
    }

    // Files refused whole: a warning names the file and why.
    void refusedHeaders_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");

        const Rows one{{"10", "1"}};
        QTest::newRow("no timestamp") << QStringList{"orientation"} << one << "p.csv"
                                      << "has been ignored: its header names no timestamp column";
        QTest::newRow("no value column") << QStringList{"timestamp", "pulse"} << one << "p.csv"
                                         << "has been ignored: its header names none of inclination, orientation, "
                                            "movement";
        QTest::newRow("header only") << QStringList{"timestamp", "orientation"} << Rows{} << "p.csv"
                                     << "gave nothing: it holds no session";
        QTest::newRow("not a .csv name") << QStringList{"timestamp", "orientation"} << one << "p.txt" << QString();
    }
    void refusedHeaders()
    {
        QFETCH(QStringList, header);
        QFETCH(Rows, rows);
        QFETCH(QString, name);
        QFETCH(QString, message);

        const QString path = m_h.dir->filePath(name);
        QVERIFY(somnoposeexport::write(path, header, rows));
        LogCapture log;
        QCOMPARE(import(path), 0);
        QCOMPARE(m_h.loader->results, QList<int>{-1});
        QVERIFY(!machine());
        if (!message.isEmpty())
            QCOMPARE(log.count(QtWarningMsg, QStringLiteral("SomnoposeLoader::readSessions: %1 %2").arg(path, message)),
                     1);
    }

    void reimportAddsNothing()
    {
        const QString path = write({"timestamp", "orientation"},
                                   {{"10", "1"}, {"11", "1"}, {"-"}, {"100", "2"}, {"101", "2"}});
        QCOMPARE(import(path), 1);
        const auto before = m_h.fixture->snapshot();
        QCOMPARE(import(path), 1);
        QCOMPARE(m_h.loader->results, (QList<int>{2, 0}));
        QCOMPARE(m_h.fixture->snapshot(), before);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSomnoposeLoader)
#include "tst_somnoposeLoader.moc"
