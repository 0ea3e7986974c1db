#include "DormLib/common/formatting.h"

#include "DormLib/common/displayStrings.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QThread>
#include <QTimeZone>

#include <cmath>

bool dayFirst = false;

namespace {

const int kUnitSystemMetric = 1;
const int kUnitSystemImperial = 2;
const float kPoundsPerKilogram = 2.2046225f;
const double kOuncesPerGram = 0.035275399684906006;
const double kPoundsPerOunce = 0.0625;

// v holds a whole number (rounded or truncated); doubles keep NaN and huge values from undefined conversions,
// and adding 0.0 turns -0 into 0.
QString wholeNumberText(double v)
{
    return QString::number(v + 0.0, 'f', 0);
}

} // namespace

void initializeDateFormats()
{
    QString format = QLocale::system().dateFormat(QLocale::LongFormat);
    qDebug() << "system locale date format" << format;

    format.replace(QStringLiteral("dddd"), QStringLiteral("ddd"));
    if (!format.isEmpty()) {
        format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        if (!format.isEmpty()) {
            format.remove(QLatin1Char(','));
            if (!format.isEmpty() && !QDate(2018, 12, 31).toString(format).isEmpty())
                shortDateFormat = format;
        }
    }

    QString order = shortDateFormat;
    order.remove(QStringLiteral("ddd"));
    const qsizetype monthPos = order.indexOf(QStringLiteral("MMM"));
    const qsizetype dayPos = order.indexOf(QLatin1Char('d'));
    if (dayPos < monthPos)
        dayFirst = true;

    qDebug() << "shortened date format" << shortDateFormat << "dayFirst" << (dayFirst ? "true" : "false");
}

Qt::DayOfWeek firstDayOfWeekFromLocale()
{
    return QLocale::system().firstDayOfWeek();
}

qint64 timezoneOffset()
{
    const QDateTime local = QDateTime::currentDateTime();
    QDateTime utc = local;
    utc.setTimeZone(QTimeZone(QByteArrayLiteral("UTC")));
    return local.secsTo(utc) * 1000;
}

QString weightText(float kg, int unitSystem, bool wholeNumbers)
{
    if (unitSystem == kUnitSystemMetric) {
        if (wholeNumbers)
            return QStringLiteral("%1kg").arg(wholeNumberText(std::round(double(kg))));
        return QStringLiteral("%1kg").arg(double(kg), 0, 'f', 2);
    }
    if (unitSystem == kUnitSystemImperial) {
        if (wholeNumbers) {
            const float pounds = kg * kPoundsPerKilogram;
            return QStringLiteral("%1lb").arg(wholeNumberText(std::round(double(pounds))));
        }
        const double ounces = std::trunc(double(kg) * 1000.0 * kOuncesPerGram);
        const double pounds = std::trunc(ounces * kPoundsPerOunce);
        // fmod keeps the sign of the ounces, as an integer remainder would.
        return QStringLiteral("%1lb %2oz").arg(wholeNumberText(pounds), wholeNumberText(std::fmod(ounces, 16.0)));
    }
    return QStringLiteral("Bad UnitSystem");
}

qint64 secondsOfHours(double hours)
{
    // Beyond about 2.5e15 hours a qint64 holds no whole second; no recording comes near.
    const double seconds = hours * 3600.0;
    return std::fabs(seconds) < 9.0e18 ? std::llround(seconds) : 0;
}

QString hoursMinutesSeconds(qint64 seconds)
{
    const qint64 s = seconds < 0 ? -seconds : seconds;
    return QString::asprintf("%s%02lld:%02lld:%02lld", seconds < 0 ? "-" : "", s / 3600, s / 60 % 60, s % 60);
}

QString hoursMinutes(qint64 seconds)
{
    const qint64 s = seconds < 0 ? -seconds : seconds;
    return QString::asprintf("%s%02lld:%02lld", seconds < 0 ? "-" : "", s / 3600, s / 60 % 60);
}

QString formatNanoseconds(qint64 ns)
{
    if (ns <= 9999)
        return QStringLiteral("%1 ns").arg(ns);
    if (ns <= 9999999)
        return QStringLiteral("%1 us").arg(ns / 1000);
    if (ns <= Q_INT64_C(9999999999))
        return QStringLiteral("%1 ms").arg(ns / 1000000);
    return QStringLiteral("%1 s").arg(ns / 1000000000);
}

QString spaceBeforeCmH2O(QString text)
{
    if (text.isEmpty())
        return text;
    const qsizetype pos = text.indexOf(QStringLiteral("cmH2O"));
    if (pos > 0 && text.at(pos - 1).isDigit())
        text.insert(pos, QLatin1Char(' '));
    return text;
}

int idealThreadCount()
{
    return QThread::idealThreadCount();
}
