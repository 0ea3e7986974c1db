#include "dialogs/driftPlotWidget.h"

#include "DormLib/model/clockCorrections.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

QPen plotPen(const QColor &colour, int width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(colour), width, style, Qt::SquareCap, Qt::BevelJoin);
}

QFont resizedFont(QFont font, int belowPoints, int smallPoints, int reduction)
{
    const int points = font.pointSize();
    font.setPointSize(points < belowPoints ? smallPoints : points - reduction);
    return font;
}

} // namespace

double DriftPlotWidget::Line::valueOn(const QDate &date) const
{
    return slope * driftTimeForDate(date) + intercept;
}

DriftPlotWidget::DriftPlotWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(180);
}

void DriftPlotWidget::setObservations(const QList<DriftPlotPoint> &points)
{
    m_observations = points;
    m_fit.shown = false;
    update();
}

void DriftPlotWidget::setFitLine(double intercept, double slope)
{
    m_fit = {true, intercept, slope};
    update();
}

void DriftPlotWidget::clearFitLine()
{
    m_fit.shown = false;
    update();
}

void DriftPlotWidget::setExistingModel(double intercept, double slope)
{
    m_model = {true, intercept, slope};
    update();
}

void DriftPlotWidget::clearExistingModel()
{
    m_model.shown = false;
    update();
}

void DriftPlotWidget::setReferencePoints(const QList<DriftPlotPoint> &points)
{
    m_references = points;
    update();
}

void DriftPlotWidget::clearReferencePoints()
{
    m_references.clear();
    update();
}

void DriftPlotWidget::setDateRange(const QDate &start, const QDate &end)
{
    m_rangeStart = start;
    m_rangeEnd = end;
}

void DriftPlotWidget::clear()
{
    m_observations.clear();
    m_references.clear();
    m_fit.shown = false;
    m_model.shown = false;
    m_rangeStart = QDate();
    m_rangeEnd = QDate();
    update();
}

void DriftPlotWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().brush(QPalette::Window));

    if (m_observations.isEmpty() && m_references.isEmpty() && !m_model.shown) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter, tr("No data loaded"));
        return;
    }

    const int left = 58;
    const int top = 10;
    const int right = width() - 13;
    const int bottom = height() - 41;

    QDate first;
    QDate last;
    double lo = 0;
    double hi = 0;
    const QList<DriftPlotPoint> points = m_observations + m_references;
    if (!points.isEmpty()) {
        first = last = points.first().date;
        lo = hi = points.first().value;
        for (const DriftPlotPoint &point : points) {
            first = qMin(first, point.date);
            last = qMax(last, point.date);
            lo = qMin(lo, point.value);
            hi = qMax(hi, point.value);
        }
    } else {
        if (!m_rangeStart.isValid() || !m_rangeEnd.isValid())
            return;
        first = m_rangeStart;
        last = m_rangeEnd;
        lo = qMin(m_model.valueOn(first), m_model.valueOn(last));
        hi = qMax(m_model.valueOn(first), m_model.valueOn(last));
    }
    for (const Line *line : {&m_fit, &m_model}) {
        if (!line->shown)
            continue;
        for (const QDate &date : {first, last}) {
            lo = qMin(lo, line->valueOn(date));
            hi = qMax(hi, line->valueOn(date));
        }
    }

    // At least 200 ms of height, so a flat series does not fill the plot with noise.
    const double span = hi - lo;
    const double mid = (hi + lo) / 2;
    const double baseLo = span < 200 ? mid - 100 : lo;
    const double baseHi = span < 200 ? mid + 100 : hi;
    const double pad = qMax(span, 200.0) * 0.12;
    const double vmin = baseLo - pad;
    const double vmax = baseHi + pad;
    auto yOf = [&](double v) { return bottom - (v - vmin) / (vmax - vmin) * (bottom - top + 1); };

    qint64 days = first.daysTo(last);
    if (days < 2)
        days = 1;
    auto xOf = [&](const QDate &date) { return left + double(right - left + 1) * first.daysTo(date) / days; };

    const QRect plot(QPoint(left, top), QPoint(right, bottom));
    painter.fillRect(plot, Qt::white);
    painter.setPen(plotPen(QColor(180, 180, 180), 1));
    painter.drawRect(plot);

    painter.setFont(resizedFont(font(), 10, 7, 2));
    const QColor grid(220, 220, 220);
    const QColor ink(80, 80, 80);

    const double raw = (vmax - vmin) / 5;
    const double power = std::pow(10.0, int(std::floor(std::log10(raw))));
    const double m = raw / power;
    const double step = m > 5 ? 10 * power : m > 2 ? 5 * power : m > 1 ? 2 * power : power;
    for (double v = double(qint64(std::ceil(vmin / step))) * step; v <= vmax; v += step) {
        const int y = int(yOf(v));
        if (y < top || y > bottom)
            continue;
        painter.setPen(plotPen(grid, 1));
        painter.drawLine(left, y, right, y);
        painter.setPen(plotPen(ink, 1));
        painter.drawText(QRect(0, y - 10, 53, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(qint64(std::round(v))));
    }

    if (vmin < 0 && vmax > 0) {
        const int y = int(yOf(0));
        painter.setPen(plotPen(QColor(160, 160, 160), 1, Qt::DashLine));
        painter.drawLine(left, y, right, y);
    }

    const qint64 ticks = qMin<qint64>(days, 8);
    for (qint64 i = 0; i <= ticks; ++i) {
        const QDate date = first.addDays(qint64(std::round(double(i) * days / ticks)));
        const int x = int(xOf(date));
        if (x < left || x > right)
            continue;
        painter.setPen(plotPen(grid, 1));
        painter.drawLine(x, top, x, bottom);
        painter.setPen(plotPen(ink, 1));
        painter.drawText(QRect(x - 28, bottom + 4, 56, 18), Qt::AlignCenter, date.toString(QStringLiteral("MM-dd")));
    }

    auto drawLine = [&](const Line &line, const QPen &pen) {
        if (!line.shown)
            return;
        painter.setPen(pen);
        painter.drawLine(QPointF(xOf(first), yOf(line.valueOn(first))), QPointF(xOf(last), yOf(line.valueOn(last))));
    };
    drawLine(m_model, plotPen(QColor(160, 160, 160), 1, Qt::DashLine));
    drawLine(m_fit, plotPen(QColor(210, 60, 60), 2));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(50, 110, 200));
    for (const DriftPlotPoint &point : m_observations)
        painter.drawEllipse(QRect(int(xOf(point.date)) - 4, int(yOf(point.value)) - 4, 8, 8));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(plotPen(QColor(130, 130, 130), 1));
    for (const DriftPlotPoint &point : m_references)
        painter.drawEllipse(QRect(int(xOf(point.date)) - 4, int(yOf(point.value)) - 4, 8, 8));

    painter.setPen(plotPen(ink, 1));
    painter.save();
    painter.translate(11, top + (bottom - top + 1) / 2);
    painter.rotate(-90);
    painter.setFont(resizedFont(font(), 9, 7, 1));
    painter.drawText(QRect(-40, -7, 80, 14), Qt::AlignCenter, tr("Offset (ms)"));
    painter.restore();
}
