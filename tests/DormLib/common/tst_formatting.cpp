#include <QtTest>

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profileUnits.h"
#include "support/childProcess.h"
#include "support/isolatedSettings.h"
#include "support/messageLog.h"

#include <cmath>

namespace {
const char *const kProbeVariable = "QUILM_FORMATTING_PROBE";

struct ValueRecord
{
    float value;
    qint64 count;
};
} // namespace

class TestFormatting : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;

private slots:
    void initTestCase() { QVERIFY(m_isolatedSettings.install(QStringLiteral("QuilmTest Formatting"))); }

    // Locale and clock are read once per process, so each case runs in a child with its own environment.
    void localeAndClock_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("dayFirst");
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<qint64>("offset");

        QTest::newRow("British, two hours east") << "en_GB.UTF-8" << "UTC-2" << "ddd d MMM yyyy" << true << 1
                                                 << qint64(7200000);
        QTest::newRow("American, five hours west") << "en_US.UTF-8" << "UTC+5" << "ddd MMM d yyyy" << false << 7
                                                   << qint64(-18000000);
        QTest::newRow("German, UTC") << "de_DE.UTF-8" << "UTC" << "ddd d. MMM yyyy" << true << 1 << qint64(0);
        QTest::newRow("Japanese numeric month, half-hour zone")
            << "ja_JP.UTF-8" << "Asia/Kolkata" << QString::fromUtf8("yyyy年M月d日ddd") << false << 7
            << qint64(19800000);
    }
    void localeAndClock()
    {
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QString, format);
        QFETCH(bool, dayFirst);
        QFETCH(int, firstDay);
        QFETCH(qint64, offset);

        const QStringList out = testfiles::runChild(QCoreApplication::applicationFilePath(),
                                                    {{kProbeVariable, "1"}, {"LC_ALL", locale}, {"TZ", zone}});
        const QString flag = dayFirst ? "true" : "false";
        QCOMPARE(out.value(0), QStringList({format, flag, QString::number(firstDay), QString::number(offset)})
                                   .join('|'));
        QCOMPARE(out.value(1), "shortened date format \"" + format + "\" dayFirst " + flag);
    }

    void weight_data()
    {
        QTest::addColumn<float>("kg");
        QTest::addColumn<int>("units");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("text");

        QTest::newRow("metric") << 80.0f << 1 << false << "80.00kg";
        QTest::newRow("metric two decimals") << 72.456f << 1 << false << "72.46kg";
        QTest::newRow("metric whole") << 80.0f << 1 << true << "80kg";
        QTest::newRow("metric half rounds up") << 2.5f << 1 << true << "3kg";
        QTest::newRow("metric negative half rounds down") << -2.5f << 1 << true << "-3kg";
        QTest::newRow("metric below half") << 0.4f << 1 << true << "0kg";
        QTest::newRow("metric small negative") << -0.4f << 1 << true << "0kg";
        QTest::newRow("imperial whole") << 80.0f << 2 << true << "176lb";
        QTest::newRow("imperial pounds and ounces") << 80.0f << 2 << false << "176lb 6oz";
        QTest::newRow("imperial under a pound") << 0.3f << 2 << false << "0lb 10oz";
        QTest::newRow("imperial negative") << -1.0f << 2 << false << "-2lb -3oz";
        QTest::newRow("imperial tiny negative") << -0.01f << 2 << false << "0lb 0oz";
        QTest::newRow("imperial nan") << std::nanf("") << 2 << false << "nanlb nanoz";
        QTest::newRow("unknown system") << 80.0f << 3 << false << "Bad UnitSystem";
        QTest::newRow("negative system") << 80.0f << -1 << true << "Bad UnitSystem";
    }
    void weight()
    {
        QFETCH(float, kg);
        QFETCH(int, units);
        QFETCH(bool, whole);
        QFETCH(QString, text);
        QCOMPARE(weightString(kg, units, whole), text);
    }

    void weightInProfileUnits()
    {
        QCOMPARE(weightString(80.0f, 0, false), QStringLiteral("Bad UnitSystem")); // no profile open

        Profile profile;
        p_profile = &profile;
        QCOMPARE(weightString(80.0f, 0, false), QStringLiteral("80.00kg")); // a new profile is metric
        profile[kKeyUnitSystem] = QVariant();
        QCOMPARE(weightString(80.0f, 0, false), QStringLiteral("Bad UnitSystem")); // never chosen
        profile[kKeyUnitSystem] = 2;
        QCOMPARE(weightString(80.0f, 0, false), QStringLiteral("176lb 6oz"));
        profile[kKeyUnitSystem] = 1;
        QCOMPARE(weightString(80.0f, 0, true), QStringLiteral("80kg"));
        // An explicit system wins over the profile's.
        QCOMPARE(weightString(80.0f, 2, true), QStringLiteral("176lb"));
        p_profile = nullptr;
    }

    void nanoseconds_data()
    {
        QTest::addColumn<qint64>("ns");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 ns";
        QTest::newRow("negative stays ns") << qint64(-20000000) << "-20000000 ns";
        QTest::newRow("9999") << qint64(9999) << "9999 ns";
        QTest::newRow("10000") << qint64(10000) << "10 us";
        QTest::newRow("9999999") << qint64(9999999) << "9999 us";
        QTest::newRow("10000000") << qint64(10000000) << "10 ms";
        QTest::newRow("9999999999") << Q_INT64_C(9999999999) << "9999 ms";
        QTest::newRow("10000000000") << Q_INT64_C(10000000000) << "10 s";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9223372036 s";
    }
    void nanoseconds()
    {
        QFETCH(qint64, ns);
        QFETCH(QString, text);
        QCOMPARE(formatNanoseconds(ns), text);
    }

    void cmH2O_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spaced");
        QTest::newRow("digit touches") << "10cmH2O" << "10 cmH2O";
        QTest::newRow("already spaced") << "10 cmH2O" << "10 cmH2O";
        QTest::newRow("unit alone") << "cmH2O" << "cmH2O";
        QTest::newRow("word before") << "max cmH2O" << "max cmH2O";
        QTest::newRow("only the first unit") << "5cmH2O-7cmH2O" << "5 cmH2O-7cmH2O";
        QTest::newRow("first unit spaced, second not looked at") << "a cmH2O 7cmH2O" << "a cmH2O 7cmH2O";
        QTest::newRow("other case") << "10cmh2o" << "10cmh2o";
        QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("١٠cmH2O") << QString::fromUtf8("١٠ cmH2O");
        QTest::newRow("empty") << "" << "";
    }
    void cmH2O()
    {
        QFETCH(QString, text);
        QFETCH(QString, spaced);
        QCOMPARE(spaceBeforeCmH2O(text), spaced);
    }

    void valueOrder()
    {
        QList<ValueRecord> records{{7.5f, 1}, {-2.0f, 4}, {3.25f, 2}, {0.0f, 9}};
        std::sort(records.begin(), records.end(), valueLessThan<ValueRecord>);
        QList<float> values;
        for (const ValueRecord &r : records)
            values.append(r.value);
        QCOMPARE(values, QList<float>({-2.0f, 0.0f, 3.25f, 7.5f}));

        const ValueRecord nan{std::nanf(""), 1};
        QVERIFY(!valueLessThan(nan, records[0]));
        QVERIFY(!valueLessThan(records[0], nan));
    }
};

// In probe mode the process prints what it read from its locale and clock.
static int runProbe(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString lastDebug;
    {
        MessageLog log;
        initializeDateFormats();
        lastDebug = log.messages(QtDebugMsg).value(1);
    }
    QTextStream out(stdout);
    out << shortDateFormat << '|' << (dayFirst ? "true" : "false") << '|' << int(firstDayOfWeekFromLocale()) << '|'
        << timezoneOffset() << '\n'
        << lastDebug << '\n';
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kProbeVariable))
        return runProbe(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestFormatting test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formatting.moc"
