#include <QtTest>

#include "pages/searchMatch.h"

#include "support/testMain.h"

class tst_searchMatch : public QObject
{
    Q_OBJECT

private slots:
    void compareNumbers_data();
    void compareNumbers();
    void compareTexts_data();
    void compareTexts();
    void formatTime_data();
    void formatTime();
    void valueToString_data();
    void valueToString();
    void minMaxFollowsValues();
    void recordsReusedAfterClear();
};

void tst_searchMatch::compareNumbers_data()
{
    QTest::addColumn<int>("opCode");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("result");

    QTest::newRow("< less") << 1 << 4 << 5 << true;
    QTest::newRow("< equal") << 1 << 5 << 5 << false;
    QTest::newRow("> greater") << 2 << 6 << 5 << true;
    QTest::newRow("> equal") << 2 << 500 << 500 << false;
    QTest::newRow("!= less") << 3 << 4 << 5 << true;
    QTest::newRow("!= equal") << 3 << 5 << 5 << false;
    QTest::newRow("== equal") << 4 << 500 << 500 << true;
    QTest::newRow("== greater") << 4 << 6 << 5 << false;
    QTest::newRow("<= equal") << 5 << 5 << 5 << true;
    QTest::newRow("<= greater") << 5 << 6 << 5 << false;
    QTest::newRow(">= equal") << 6 << 25 << 25 << true;
    QTest::newRow(">= less") << 6 << 24 << 25 << false;
    QTest::newRow("no operation") << 0 << 1 << 1 << false;
    QTest::newRow("text code on numbers") << 8 << 1 << 1 << false;
    QTest::newRow("start-at-once code") << 10 << 1 << 2 << false;
}

void tst_searchMatch::compareNumbers()
{
    QFETCH(int, opCode);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, result);
    Match match;
    match.opCode = opCode;
    QCOMPARE(match.compare(a, b), result);
}

void tst_searchMatch::compareTexts_data()
{
    QTest::addColumn<int>("opCode");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");

    const int wild = 9;
    const int contains = 8;
    QTest::newRow("asterisk spans text") << wild << "a*b" << "Xa mask leak, b" << true;
    QTest::newRow("asterisk keeps order") << wild << "a*b" << "b then a" << false;
    QTest::newRow("contains takes asterisk literally") << contains << "a*b" << "note A*B here" << true;
    QTest::newRow("contains without the asterisk") << contains << "a*b" << "a mask b" << false;
    QTest::newRow("question mark is one character") << wild << "mask?leak" << "mask-leak" << true;
    QTest::newRow("question mark needs a character") << wild << "mask?leak" << "maskleak" << false;
    QTest::newRow("runs of wildcards collapse") << wild << "a**?*b" << "ab" << true;
    QTest::newRow("ignores case") << wild << "ABC" << "xabcx" << true;
    QTest::newRow("dot is literal") << wild << "3.5" << "took 3x5 mg" << false;
    QTest::newRow("dot matches a dot") << wild << "3.5" << "took 3.5 mg" << true;
    QTest::newRow("parentheses literal") << wild << "(x)" << "x" << false;
    QTest::newRow("parentheses found") << wild << "(x)" << "got (x) here" << true;
    QTest::newRow("brackets literal") << wild << "[abc]" << "a" << false;
    QTest::newRow("brackets found") << wild << "[abc]" << "the [abc] list" << true;
    QTest::newRow("plus literal") << wild << "a+b" << "aab" << false;
    QTest::newRow("plus found") << wild << "a+b" << "a+b" << true;
    QTest::newRow("caret literal") << wild << "^start" << "the ^start" << true;
    QTest::newRow("dollar literal") << wild << "end$" << "end$ here" << true;
    QTest::newRow("bar literal") << wild << "a|b" << "a" << false;
    QTest::newRow("bar found") << wild << "a|b" << "x a|b" << true;
    QTest::newRow("braces literal") << wild << "x{2}" << "xx" << false;
    QTest::newRow("braces found") << wild << "x{2}" << "x{2}" << true;
    QTest::newRow("slash and hyphen") << wild << "/a-b/" << "in /a-b/ folder" << true;
    QTest::newRow("escaped asterisk is literal") << wild << "a\\*b" << "a*b" << true;
    QTest::newRow("escaped asterisk not wild") << wild << "a\\*b" << "axxb" << false;
    QTest::newRow("escaped question mark") << wild << "why\\?" << "why?" << true;
    QTest::newRow("escaped question mark not wild") << wild << "why\\?" << "whyx" << false;
    QTest::newRow("escaped backslash") << wild << "c:\\\\tmp" << "c:\\tmp" << true;
    QTest::newRow("backslash before letter dropped") << wild << "\\d" << "d" << true;
    QTest::newRow("backslash before letter no class") << wild << "\\d" << "5" << false;
    QTest::newRow("backslash before dot keeps it literal") << wild << "3\\.5" << "3x5" << false;
    QTest::newRow("trailing backslash dropped") << wild << "abc\\" << "abc" << true;
    QTest::newRow("pattern white space simplified") << wild << "  two   words " << "two words" << true;
    QTest::newRow("no operation") << 0 << "a" << "a" << false;
    QTest::newRow("numeric code") << 4 << "a" << "a" << false;
}

void tst_searchMatch::compareTexts()
{
    QFETCH(int, opCode);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, result);
    Match match;
    match.opCode = opCode;
    QCOMPARE(match.compare(pattern, text), result);
    if (opCode == 9)
        QVERIFY(Match::searchPatternToRegex(pattern).isValid());
}

void tst_searchMatch::formatTime_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0:00:00";
    QTest::newRow("three minutes") << 180000 << "0:03:00";
    QTest::newRow("five hours") << 18000000 << "5:00:00";
    QTest::newRow("odd") << 3723999 << "1:02:03";
    QTest::newRow("over a day") << 90061000 << "25:01:01";
}

void tst_searchMatch::formatTime()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(Match::formatTime(ms), text);
}

void tst_searchMatch::valueToString_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("minutes") << 2 << 180000 << "0:03:00";
    QTest::newRow("hours") << 3 << 14400000 << "4:00:00";
    QTest::newRow("hundredths") << 4 << 500 << "5.00";
    QTest::newRow("hundredths small") << 4 << 7 << "0.07";
    QTest::newRow("whole") << 5 << 3 << "3";
    QTest::newRow("hidden whole") << 6 << 2 << "2";
    QTest::newRow("text kind gives day text") << 7 << 1 << "day";
    QTest::newRow("no display gives day text") << 8 << 1 << "day";
    QTest::newRow("seconds give day text") << 9 << 1 << "day";
    QTest::newRow("no kind gives fallback") << 1 << 1 << "fallback";
}

void tst_searchMatch::valueToString()
{
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(QString, text);
    Match match;
    match.valueKind = kind;
    match.dayText = QStringLiteral("day");
    QCOMPARE(match.valueToString(value, QStringLiteral("fallback")), text);
}

void tst_searchMatch::minMaxFollowsValues()
{
    Match match;
    QVERIFY(!match.minMaxValid);
    match.updateMinMax(7);
    QVERIFY(match.minMaxValid);
    QCOMPARE(match.minValue, 7);
    QCOMPARE(match.maxValue, 7);
    for (int v : {9, 3, 5, 12})
        match.updateMinMax(v);
    QCOMPARE(match.minValue, 3);
    QCOMPARE(match.maxValue, 12);
}

void tst_searchMatch::recordsReusedAfterClear()
{
    Matches matches;
    Match *first = matches.newMatch();
    first->matchName = QStringLiteral("AHI ");
    first->opCodeStr = QStringLiteral("> ");
    first->valueStr = QStringLiteral("5");
    first->units = QStringLiteral(" EventsPerHour");
    QCOMPARE(first->createMatchDescription(), QStringLiteral("AHI  >  5  EventsPerHour "));
    Match *second = matches.newMatch();
    QVERIFY(second != first);
    QCOMPARE(matches.count(), 2);

    matches.clear();
    QCOMPARE(matches.count(), 0);
    QVERIFY(first->description.isEmpty());
    // The old records come back in order, not new ones.
    QCOMPARE(matches.newMatch(), first);
    QCOMPARE(matches.newMatch(), second);
    QCOMPARE(matches.at(1), second);
}

QUILM_TEST_GUILESS_MAIN(tst_searchMatch)
#include "tst_searchMatch.moc"
