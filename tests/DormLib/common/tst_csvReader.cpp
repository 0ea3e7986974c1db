#include <QtTest>

#include "DormLib/common/csvReader.h"
#include "support/testMain.h"

using Rows = QList<QStringList>;
using Row = QHash<QString, QString>;

class TestCSVReader : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<Rows>("rows");

        const QString none;
        QTest::newRow("comment cuts the line")
            << QByteArray("a;b#c\n#whole line\n\nd;e\n") << ";" << "#" << Rows{{"a", "b"}, {"d", "e"}};
        QTest::newRow("no marker: # is text")
            << QByteArray("a,#b\n#c\n") << "," << none << Rows{{"a", "#b"}, {"#c"}};
        QTest::newRow("line left empty by a comment is skipped")
            << QByteArray("#only\n   #not empty\n") << ";" << "#" << Rows{{"   "}};
        QTest::newRow("quotation marks stay in the field")
            << QByteArray("\"a\",b\n") << "," << none << Rows{{"\"a\"", "b"}};
        QTest::newRow("separator inside quotation marks separates")
            << QByteArray("a,\"b,c\"\n") << "," << none << Rows{{"a", "\"b", "c\""}};
        QTest::newRow("doubled quotation marks stay doubled")
            << QByteArray("\"say \"\"hi\"\"\",x\n") << "," << none << Rows{{"\"say \"\"hi\"\"\"", "x"}};
        QTest::newRow("empty fields kept")
            << QByteArray("a,,b\na,\n,\n") << "," << none << Rows{{"a", "", "b"}, {"a", ""}, {"", ""}};
        QTest::newRow("fields not trimmed")
            << QByteArray(" a , b\n") << "," << none << Rows{{" a ", " b"}};
        QTest::newRow("last line without line ending")
            << QByteArray("a,b\nc,d") << "," << none << Rows{{"a", "b"}, {"c", "d"}};
        QTest::newRow("CRLF line endings")
            << QByteArray("a;b\r\n\r\nc;d\r\n") << ";" << "#" << Rows{{"a", "b"}, {"c", "d"}};
        QTest::newRow("separator longer than one character")
            << QByteArray("a::b:c\n") << "::" << none << Rows{{"a", "b:c"}};
        QTest::newRow("separator matched case-sensitively")
            << QByteArray("aXbxc\n") << "x" << none << Rows{{"aXb", "c"}};
        QTest::newRow("marker longer than one character")
            << QByteArray("a;b//c;d\n") << ";" << "//" << Rows{{"a", "b"}};
        QTest::newRow("UTF-8 text") << QByteArray("Schlafzeit;Gerät\n") << ";" << "#" << Rows{{"Schlafzeit", "Gerät"}};
        // A byte-order mark must not end up in the first header name.
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBF" "Start;End\n") << ";" << "#" << Rows{{"Start", "End"}};
        QTest::newRow("UTF-16 byte-order mark")
            << QByteArray("\xFF\xFE" "a\0;\0b\0\n\0", 10) << ";" << "#" << Rows{{"a", "b"}};
        QTest::newRow("empty input") << QByteArray() << "," << none << Rows{};
        QTest::newRow("only blank and comment lines")
            << QByteArray("\n\n#x\n") << ";" << "#" << Rows{};
    }
    void rows()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, separator);
        QFETCH(QString, marker);
        QFETCH(Rows, rows);

        QBuffer buffer(&input);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        CSVReader reader(&buffer, separator, marker);
        Rows got;
        QStringList fields{"stale"};
        while (reader.readRow(fields))
            got.append(fields);
        QCOMPARE(got, rows);
        QVERIFY(fields.isEmpty());
        // Stays at the end.
        QVERIFY(!reader.readRow(fields));
    }

    void quotedRows_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<Rows>("rows");

        const QString none;
        QTest::newRow("separator inside quotation marks is text")
            << QByteArray("a,\"b,c\",d\n") << "," << none << Rows{{"a", "b,c", "d"}};
        QTest::newRow("doubled quotation mark is one")
            << QByteArray("\"say \"\"hi\"\"\",x\n") << "," << none << Rows{{"say \"hi\"", "x"}};
        QTest::newRow("line break inside quotation marks")
            << QByteArray("\"one\ntwo\",3\n4,5\n") << "," << none << Rows{{"one\ntwo", "3"}, {"4", "5"}};
        QTest::newRow("mark inside a field is text")
            << QByteArray("a\"b,c\n") << "," << none << Rows{{"a\"b", "c"}};
        QTest::newRow("quoted empty field")
            << QByteArray("\"\",a,\"\"\n") << "," << none << Rows{{"", "a", ""}};
        QTest::newRow("comment marker inside quotation marks is text")
            << QByteArray("\"a#b\";c#d\n#x\n") << ";" << "#" << Rows{{"a#b", "c"}};
        QTest::newRow("unquoted rows read as without quoting")
            << QByteArray("a,,b\r\n\r\n c ,d\n") << "," << none << Rows{{"a", "", "b"}, {" c ", "d"}};
        QTest::newRow("mark left open runs to the end")
            << QByteArray("a,\"b\nc\n") << "," << none << Rows{{"a", "b\nc"}};
    }
    void quotedRows()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, separator);
        QFETCH(QString, marker);
        QFETCH(Rows, rows);

        QBuffer buffer(&input);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        CSVReader reader(&buffer, separator, marker);
        reader.setQuoting(true);
        Rows got;
        QStringList fields;
        while (reader.readRow(fields))
            got.append(fields);
        QCOMPARE(got, rows);
    }

    void mappedRows_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<bool>("tooMany");

        QTest::newRow("full rows")
            << QByteArray("a,b\n1,2\n3,4\n") << QList<Row>{{{"a", "1"}, {"b", "2"}}, {{"a", "3"}, {"b", "4"}}}
            << false;
        QTest::newRow("short row leaves later names out")
            << QByteArray("a,b\n1\n") << QList<Row>{{{"a", "1"}}} << false;
        QTest::newRow("empty field is still mapped")
            << QByteArray("a,b\n,2\n") << QList<Row>{{{"a", ""}, {"b", "2"}}} << false;
        QTest::newRow("repeated name keeps the later column")
            << QByteArray("a,a\n1,2\n") << QList<Row>{{{"a", "2"}}} << false;
        QTest::newRow("too many columns") << QByteArray("a,b\n1,2,3\n") << QList<Row>{} << true;
    }
    void mappedRows()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<Row>, rows);
        QFETCH(bool, tooMany);

        QBuffer buffer(&input);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        CSVReader reader(&buffer, ",", QString());
        QStringList header;
        QVERIFY(reader.readRow(header));
        reader.setFieldNames(header);

        if (tooMany)
            QTest::ignoreMessage(QtWarningMsg, "row has too many columns");
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QList<Row> got;
        Row row{{"stale", "x"}};
        while (reader.readRow(row))
            got.append(row);
        QCOMPARE(got, rows);
        QVERIFY(row.isEmpty());
    }

    void tooManyColumnsDoesNotEndTheFile()
    {
        // A refused row is skipped by the caller; the rows after it still read.
        QByteArray input("a,b\n1,2,3\n4,5\n");
        QBuffer buffer(&input);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        CSVReader reader(&buffer, ",", QString());
        reader.setFieldNames({"a", "b"});
        QStringList header;
        QVERIFY(reader.readRow(header));
        Row row;
        QTest::ignoreMessage(QtWarningMsg, "row has too many columns");
        QVERIFY(!reader.readRow(row));
        QVERIFY(reader.readRow(row));
        QCOMPARE(row, (Row{{"a", "4"}, {"b", "5"}}));
    }

    void startsAtTheDevicePosition()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("export.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PREAMBLE\nx;y\n");
        file.close();

        QVERIFY(file.open(QIODevice::ReadOnly));
        file.readLine();
        {
            CSVReader reader(&file, ";", "#");
            QStringList fields;
            QVERIFY(reader.readRow(fields));
            QCOMPARE(fields, (QStringList{"x", "y"}));
        }
        // The reader does not own the device.
        QVERIFY(file.isOpen());
    }
};

QUILM_TEST_GUILESS_MAIN(TestCSVReader)
#include "tst_csvReader.moc"
