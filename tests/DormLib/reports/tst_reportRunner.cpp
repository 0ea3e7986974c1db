#include <QtTest>

#include "DormLib/reports/qrfFileIO.h"
#include "DormLib/reports/reportRunner.h"
#include "DormLib/reports/reportTreeRepository.h"
#include "support/messageLog.h"
#include "support/peakMemory.h"
#include "support/testDatabase.h"
#include "support/testMain.h"


#include <atomic>
#include <ctime>
#include <memory>

namespace {

// The bytes this process has written so far (Linux), -1 when they cannot be read.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Milliseconds since the epoch of a UTC time (the tests run with TZ=UTC).
qlonglong ms(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}

const qlonglong kHour = 3600000;

} // namespace

class TestReportRunner : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_dir;
    bool m_ok = false;

    QString readFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString run(const QString &sql, const ReportParameters &parameters, bool &ok, QString &error, int &rows)
    {
        const QString path = m_dir.filePath(QStringLiteral("out.csv"));
        QFile::remove(path);
        ok = ReportRunner::exportCsv(sql, parameters, path, rows, error);
        return readFile(path);
    }

    static ReportParameters params(qint64 profile, const QDate &start, const QDate &end)
    {
        ReportParameters p;
        p.profileId = profile;
        p.startDate = start;
        p.endDate = end;
        return p;
    }

    // Two profiles; ann has a CPAP machine with three sessions (one disabled) and a position
    // sensor with one, bob a CPAP machine with one.
    bool buildFixture()
    {
        TestDatabase &db = *m_db;
        const QString session = QStringLiteral(
            "INSERT INTO sessions (id, session_id, machine_id, start_time, end_time, duration, enabled) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        const QString summary = QStringLiteral(
            "INSERT INTO session_summaries (session_id, profile_id, ahi, obstructive_count, hypopnea_count, "
            "pressure_avg, mask_on_hours, hours_used, spo2_avg) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QString daily = QStringLiteral(
            "INSERT INTO daily_summaries (profile_id, date, mask_on_hours, total_hours, ahi, obstructive_count, "
            "hypopnea_count, is_compliant, pressure_avg, pressure_95th, session_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        return db.exec(QStringLiteral("INSERT INTO profiles (id, username, data_folder) VALUES (1, 'ann', 'a'), (2, 'bob', 'b')"))
            && db.exec(QStringLiteral("INSERT INTO machines (id, profile_id, machine_id, loader_name, machine_type, model) VALUES "
                                      "(1, 1, 11, 'x', 1, 'AirSense'), (2, 1, 12, 'x', 5, 'Pos'), (3, 2, 13, 'x', 1, 'Other')"))
            // Therapy days: a session that starts after midnight belongs to the day before.
            && db.exec(session, {1, 101, 1, ms(2024, 3, 10, 23), ms(2024, 3, 11, 6), 7 * kHour, 1})
            && db.exec(session, {2, 102, 1, ms(2024, 3, 11, 1), ms(2024, 3, 11, 2), 1 * kHour, 1})
            && db.exec(session, {3, 103, 1, ms(2024, 3, 12, 22), ms(2024, 3, 12, 23), 1 * kHour, 0})
            && db.exec(session, {4, 104, 2, ms(2024, 3, 10, 23, 30), ms(2024, 3, 11, 1, 30), 2 * kHour, 1})
            && db.exec(session, {5, 105, 3, ms(2024, 3, 10, 22), ms(2024, 3, 10, 23), 1 * kHour, 1})
            && db.exec(summary, {1, 1, 1.0, 3, 4, 10.0, 7.0, 7.0, 0.0})
            && db.exec(summary, {2, 1, 1.0, 1, 0, 12.0, 1.0, 1.0, 95.25})
            && db.exec(summary, {3, 1, 9.0, 9, 0, 9.0, 1.0, 1.0, 0.0})
            && db.exec(summary, {4, 1, 0.0, 0, 0, 0.0, 2.0, 2.0, 0.0})
            && db.exec(daily, {1, "2024-03-09", 0.0, 0.0, 0.0, 0, 0, 0, QVariant(), QVariant(), 0})
            && db.exec(daily, {1, "2024-03-10", 8.0, 8.5, 1.0, 4, 4, 1, 10.5, 11.25, 2})
            && db.exec(daily, {1, "2024-03-11", 4.0, 4.0, 3.0, 12, 0, 1, 12.0, 13.0, 1})
            && db.exec(daily, {1, "2024-04-01", 5.0, 5.0, 0.0, 0, 0, 0, 9.0, 9.5, 1})
            && db.exec(daily, {2, "2024-03-10", 6.0, 6.0, 2.0, 12, 0, 1, 8.0, 8.0, 1})
            && db.exec(QStringLiteral("INSERT INTO channels (profile_id, channel_id, channel_code, type, fullname, label) "
                                      "VALUES (1, 4097, 'ClearAirway', 5, 'Clear Airway', 'CA'), "
                                      "(1, 4353, 'Pressure', 1, 'Pressure', 'P')"))
            && db.exec(QStringLiteral("INSERT INTO event_lists (session_id, profile_id, channel_id, event_type, first_time, "
                                      "last_time, count) VALUES (1, 1, 4097, 1, 0, 0, 1), (2, 1, 4097, 1, 0, 0, 1), "
                                      "(5, 2, 4353, 1, 0, 0, 1)"))
            && db.exec(QStringLiteral("INSERT INTO session_settings (session_id, profile_id, channel_id, value, data_type) "
                                      "VALUES (1, 1, 4608, 10.5, 'double'), (1, 1, 4097, 2, 'int')"))
            && db.exec(QStringLiteral("INSERT INTO respiratory_events (session_id, profile_id, channel_id, event_type, "
                                      "start_time, end_time, duration) VALUES (1, 1, 4097, 1, ?, ?, 12), (1, 1, 4097, 0, ?, ?, 5)"),
                       {ms(2024, 3, 10, 23, 40), ms(2024, 3, 10, 23, 41), ms(2024, 3, 10, 23, 50), ms(2024, 3, 10, 23, 51)})
            && db.exec(QStringLiteral("INSERT INTO session_channels (session_id, profile_id, channel_id, count, avg, max) "
                                      "VALUES (1, 1, 4353, 5, 1.234, 2), (1, 1, 39321, 1, 1, 1)"));
    }

    // The built-in report at path ("Folder/name").
    static QString builtInQuery(const QString &path)
    {
        QList<QrfEntry> entries;
        QString error;
        if (!QrfFileIO::readFile(QStringLiteral(":/docs/system_reports.qrf"), entries, error))
            return QString();
        for (const QrfEntry &entry : entries) {
            if (entry.path == path)
                return entry.query;
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        QVERIFY(buildFixture());
    }
    void cleanup()
    {
        m_db.reset();
    }

    void substituteMacros_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all three") << "p = #PROFILE_ID AND d >= #START_DATE AND d <= #END_DATE"
                                   << "p = 7 AND d >= '2024-03-01' AND d <= '2024-03-31'";
        QTest::newRow("twice, and not lower case") << "#START_DATE #START_DATE #start_date"
                                                   << "'2024-03-01' '2024-03-01' #start_date";
        QTest::newRow("followed by letters") << "#END_DATEx" << "'2024-03-31'x";
        QTest::newRow("no macro") << "SELECT 1" << "SELECT 1";
    }
    void substituteMacros()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(ReportRunner::substituteMacros(sql, params(7, QDate(2024, 3, 1), QDate(2024, 3, 31))), expected);
    }

    void macrosAreBound()
    {
        bool ok = false;
        QString error;
        int rows = 0;
        // A value that would break the SQL if pasted in is bound as it stands.
        const QString csv = run(QStringLiteral("SELECT typeof(#PROFILE_ID) AS t, #PROFILE_ID AS p, #START_DATE AS s, "
                                               "#END_DATE AS e, (SELECT username FROM profiles WHERE id = #PROFILE_ID) AS u"),
                                params(2, QDate(2024, 1, 2), QDate(2024, 1, 2)), ok, error, rows);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(csv, QStringLiteral("t,p,s,e,u\ninteger,2,2024-01-02,2024-01-02,bob\n"));
        QCOMPARE(rows, 1);
        // Only the end date used: the other parameters stay unbound.
        QCOMPARE(run(QStringLiteral("SELECT #END_DATE AS e -- #PROFILE_ID in a comment"),
                     params(2, QDate(2024, 1, 2), QDate(2024, 1, 3)), ok, error, rows),
                 QStringLiteral("e\n2024-01-03\n"));
    }

    void csvFields()
    {
        bool ok = false;
        QString error;
        int rows = 0;
        const QString csv = run(QStringLiteral("SELECT 'a,b' AS \"x,y\", 'say \"hi\"' AS q, 'two' || char(10) || 'lines' AS l, "
                                               "NULL AS n, '' AS e, 2.5 AS r, 0.1 + 0.2 AS s, 7 AS i, ' lead' AS b, "
                                               "'cr' || char(13) AS c"),
                                ReportParameters(), ok, error, rows);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(csv, QStringLiteral("x,y,q,l,n,e,r,s,i,b,c\n\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,,2.5,"
                                     "0.30000000000000004,7, lead,cr\r\n"));
        QCOMPARE(run(QStringLiteral("SELECT id FROM profiles WHERE id = #PROFILE_ID"), params(99, QDate(), QDate()), ok,
                     error, rows),
                 QStringLiteral("id\n"));
        QVERIFY(ok);
        QCOMPARE(rows, 0);
    }

    void refusedStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");
        const QString readOnly = QStringLiteral("Only statements that read the database can run as a report.");
        QTest::newRow("delete") << "DELETE FROM profiles" << readOnly;
        QTest::newRow("update") << "UPDATE profiles SET username = 'x'" << readOnly;
        QTest::newRow("insert") << "INSERT INTO profiles (username, data_folder) VALUES ('x', 'y')" << readOnly;
        QTest::newRow("drop") << "DROP TABLE daily_summaries" << readOnly;
        QTest::newRow("create") << "CREATE TABLE t (a)" << readOnly;
        QTest::newRow("pragma") << "PRAGMA journal_mode = DELETE" << readOnly;
        QTest::newRow("attach") << QString("ATTACH DATABASE 'other.db' AS o") << readOnly;
        QTest::newRow("transaction") << "BEGIN" << readOnly;
        QTest::newRow("write in a CTE") << "WITH x AS (SELECT 1) DELETE FROM profiles" << readOnly;
        QTest::newRow("second statement") << "SELECT 1; DELETE FROM profiles" << QStringLiteral("A report runs one statement only.");
        QTest::newRow("second select") << "SELECT 1; SELECT 2" << QStringLiteral("A report runs one statement only.");
        QTest::newRow("syntax") << "SELEC 1" << QStringLiteral("near \"SELEC\": syntax error");
        QTest::newRow("missing table") << "SELECT * FROM nowhere" << QStringLiteral("no such table: nowhere");
        QTest::newRow("fails while running") << "SELECT abs(-9223372036854775807 - 1)" << QStringLiteral("integer overflow");
        QTest::newRow("empty") << "  -- nothing" << QStringLiteral("The report holds no statement.");
    }
    void refusedStatements()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(QStringLiteral("kept.csv"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("old\n");
        }
        int rows = -1;
        QString error;
        QVERIFY(!ReportRunner::exportCsv(sql, params(1, QDate(2024, 3, 1), QDate(2024, 3, 2)), path, rows, error));
        QCOMPARE(error, QStringLiteral("Query failed:\n") + reason);
        QCOMPARE(readFile(path), QStringLiteral("old\n"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT group_concat(username) FROM profiles")).toString(),
                 QStringLiteral("ann,bob"));
        QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("other.db"))));
        // The connection writes as before.
        QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET status = 'active'")));
    }

    // Only the functions of the allow list may be called: not the ones that reach memory, files or
    // extensions, nor any other.
    void refusedFunctions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason"); // a pattern
        const auto refused = [](const char *name) {
            return QStringLiteral("The function %1 cannot be used in a report\\.").arg(QLatin1String(name));
        };
        QTest::newRow("fts3_tokenizer") << "SELECT hex(fts3_tokenizer('simple'))" << refused("fts3_tokenizer");
        QTest::newRow("fts3_tokenizer, two arguments")
            << "SELECT fts3_tokenizer('simple', x'0000000000000000')" << refused("fts3_tokenizer");
        QTest::newRow("load_extension") << "SELECT load_extension('/tmp/x.so')" << refused("load_extension");
        QTest::newRow("in a subquery") << "SELECT (SELECT load_extension('x')) AS a" << refused("load_extension");
        QTest::newRow("upper case") << "SELECT LOAD_EXTENSION('x')" << refused("load_extension");
        // Shell functions: refused, or unknown to this SQLite.
        QTest::newRow("readfile") << "SELECT readfile('/etc/passwd')"
                                  << "(" + refused("readfile") + "|no such function: readfile)";
        QTest::newRow("writefile") << "SELECT writefile('/tmp/x', 'y')"
                                   << "(" + refused("writefile") + "|no such function: writefile)";
        QTest::newRow("not on the list") << "SELECT sqlite_compileoption_get(0)" << refused("sqlite_compileoption_get");
    }
    void refusedFunctions()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        int rows = -1;
        QString error;
        const QString path = m_dir.filePath(QStringLiteral("f.csv"));
        QVERIFY(!ReportRunner::exportCsv(sql, ReportParameters(), path, rows, error));
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("Query failed:\n") + reason))
                     .match(error)
                     .hasMatch(),
                 qPrintable(error));
        QVERIFY(!QFile::exists(path));
        // The reports' own functions still run.
        QCOMPARE(run(QStringLiteral("SELECT round(avg(ahi), 1) AS a, count(*) AS n, strftime('%Y', max(date)) AS y, "
                                    "coalesce(NULL, 'x') AS c FROM daily_summaries"),
                     ReportParameters(), m_ok, error, rows),
                 QStringLiteral("a,n,y,c\n1.2,5,2024,x\n"));
    }

    // Runs that would go on for good end soon after the time limit or the Cancel, and leave no
    // file, whole or partial; their sorts write at most the room given to temporary files.
    void boundedRuns_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("stop"); // 0: a limit of 1 s, 1: Cancel after 300 ms, 2: neither (a limit of 60 s)
        QTest::addColumn<QString>("reason");
        const QString endless = QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) ");
        const QString limit = QStringLiteral("The report was stopped: it ran longer than the time limit of 1 seconds.");
        QTest::newRow("count, time limit") << endless + "SELECT count(*) FROM r" << 0 << limit;
        QTest::newRow("randomblob flood, time limit")
            << endless + "SELECT hex(randomblob(2000)) FROM r" << 0 << limit;
        // Each row's few steps take tens of milliseconds.
        const QString sortOfBigValues = QStringLiteral(
            "SELECT length(v) FROM (SELECT replace(randomblob(2000000), x'00', x'0102') v FROM r) ORDER BY random()");
        QTest::newRow("big values, time limit")
            << endless + "SELECT max(length(replace(randomblob(32000000), x'00', x'0102'))) FROM r" << 0 << limit;
        QTest::newRow("sort of big values, time limit") << endless + sortOfBigValues << 0 << limit;
        QTest::newRow("sort of big values, cancelled") << endless + sortOfBigValues << 1
            << QStringLiteral("The report was cancelled.");
        // Rows of 30 MB sorted: their temporary files would fill the disk.
        QTest::newRow("sort of big rows, temporary space")
            << endless + "SELECT v FROM (SELECT zeroblob(30000000) v FROM r) ORDER BY random()" << 2
            << QStringLiteral("The report was stopped: it would need more than 16 MB of temporary space.");
        QTest::newRow("count, cancelled")
            << endless + "SELECT count(*) FROM r" << 1 << QStringLiteral("The report was cancelled.");
        QTest::newRow("randomblob flood, cancelled")
            << endless + "SELECT hex(randomblob(2000)) FROM r" << 1 << QStringLiteral("The report was cancelled.");
        // One value is never built beyond 64 MiB.
        QTest::newRow("one huge value") << "SELECT length(randomblob(100000000))" << 0
                                        << QStringLiteral("The report was stopped: a value of its result would be "
                                                          "larger than 64 MB.");
    }
    void boundedRuns()
    {
        QFETCH(QString, sql);
        QFETCH(int, stop);
        const bool cancel = stop == 1;
        QFETCH(QString, reason);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("flood.csv"));
        std::atomic<bool> cancelled{false};
        ReportLimits limits;
        limits.timeLimitMs = stop == 0 ? 1000 : stop == 1 ? 600000 : 60000;
        limits.cancel = &cancelled;
        limits.maxTempBytes = qint64(16) * 1024 * 1024;
        bool ok = true;
        int rows = -1;
        QString error;
        // The run's own processor time: what it did past the limit, however busy the machine.
        qint64 busyMs = -1;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            timespec start{};
            timespec end{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            ok = ReportRunner::exportCsv(sql, ReportParameters(), path, rows, error, limits);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
            busyMs = (end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000;
        }));
        worker->start();
        if (cancel) {
            QVERIFY(!worker->wait(300));
            cancelled = true;
        }
        QVERIFY(worker->wait(30000));
        // Within a second of the limit (the Cancel comes sooner).
        QVERIFY2(busyMs >= 0 && busyMs < 2000, qPrintable(QString::number(busyMs)));
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("Query failed:\n") + reason);
        QCOMPARE(rows, 0);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A row, and the rows a preview keeps, are bounded whatever the report builds: the run stops
    // with a message before their values are copied out, and leaves no file.
    void boundedResults_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");
        const auto columns = [](const char *value) {
            QStringList list;
            for (int n = 0; n < 40; ++n)
                list << QStringLiteral("%1 c%2").arg(QLatin1String(value)).arg(n);
            return QStringLiteral("SELECT ") + list.join(QStringLiteral(", "));
        };
        const QString wide = QStringLiteral("The report was stopped: a value of its result would be larger than 1.6 MB "
                                            "(a row holds at most 64 MB, shared by the report's 40 columns).");
        for (const bool preview : {true, false}) {
            const char *where = preview ? "preview" : "CSV";
            QTest::addRow("40 values of 60 MB, %s", where) << preview << columns("zeroblob(60000000)") << wide;
            QTest::addRow("40 random values of 60 MB, %s", where) << preview << columns("randomblob(60000000)") << wide;
        }
        QTest::newRow("rows to show") << true << "SELECT zeroblob(16000000) a, zeroblob(16000000) b"
                                      << "The report was stopped: the rows to show hold more than 16 MB.";
    }
    void boundedResults()
    {
        QFETCH(bool, preview);
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("wide.csv"));
        QString error;
        peakmemory::reset();
        if (preview) {
            QStringList columns;
            QList<QStringList> rows;
            QVERIFY(!ReportRunner::preview(sql, ReportParameters(), 10, columns, rows, error));
            QVERIFY(rows.isEmpty());
        } else {
            int rows = -1;
            QVERIFY(!ReportRunner::exportCsv(sql, ReportParameters(), path, rows, error));
            QCOMPARE(rows, 0);
        }
        const qint64 peak = peakmemory::kilobytes();
        QVERIFY2(peak > 0 && peak < 512 * 1024, qPrintable(QString::number(peak)));
        QCOMPARE(error, QStringLiteral("Query failed:\n") + reason);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A CSV export stops before the disk it writes to has less than the room it must leave, having
    // written while there was room. The disk is the test's own, 64 MB that only what this process
    // writes fills (the export's file, unnamed until it is committed): on a shared disk, other
    // programs move the line while the export runs.
    void diskKeptFree()
    {
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("flood.csv"));
        const qint64 size = 64 * 1024 * 1024;
        const qint64 writtenBefore = bytesWritten();
        QVERIFY(writtenBefore >= 0);
        qint64 lowest = size;
        ReportLimits limits;
        limits.keepFreeBytes = 40 * 1024 * 1024;
        limits.freeBytes = [&](const QString &) {
            const qint64 free = size - (bytesWritten() - writtenBefore);
            lowest = qMin(lowest, free);
            return free;
        };
        int rows = -1;
        QString error;
        // About 200 MB of rows.
        QVERIFY(!ReportRunner::exportCsv(QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r "
                                                        "WHERE x < 100000) SELECT hex(randomblob(1000)) FROM r"),
                                         ReportParameters(), path, rows, error, limits));
        QVERIFY2(error.startsWith(QStringLiteral("Query failed:\nThe report was stopped: the disk that holds %1 would "
                                                 "have less than ")
                                      .arg(QDir::toNativeSeparators(out.path()))),
                 qPrintable(error));
        // Stopped with the room still free, not before it had written half of what it might.
        QVERIFY2(lowest >= limits.keepFreeBytes && lowest < size - (size - limits.keepFreeBytes) / 2,
                 qPrintable(QString::number(lowest)));
        QCOMPARE(rows, 0);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void previewTakesAtMostTheRowsAsked()
    {
        QStringList columns;
        QList<QStringList> rows;
        QString error;
        QVERIFY(ReportRunner::preview(QStringLiteral("SELECT date, ahi FROM daily_summaries WHERE profile_id = #PROFILE_ID "
                                                     "AND date >= #START_DATE ORDER BY date"),
                                      params(1, QDate(2024, 3, 10), QDate()), 2, columns, rows, error));
        QCOMPARE(columns, (QStringList{"date", "ahi"}));
        QCOMPARE(rows, (QList<QStringList>{{"2024-03-10", "1"}, {"2024-03-11", "3"}}));
        QVERIFY(!ReportRunner::preview(QStringLiteral("DELETE FROM daily_summaries"), ReportParameters(), 10, columns, rows,
                                       error));
        QCOMPARE(error, QStringLiteral("Query failed:\nOnly statements that read the database can run as a report."));
        QVERIFY(rows.isEmpty());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM daily_summaries")).toInt(), 5);
    }

    void unwritableFile()
    {
        int rows = 0;
        QString error;
        const QString path = m_dir.filePath(QStringLiteral("missing/out.csv"));
        QVERIFY(!ReportRunner::exportCsv(QStringLiteral("SELECT 1"), ReportParameters(), path, rows, error));
        QCOMPARE(error, QStringLiteral("Cannot write file:\n") + path);
    }

    void builtInReports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("lines"); // data lines, in order, each cut to the columns shown
        QTest::addColumn<int>("shown");         // number of leading columns compared

        QTest::newRow("daily by day")
            << "Daily Summaries/by Day"
            << "Date,AHI,RDI,OAHI,CAHI,OA,UA,A,H,OH,CH,CA,RERA,Pressure_Avg,Pressure_Min,Pressure_Max,Pressure_90th,"
               "Leak_Avg,Leak_Max,Leak_90th,Leak_Unint_Avg,SpO2_Avg,SpO2_Min,Pulse_Avg,Pulse_Min,Pulse_Max,Hours,"
               "Total_Hours,Session_Count,Compliant"
            << QStringList{"2024-03-10,1,0,0,0,4,0,0,4,0,0,0,0,10.5,,,11.25", "2024-03-11,3,0,0,0,12,0,0,0,0,0,0,0,12,,,13"}
            << 17;
        QTest::newRow("daily by week")
            << "Daily Summaries/by Week"
            << "Period,Week_Start,Week_End,AHI,RDI,OAHI,CAHI,OA,UA,A,H,OH,CH,CA,RERA,Pressure_Avg,Pressure_95th,"
               "Leak_Avg,Leak_95th,Hours"
            << QStringList{"2024-W10,2024-03-10,2024-03-10,1,1,1,0,4,0,0,4,0,0,0,0,10.5,11.25,,,8",
                           "2024-W11,2024-03-11,2024-03-11,3,3,3,0,12,0,0,0,0,0,0,0,12,13,,,4"}
            << 20;
        QTest::newRow("daily by month")
            << "Daily Summaries/by Month"
            << "Period,AHI,RDI,OAHI,CAHI,OA,UA,A,H,OH,CH,CA,RERA,Pressure_Avg,Pressure_95th,Leak_Avg,Leak_95th,Hours"
            << QStringList{"2024-03,1.67,1.67,1.67,0,16,0,0,4,0,0,0,0,11,12.13,,,12"} << 18;
        QTest::newRow("session by session")
            << "Session Summaries/by Session"
            << "Date,Start,AHI,RDI,OAHI,CAHI,OA,UA,A,H,OH,CH,CA,RERA,Pressure_Avg,Pressure_Min,Pressure_Max,"
               "Pressure_95th,Leak_Avg,Leak_Max,Leak_95th,SpO2_Avg,SpO2_Min,Pulse_Avg,Hours,Hours_Used,Machine"
            << QStringList{"2024-03-10,23:00:00,1,0,0,0,3,0,0,4,0,0,0,0,10,,,,,,,,,,7,7,AirSense",
                           "2024-03-10,23:30:00,0,0,0,0,0,0,0,0,0,0,0,0,0,,,,,,,,,,2,2,Pos",
                           "2024-03-10,01:00:00,1,0,0,0,1,0,0,0,0,0,0,0,12,,,,,,,95.3,,,1,1,AirSense"}
            << 27;
        QTest::newRow("session by day")
            << "Session Summaries/by Day" << "Period,AHI,OAHI,CAHI,OA,UA,A,H,OH,CH,CA,Hours"
            << QStringList{"2024-03-10,1,1,0,4,0,0,4,0,0,0,8"} << 12;
        QTest::newRow("session by week")
            << "Session Summaries/by Week" << "Period,Week_Start,Week_End,AHI,OAHI,CAHI,OA,UA,A,H,OH,CH,CA,Hours"
            << QStringList{"2024-W10,2024-03-10,2024-03-10,1,1,0,4,0,0,4,0,0,0,8"} << 14;
        QTest::newRow("session by month")
            << "Session Summaries/by Month" << "Period,AHI,OAHI,CAHI,OA,UA,A,H,OH,CH,CA,Hours"
            << QStringList{"2024-03,1,1,0,4,0,0,4,0,0,0,8"} << 12;
        QTest::newRow("channels used")
            << "Other/Channels Used" << "id,username,channel_id,channel_id_hex,label,fullname,description,flags"
            << QStringList{"1,ann,4097,1001,CA,Clear Airway,,DATA       FLAG       "} << 8;
        QTest::newRow("device settings")
            << "Other/Device Settings" << "Date,Machine,Channel_ID,Setting,Value,Type"
            << QStringList{"2024-03-10,AirSense,4097,Clear Airway,2,int", "2024-03-10,AirSense,4608,Channel_4608,10.5,double"}
            << 6;
        QTest::newRow("profiles")
            << "Other/Profiles" << "Profile_ID,Username,Data_Folder,Status,Created,Updated"
            << QStringList{"1,ann,a,active", "2,bob,b,active"} << 4;
        QTest::newRow("profiles with data")
            << "Other/Profiles with Data" << "Profile_ID,Username,Machine_Count,Session_Count,First_Date,Last_Date,Total_Hours"
            << QStringList{"1,ann,2,3,2024-03-10,2024-03-10,10", "2,bob,1,1,2024-03-10,2024-03-10,1"} << 7;
        QTest::newRow("respiratory events")
            << "Statistics/Respiratory Events" << "Profile_Name,Date,Name,Event_Type,Start_Time,End_Time,Duration_Seconds"
            << QStringList{"ann,2024-03-10,Clear Airway,CA,23:40:00,23:41:00,12"} << 7;
        QTest::newRow("monthly summary")
            << "Statistics/Monthly Summary"
            << "Period,Days_With_Data,Days_Compliant,Pct_Compliant,Avg_Hours,Median_Hours,AHI,Median_AHI,OAHI,CAHI,"
               "AllApnea_Index,OA_Index,A_Index,H_Index,OH_Index,CH_Index,UA_Index,CA_Index,RERA_Index,Leak_WAvg,Leak_95th,"
               "Pressure_WAvg,Pressure_Min,Pressure_Max,Pressure_95th,SPO2_WAvg,SPO2_Min,Pulse_WAvg,Pulse_Min,Pulse_Max"
            << QStringList{"2024-03,2,2,100,6,4,1.67,1,1.67,0,1.67,1.33,0,0.33,0,0,0,0,0,,,11,,,12.13"} << 25;
        QTest::newRow("sessions")
            << "Statistics/Sessions"
            << "id,username,channel_id,Date,Start,End,seconds,label,count,Sum,Min,Avg,Wavg,Med,%90,%95,Max"
            << QStringList{"1,ann,4353,2024-03-10,23:00:00,06:00:00,25200,P,5,0,0,1.23,0,0,0,0,2"} << 17;
    }
    void builtInReports()
    {
        QFETCH(QString, report);
        QFETCH(QString, header);
        QFETCH(QStringList, lines);
        QFETCH(int, shown);
        const QString sql = builtInQuery(report);
        QVERIFY(!sql.isEmpty());
        bool ok = false;
        QString error;
        int rows = 0;
        const bool monthly = report.contains(QLatin1String("Month"));
        const QString csv = run(sql, params(1, QDate(2024, 3, 10), monthly ? QDate(2024, 3, 31) : QDate(2024, 3, 11)), ok,
                                error, rows);
        QVERIFY2(ok, qPrintable(error));
        QStringList actual = csv.split(QLatin1Char('\n'));
        QCOMPARE(actual.takeLast(), QString());
        QCOMPARE(actual.takeFirst(), header);
        QCOMPARE(rows, lines.size());
        for (QString &line : actual)
            line = line.split(QLatin1Char(',')).mid(0, shown).join(QLatin1Char(','));
        QCOMPARE(actual, lines);
    }
};

QUILM_TEST_GUILESS_MAIN(TestReportRunner)
#include "tst_reportRunner.moc"
