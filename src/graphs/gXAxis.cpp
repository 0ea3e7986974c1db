#include "graphs/gXAxis.h"

#include "graphs/gGraph.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/formatting.h"
#include "DormLib/model/day.h"

#include <QDateTime>
#include <QDebug>
#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QRegion>

namespace {

constexpr qint64 kDay = 86400000;

const qint64 kSteps[] = {
    15552000000, 7776000000, 5184000000, 2419200000, 1814400000, 1209600000, 604800000, 259200000, 172800000,
    86400000, 28800000, 14400000, 7200000, 3600000, 2700000, 1800000, 1200000, 900000, 600000, 300000,
    120000, 60000, 45000, 30000, 20000, 15000, 10000, 5000, 2000, 1000, 500, 100, 50, 10, 1, 0,
};

enum class LabelKind { Date, Minutes, Seconds, Milliseconds };

} // namespace

const QString &axisMonthName(int month)
{
    static const QString names[12] = {
        QObject::tr("Jan"), QObject::tr("Feb"), QObject::tr("Mar"), QObject::tr("Apr"),
        QObject::tr("May"), QObject::tr("Jun"), QObject::tr("Jul"), QObject::tr("Aug"),
        QObject::tr("Sep"), QObject::tr("Oct"), QObject::tr("Nov"), QObject::tr("Dec"),
    };
    return names[month - 1];
}

int axisMinimumHeight()
{
    return (graphFont ? QFontMetrics(*graphFont).height() : 0) + 11;
}

gXAxis::gXAxis(QColor color, bool fadeOut)
    : Layer(0)
    , m_color(color)
    , m_fadeOut(fadeOut)
{
}

gXAxis::~gXAxis() = default;

Layer *gXAxis::Clone()
{
    auto *copy = new gXAxis(Qt::black, true);
    CloneInto(copy);
    copy->m_color = m_color;
    copy->m_fadeOut = m_fadeOut;
    copy->m_dayStart = m_dayStart;
    return copy;
}

void gXAxis::SetDay(Day *day)
{
    if (!day)
        return;
    const QDate date = QDateTime::fromMSecsSinceEpoch(day->first()).date();
    m_dayStart = date.startOfDay().toMSecsSinceEpoch();
}

int gXAxis::minimumHeight()
{
    return axisMinimumHeight();
}

void gXAxis::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int w = bounds.width();
    if (w < 40)
        return;

    const qint64 t0 = graph.shownMinX();
    const qint64 t1 = graph.shownMaxX();
    if (t1 <= t0)
        return;
    const qint64 d = t1 - t0;

    QString templ;
    int first;
    int last;
    LabelKind kind;
    if (d >= kDay) {
        templ = QStringLiteral("Mjj 00");
        first = 0, last = 9, kind = LabelKind::Date;
    } else if (d >= 1800001) {
        templ = QStringLiteral(" j0:00");
        first = 10, last = 20, kind = LabelKind::Minutes;
    } else if (d >= 5001) {
        templ = QStringLiteral(" j0:00:00");
        first = 16, last = 28, kind = LabelKind::Seconds;
    } else {
        templ = QStringLiteral("j0:00:00:000");
        first = 28, last = 34, kind = LabelKind::Milliseconds;
    }

    const QFont font = graphFont ? *graphFont : painter.font();
    const QRect templRect = QFontMetrics(font).boundingRect(templ);
    const int tw = templRect.width();
    const int th = templRect.height();
    if (tw <= 0) {
        qWarning() << "gXAxis::Paint called with x<=0";
        return;
    }
    const quint64 fits = quint64(float(w) / float(tw + 15));

    int index = -1;
    quint64 best = 0;
    for (int i = first; i <= last; ++i) {
        const quint64 count = quint64(d) / quint64(kSteps[i]);
        if (count >= 1 && count <= fits && count > best) {
            best = count;
            index = i;
        }
    }
    if (index < 0) {
        qDebug() << "gXAxis::Plot() Couldn't fit ticks.. Too short?" << t0 << t1 << d;
        return;
    }
    const qint64 step = kSteps[index];

    painter.setPen(Qt::black);
    // Ticks fall on whole multiples of the step counted from the epoch.
    qint64 t = (t0 / step) * step;
    if (t < t0)
        t += step;

    int minors = 10;
    if (index <= 4)
        minors = int(step / 172800000);
    else if (index <= 9)
        minors = int(step / kDay);

    const float xs = float(double(w) / double(d));
    const float minorSpacing = float(double(step) / qMax(minors, 1)) * xs;
    const float yt = float(top) - 0.999F;
    const float h10 = float(th) / 10.0F;
    const int minorTop = int(yt + 2);
    const int minorBottom = int(3 * h10 + yt) + 2;
    const int majorBottom = int(6 * h10 + yt) + 2;
    const int labelY = th + int(6 * h10 + yt);
    const int rightEdge = left + w;

    QList<QLine> ticks;
    const float firstX = float(t - t0) * xs + left;
    if (minors > 0) {
        for (int i = 1; i <= minors; ++i) {
            const float x = firstX - i * minorSpacing;
            if (x >= left)
                ticks.append(QLine(int(x), minorTop, int(x), minorBottom));
        }
    }

    for (; t < t1; t += step) {
        const float x = float(t - t0) * xs + left;
        ticks.append(QLine(int(x), minorTop, int(x), majorBottom));

        QString label;
        if (kind == LabelKind::Date) {
            const QDate date = QDateTime::fromMSecsSinceEpoch(t).date();
            label = dayFirst ? QStringLiteral("%1 %2").arg(date.day()).arg(axisMonthName(date.month()))
                             : QStringLiteral("%2 %1").arg(date.day()).arg(axisMonthName(date.month()));
        } else {
            // The clock time at the tick, so labels stay right across a daylight-saving change.
            const QTime time = QDateTime::fromMSecsSinceEpoch(t).time();
            const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
            if (kind == LabelKind::Minutes)
                label = QStringLiteral("%1:%2").arg(two(time.hour()), two(time.minute()));
            else if (kind == LabelKind::Seconds)
                label = QStringLiteral("%1:%2:%3").arg(two(time.hour()), two(time.minute()), two(time.second()));
            else
                label = QStringLiteral("%1:%2:%3:%4")
                            .arg(two(time.hour()), two(time.minute()), two(time.second()))
                            .arg(time.msec(), 3, 10, QLatin1Char('0'));
        }
        const int labelX = int(x - tw / 2.0F);
        if (labelX + tw < rightEdge)
            graph.renderText(label, short(labelX), short(labelY), 0, Qt::black, graphFont, true);

        if (minors >= 2) {
            for (int i = 1; i < minors; ++i) {
                const float mx = x + i * minorSpacing;
                if (mx >= rightEdge)
                    break;
                ticks.append(QLine(int(mx), minorTop, int(mx), minorBottom));
            }
        }
    }
    painter.drawLines(ticks);
}
