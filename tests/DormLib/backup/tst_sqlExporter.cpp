#include <QtTest>

#include "DormLib/backup/sqlExporter.h"
#include "support/sqlScript.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

using ProgressList = QList<QPair<int, int>>;

// The exporter on a scratch table of the shared connection.
class TestSqlExporter : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE scratch (id INTEGER PRIMARY KEY, PROFILE_ID INTEGER, "
                                          "t TEXT, r REAL, i INTEGER, b BLOB, raw BLOB)")));
        QVERIFY(m_out.isValid());
    }
    void cleanup() { m_db.reset(); }

    // How each stored value is written, and that texts come back as the same text.
    void literals_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("quote") << "t" << QVariant(QStringLiteral("O'Brien")) << "'O''Brien'";
        QTest::newRow("line feed") << "t" << QVariant(QStringLiteral("a\nb")) << "'a\\nb'";
        QTest::newRow("carriage return") << "t" << QVariant(QStringLiteral("a\r\nb")) << "'a\\r\\nb'";
        QTest::newRow("backslash") << "t" << QVariant(QStringLiteral("\\")) << "'\\\\'";
        QTest::newRow("backslash n") << "t" << QVariant(QStringLiteral("c:\\new")) << "'c:\\\\new'";
        QTest::newRow("statement inside") << "t" << QVariant(QStringLiteral("x'); DROP TABLE profiles; --"))
                                          << "'x''); DROP TABLE profiles; --'";
        QTest::newRow("commas and brackets") << "t" << QVariant(QStringLiteral("(a, b), 'c'"))
                                             << "'(a, b), ''c'''";
        QTest::newRow("unicode") << "t" << QVariant(QStringLiteral("Zoë \u00e9 \u65e5")) << "'Zoë \u00e9 \u65e5'";
        QTest::newRow("empty text") << "t" << QVariant(QStringLiteral("")) << "''";
        QTest::newRow("null text") << "t" << QVariant() << "NULL";
        QTest::newRow("real") << "r" << QVariant(1.5) << "1.5";
        QTest::newRow("real 0.1") << "r" << QVariant(0.1) << "0.10000000000000001";
        QTest::newRow("real 2") << "r" << QVariant(2.0) << "2";
        QTest::newRow("negative") << "i" << QVariant(-7) << "-7";
        QTest::newRow("null integer") << "i" << QVariant() << "NULL";
        QTest::newRow("big integer") << "i" << QVariant(Q_INT64_C(9007199254740993)) << "9007199254740993";
        QTest::newRow("blob") << "raw" << QVariant(QByteArray("\x01\xab\xff", 3)) << "X'01ABFF'";
        QTest::newRow("empty blob") << "raw" << QVariant(QByteArray("")) << "NULL";
    }
    void literals()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, literal);
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO scratch (id, %1) VALUES (1, ?)").arg(column), {value}));

        SqlExporter exporter;
        const QString path = m_out.filePath(QStringLiteral("scratch.sql"));
        QVERIFY(exporter.exportTable(QStringLiteral("scratch"), QString(), path));
        QList<sqlscript::Row> rows;
        QString error;
        QVERIFY2(sqlscript::read(path, rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).columns,
                 QStringList({"id", "PROFILE_ID", "t", "r", "i", "b", "raw"}));
        QCOMPARE(rows.at(0).raw.value(column), literal);
        if (column == QLatin1String("t"))
            QCOMPARE(rows.at(0).values.value(column), value.isNull() ? QVariant() : value);
    }

    // Header, one line per row and the trailer; the override beats the column's letter case,
    // blob columns are hex even for text, and a NULL stays NULL there.
    void scriptLayout()
    {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO scratch (id, PROFILE_ID, t, b) VALUES (1, 5, 'x', 'AB')")));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO scratch (id, PROFILE_ID, t, b) VALUES (2, 5, 'y', NULL)")));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO scratch (id, PROFILE_ID, t) VALUES (3, 6, 'z')")));

        SqlExporter exporter;
        exporter.setColumnOverrides({{QStringLiteral("profile_id"), QStringLiteral("@PROFILE_ID@")}});
        const QString path = m_out.filePath(QStringLiteral("scratch.sql"));
        QVERIFY(exporter.exportTable(QStringLiteral("scratch"), QStringLiteral("PROFILE_ID = 5"), path,
                                     {QStringLiteral("B")}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(0), QStringLiteral("-- Export of table: scratch"));
        QVERIFY(QRegularExpression(QStringLiteral("^-- Generated:       \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(lines.at(1)).hasMatch());
        QCOMPARE(lines.at(2), QStringLiteral("-- Filter:          WHERE PROFILE_ID = 5"));
        QCOMPARE(lines.at(3), QString());
        QCOMPARE(lines.at(4), QStringLiteral("INSERT INTO scratch (id, PROFILE_ID, t, r, i, b, raw) "
                                             "VALUES (1, @PROFILE_ID@, 'x', NULL, NULL, X'4142', NULL);"));
        QCOMPARE(lines.at(5), QStringLiteral("INSERT INTO scratch (id, PROFILE_ID, t, r, i, b, raw) "
                                             "VALUES (2, @PROFILE_ID@, 'y', NULL, NULL, NULL, NULL);"));
        QCOMPARE(lines.at(6), QString());
        QCOMPARE(lines.at(7), QStringLiteral("-- 2 row(s) exported."));
        QCOMPARE(lines.at(8), QString());
    }

    // No rows: header and a trailer with 0; progress every 100 rows and once at the end.
    void rowCountsAndProgress_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<ProgressList>("progress");
        QTest::newRow("none") << 0 << ProgressList{{0, 0}};
        QTest::newRow("250") << 250 << ProgressList{{100, -1}, {200, -1}, {250, 250}};
    }
    void rowCountsAndProgress()
    {
        QFETCH(int, rows);
        QFETCH(ProgressList, progress);
        for (int i = 1; i <= rows; ++i)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO scratch (id) VALUES (?)"), {i}));
        SqlExporter exporter;
        ProgressList seen;
        connect(&exporter, &SqlExporter::progressChanged, this,
                [&seen](int written, int total) { seen.append({written, total}); });
        const QString path = m_out.filePath(QStringLiteral("scratch.sql"));
        QVERIFY(exporter.exportTable(QStringLiteral("scratch"), QString(), path));
        QCOMPARE(seen, progress);
        QList<sqlscript::Row> parsed;
        QVERIFY(sqlscript::read(path, parsed));
        QCOMPARE(parsed.size(), rows);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.endsWith(QStringLiteral("\n-- %1 row(s) exported.\n").arg(rows).toUtf8()));
        QVERIFY(!text.contains("-- Filter:"));
    }

    // A failed export names the table and writes nothing; the next good one clears the error.
    void errors()
    {
        SqlExporter exporter;
        const QString path = m_out.filePath(QStringLiteral("missing.sql"));
        QVERIFY(!exporter.exportTable(QStringLiteral("no_such_table"), QString(), path));
        QVERIFY(exporter.lastError().startsWith(QStringLiteral("Query failed on table 'no_such_table': ")));
        QVERIFY(!QFile::exists(path));

        const QString badPath = m_out.filePath(QStringLiteral("no/such/folder/x.sql"));
        QVERIFY(!exporter.exportTable(QStringLiteral("scratch"), QString(), badPath));
        QCOMPARE(exporter.lastError(), QStringLiteral("Cannot open output file for writing: %1").arg(badPath));

        QVERIFY(exporter.exportTable(QStringLiteral("scratch"), QString(), path));
        QVERIFY(exporter.lastError().isEmpty());
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_out;
};

QUILM_TEST_GUILESS_MAIN(TestSqlExporter)
#include "tst_sqlExporter.moc"
