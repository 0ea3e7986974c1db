#include "graphs/gOverviewGraph.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"
#include "graphs/graphHooks.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/model/day.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profileUnits.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QRegion>
#include <QTimeZone>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr float kNoMinY = 1000000000.0F;
constexpr float kNoMaxY = -1000000000.0F;

bool isMinimumType(SummaryType type)
{
    return type == SummaryType::Minimum || type == SummaryType::SettingMin;
}

bool isMaximumType(SummaryType type)
{
    return type == SummaryType::Maximum || type == SummaryType::SettingMax;
}

// A CPAP mode setting as a whole number; 0 for the no-value markers of the settings aggregates,
// which no int can hold.
int wholeMode(float mode)
{
    return std::isfinite(mode) && std::fabs(mode) < 1000.0F ? int(mode) : 0;
}

// A pixel position as the 16-bit coordinate the strokes are kept in, clamped so that a value far
// outside the drawn range cannot overflow the conversion.
qint16 pixel(double position)
{
    return qint16(std::clamp(position, double(std::numeric_limits<qint16>::min()),
                             double(std::numeric_limits<qint16>::max())));
}

QPen strokePen(const QColor &colour, qreal width)
{
    return QPen(QBrush(colour, Qt::SolidPattern), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QDate dateOfDay(int day)
{
    return QDateTime::fromSecsSinceEpoch(qint64(day) * 86400, QTimeZone::utc()).date();
}

// The value as the legend and the tool tip write it.
QString valueText(ChannelID code, float value)
{
    if (code == ch::Weight)
        return weightString(value, 0, false);
    return QString::number(value, 'f', 2);
}

} // namespace

gOverviewGraph::gOverviewGraph(const QString &label, int kind)
    : Layer(NoChannel), m_label(label), m_kind(kind)
{
    setLayerType(KindOverviewBars);
}

gOverviewGraph::~gOverviewGraph() = default;

Layer *gOverviewGraph::Clone()
{
    auto *copy = new gOverviewGraph(m_label, m_kind);
    Layer::CloneInto(copy);
    CloneInto(copy);
    return copy;
}

void gOverviewGraph::CloneInto(gOverviewGraph *target) const
{
    target->m_colors = m_colors;
    target->m_codes = m_codes;
    target->m_goodCodes = m_goodCodes;
    target->m_types = m_types;
    target->m_typeValues = m_typeValues;
    target->m_values = m_values;
    target->m_hours = m_hours;
    target->m_days = m_days;
    target->m_empty = m_empty;
    target->m_label = m_label;
    target->m_barWidth = m_barWidth;
    target->m_dayOffsetMs = m_dayOffsetMs;
    target->m_dayOffsetPx = m_dayOffsetPx;
    target->m_plotWidth = m_plotWidth;
    target->m_rangeStart = m_rangeStart;
    target->m_rangeEndPlusDay = m_rangeEndPlusDay;
    target->m_hoverDay = m_hoverDay;
    target->m_kind = m_kind;
    target->m_machineType = m_machineType;
}

void gOverviewGraph::addSlice(ChannelID code, QColor colour, SummaryType type, float parameter)
{
    m_codes.append(code);
    m_colors.append(colour);
    m_types.append(type);
    m_typeValues.append(parameter);
}

int gOverviewGraph::dayNumber(const QDate &date)
{
    return int(QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() / 86400);
}

bool gOverviewGraph::hasDataBetween(const QDate &first, const QDate &last) const
{
    if (!first.isValid() || !last.isValid())
        return false;
    const int from = dayNumber(first);
    const int to = dayNumber(last);
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it) {
        if (it.key() >= from && it.key() <= to)
            return true;
    }
    return false;
}

QString gOverviewGraph::typeLabel(SummaryType type, float parameter, bool legend)
{
    switch (type) {
    case SummaryType::Average: return legend ? QStringLiteral("Avg") : txtAvg;
    case SummaryType::WeightedAverage: return legend ? QStringLiteral("Avg") : txtWAvg;
    case SummaryType::GivenPercentile:
        if (parameter >= 0.99F)
            return txtMax;
        if (parameter == 0.5F)
            return txtMed;
        return QStringLiteral("%1%").arg(double(parameter) * 100, 0, 'f', 0);
    case SummaryType::ChosenPercentile: return QStringLiteral("90%");
    case SummaryType::Minimum:
    case SummaryType::SettingMin: return txtMin;
    case SummaryType::Maximum:
    case SummaryType::SettingMax: return txtMax;
    case SummaryType::TimePercent: return QStringLiteral("%");
    case SummaryType::Hours: return txtUnitHours;
    case SummaryType::Sessions: return txtSessions;
    default: return QString();
    }
}

float gOverviewGraph::dayValue(Day *day, int j, SummaryType type) const
{
    const ChannelID code = m_codes.at(j);
    switch (type) {
    case SummaryType::Count: return day->count(code);
    case SummaryType::Sum: return day->sum(code);
    case SummaryType::Average: return day->avg(code);
    case SummaryType::WeightedAverage: return day->wavg(code);
    case SummaryType::GivenPercentile: return day->percentile(code, m_typeValues.at(j));
    case SummaryType::ChosenPercentile: return day->p90(code);
    case SummaryType::Minimum: return day->Min(code);
    case SummaryType::Maximum: return day->Max(code);
    case SummaryType::PerHour: {
        // A day without hours of the type has no rate rather than an infinite one.
        const float h = day->hours(m_machineType);
        return h > 0 ? day->count(code) / h : 0.0F;
    }
    case SummaryType::TimePercent: return day->sph(code);
    case SummaryType::Hours: return day->hours(m_machineType);
    case SummaryType::Sessions: return float(day->sessionCount());
    case SummaryType::SettingMin: return day->settingsMin(code);
    case SummaryType::SettingAvg: return day->settingsAvg(code);
    case SummaryType::SettingMax: return day->settingsMax(code);
    case SummaryType::SettingWavg: return day->settingsWavg(code);
    case SummaryType::SettingSum: return day->settingsSum(code);
    default: return 0;
    }
}

void gOverviewGraph::SetDay(Day *)
{
    Layer::SetDay(nullptr);
    m_values.clear();
    m_hours.clear();
    m_days.clear();
    m_goodCodes = QList<bool>(m_codes.size(), false);
    m_empty = true;

    qint64 minX = 0;
    qint64 maxX = 0;
    float minY = kNoMinY;
    float maxY = kNoMaxY;
    setPhysMinY(0);
    setPhysMaxY(0);

    if (p_profile) {
        const int highestMode = wholeMode(p_profile->rangeSettingsMax(ch::PAPMode, MT_CPAP, p_profile->firstDay(MT_CPAP),
                                                                      p_profile->lastDay(MT_CPAP)));
        const QMap<QDate, Day *> &dayMap = p_profile->dayMap();
        for (auto it = dayMap.cbegin(); it != dayMap.cend(); ++it) {
            Day *day = it.value();
            const int n = dayNumber(it.key());
            const qint64 t = qint64(n) * kDayMs;
            if (minX == 0 || t < minX)
                minX = t;
            if (maxX == 0 || t > maxX)
                maxX = t;
            if (m_codes.isEmpty() || !day || !day->machine(m_machineType))
                continue;

            const int dayMode = wholeMode(day->settingsMax(ch::PAPMode));
            float total = 0;
            bool recorded = false;
            for (int j = 0; j < m_codes.size(); ++j) {
                const ChannelID code = m_codes.at(j);
                SummaryType type = m_types.at(j);
                const bool hasData = type == SummaryType::Hours || type == SummaryType::Sessions
                                     || day->settingExists(code) || day->hasData(code, type);
                bool record = hasData;
                // On a fixed-pressure day of a profile that also ran variable modes, the set
                // pressure stands in for the middle pressure figures; the others have no value.
                if (code == ch::Pressure && highestMode >= 2 && dayMode == 1) {
                    record = type == SummaryType::Average || type == SummaryType::WeightedAverage
                             || (type == SummaryType::GivenPercentile && m_typeValues.at(j) == 0.5F);
                    if (record)
                        type = SummaryType::SettingWavg;
                }
                if (!record)
                    continue;
                const float v = dayValue(day, j, type);
                // The settings' no-value markers and non-finite figures are no point to draw.
                if (!std::isfinite(v) || std::fabs(v) == FLT_MAX)
                    continue;
                m_days[n] = day;
                m_values[n][qint16(j + 1)] = v;
                minY = std::min(minY, v);
                maxY = std::max(maxY, v);
                m_goodCodes[j] = true;
                total += v;
                recorded = true;
            }
            if (recorded) {
                m_values[n][0] = total;
                m_hours[n] = day->hours(m_machineType);
            }
        }
        const QDate last = p_profile->lastDay(MT_UNKNOWN);
        if (last.isValid())
            maxX = QDateTime(last, QTime(23, 59), QTimeZone::utc()).toMSecsSinceEpoch();
    }
    m_empty = !m_goodCodes.contains(true);

    setMinX(minX);
    setMaxX(maxX);
    setMinY(minY);
    setMaxY(maxY);
    setPhysMinY(minY);
    setPhysMaxY(maxY);
}

void gOverviewGraph::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    if (!visible())
        return;
    const QRect box = region.boundingRect();
    const int left = box.left();
    const int top = box.top();
    const int width = box.width();
    const int height = box.height();
    const int right = left + width;
    const int bottom = top + height;

    painter.setPen(strokePen(Qt::black, 1));
    painter.drawLine(left, top, left, bottom);
    painter.drawLine(left, bottom, right, bottom);
    painter.drawLine(right, bottom, right, top);
    painter.drawLine(right, top, left, top);

    const qint64 x0 = graph.minX();
    const qint64 x1 = graph.maxX();
    const qint64 span = x1 - x0;
    // No range yet: nothing maps to a column.
    if (span <= 0 || width <= 0)
        return;
    const qint64 dayCount = (span + kDayMs - 1) / kDayMs;
    m_barWidth = float(width) / float(dayCount);
    m_dayOffsetMs = x0 % kDayMs;
    m_dayOffsetPx = float(double(m_dayOffsetMs) / double(kDayMs) * m_barWidth);
    m_plotWidth = width;
    m_rangeStart = x0;
    m_rangeEndPlusDay = x1 + kDayMs;
    const float barWidth = m_barWidth;

    const bool lineChart = appSettings && appSettings->overviewLinechartMode() == 1;
    const float thickness = appSettings ? appSettings->lineThickness() : 1.0F;

    if (appSettings && appSettings->lineCursorMode()) {
        const qint64 cursor = qint64(graph.currentTime());
        if (cursor > x0 && cursor < x1) {
            painter.setPen(strokePen(QColor(0, 255, 0), 1));
            const int x = int(left + double(cursor - x0) * width / double(span));
            painter.drawLine(x, top - graph.marginTop() - 3, x, bottom + graph.bottom() - 1);
        }
    }

    float ymin = physMinY();
    float ymax = physMaxY();
    graph.roundY(ymin, ymax);
    const double yscale = double(height - 2) / double(ymax - ymin);

    const int slices = m_codes.size();
    QList<float> lastX(slices, 0);
    QList<qint16> lastY(slices, 0);
    QList<bool> shown(slices, false);
    QList<double> weight(slices, 0);
    QList<double> acc(slices, 0);
    bool connect = true;
    const int firstDay = int(x0 / kDayMs);
    for (int j = 0; j < slices; ++j) {
        const SummaryType type = m_types.at(j);
        acc[j] = isMinimumType(type) ? ymax : (isMaximumType(type) ? ymin : 0);
        if (!m_goodCodes.at(j))
            continue;
        lastX[j] = left - m_dayOffsetPx;
        double y0 = 0;
        const auto before = m_values.constFind(firstDay - 1);
        const auto value = before == m_values.cend() ? DayValues::const_iterator() : before->constFind(qint16(j + 1));
        if (before != m_values.cend() && value != before->cend())
            y0 = (double(*value) - ymin) * yscale;
        else
            connect = false;
        lastY[j] = pixel(bottom - 1 - y0);
    }

    painter.setClipRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    painter.setClipping(true);

    qint64 t = x0;
    float px = left - m_dayOffsetPx;
    int daysDrawn = 0;
    for (;;) {
        const int n = int(t / kDayMs);
        const auto dayIt = m_values.constFind(n);
        const auto hoursIt = m_hours.constFind(n);
        if (dayIt == m_values.cend()) {
            connect = false;
        } else if (hoursIt != m_hours.cend()) {
            const float h = *hoursIt;
            const int pxi = int(px);
            const int colEnd = std::min(right, int(px + barWidth));
            const bool hovered = n == m_hoverDay;
            if (hovered) {
                const QColor highlight(255, 0, 0, 64);
                if (lineChart)
                    painter.fillRect(QRect(QPoint(int(pxi + barWidth * 0.5F - 5), top),
                                           QPoint(int(pxi + barWidth * 0.5F - 5) + int(barWidth) - 1, bottom - 1)),
                                     highlight);
                else
                    painter.fillRect(QRect(QPoint(pxi - 1, top), QPoint(pxi + int(barWidth) - 2, bottom - 1)), highlight);
            }
            if (dayIt->contains(0)) {
                Day *day = m_days.value(n, nullptr);
                if (day)
                    ++daysDrawn;
                for (auto k = dayIt->cbegin(); k != dayIt->cend(); ++k) {
                    if (k.key() <= 0)
                        continue;
                    const int j = k.key() - 1;
                    if (j >= slices || !m_goodCodes.at(j))
                        continue;
                    shown[j] = true;
                    const float v = k.value();
                    const SummaryType type = m_types.at(j);
                    QColor stroke = m_colors.at(j);
                    if (type == SummaryType::Hours) {
                        if (v < 0)
                            stroke = QColor(0xf0, 0x40, 0x40);
                        else if (day && day->summaryOnly())
                            stroke = QColor(169, 169, 169);
                    }
                    if (hovered)
                        stroke = QColor(255, 215, 0);
                    if (isMinimumType(type)) {
                        if (acc[j] > v)
                            acc[j] = v;
                    } else if (isMaximumType(type)) {
                        if (v > acc[j])
                            acc[j] = v;
                    } else {
                        acc[j] += double(h) * v;
                    }
                    weight[j] += h;

                    const double yv = (double(v) - ymin) * yscale;
                    if (!lineChart) {
                        const qint16 ex = pixel(int(px + barWidth));
                        const qint16 py = pixel(bottom - 1 - yv);
                        if (ex - lastX[j] > barWidth + 1)
                            connect = false;
                        if (connect) {
                            if (lastY[j] != py) {
                                painter.setPen(strokePen(m_colors.at(j), thickness));
                                painter.drawLine(QPointF(lastX[j], lastY[j]), QPointF(pxi, py));
                            }
                            painter.setPen(strokePen(stroke, thickness));
                            painter.drawLine(pxi, py, ex, py);
                        } else {
                            painter.setPen(strokePen(stroke, thickness));
                            painter.drawLine(pxi, py, colEnd, py);
                        }
                        lastX[j] = ex;
                        lastY[j] = py;
                    } else {
                        const qint16 cx = pixel(int(px + barWidth));
                        const qint16 py = pixel(bottom - 2 - yv);
                        const int centre = int(cx - barWidth * 0.5F);
                        if (cx - lastX[j] > barWidth + 1)
                            connect = false;
                        if (hovered) {
                            painter.setPen(strokePen(brightenColor(m_colors.at(j), 2.0F), 10));
                            painter.drawPoint(centre, py);
                        }
                        if (connect) {
                            painter.setPen(strokePen(m_colors.at(j), thickness));
                            painter.drawLine(int(lastX[j] - barWidth * 0.5F), lastY[j], centre, py);
                        } else {
                            painter.setPen(strokePen(stroke, thickness));
                            painter.drawLine(int(px + barWidth * 0.5F - 1), py, int(px + barWidth * 0.5F + 1), py);
                        }
                        lastX[j] = cx;
                        lastY[j] = py;
                    }
                }
                connect = true;
            }
        }
        if (px >= right + barWidth)
            break;
        px += barWidth;
        if (t > x1)
            break;
        t += kDayMs;
    }
    painter.setClipping(false);

    paintLegend(painter, graph, right, top, shown, acc, weight);
    graph.renderText(QObject::tr("Days: %1").arg(daysDrawn), short(left), short(top - 4), 0, Qt::black, graphFont,
                     true);
}

void gOverviewGraph::paintLegend(QPainter &painter, gGraph &graph, int right, int top, const QList<bool> &shown,
                                 const QList<double> &acc, const QList<double> &weight)
{
    const QFontMetrics metrics(graphFont ? *graphFont : QFont());
    const QRect letter = metrics.boundingRect(QStringLiteral("X"));
    const int xw = letter.width();
    const int xh = letter.height();
    int x = right - 3;
    const int y = top - 4;
    for (int j = 0; j < m_codes.size(); ++j) {
        if (!shown.at(j))
            continue;
        const ChannelID code = m_codes.at(j);
        const SummaryType type = m_types.at(j);
        const QString typeText = typeLabel(type, m_typeValues.at(j), true);
        QString name = schema::channel[code].label();
        if (name == graph.title() && !typeText.isEmpty())
            name = typeText;
        else
            name += QLatin1Char(' ') + typeText;

        double value = 0;
        if (weight.at(j) > 0)
            value = isMinimumType(type) || isMaximumType(type) ? acc.at(j) : acc.at(j) / weight.at(j);
        QString valueString;
        if (type == SummaryType::Hours) {
            valueString = hoursMinutes(secondsOfHours(value));
        } else {
            valueString = valueText(code, float(value));
        }
        const QString text = name + QStringLiteral(": ") + valueString;
        x -= metrics.boundingRect(text).width();
        graph.renderText(text, short(x), short(y), 0, Qt::black, graphFont, true);
        painter.fillRect(QRect(QPoint(x - xw - 4, top - graph.marginTop() - 1), QPoint(x - xw + int(xh / 1.8) - 5, top - 2)),
                         m_colors.at(j));
        x -= 2 * xw;
    }
}

QString gOverviewGraph::toolTipText(int day) const
{
    QString text = QLocale::system().toString(dateOfDay(day), QLocale::ShortFormat);
    const auto dayIt = m_values.constFind(day);
    Day *d = m_days.value(day, nullptr);
    if (dayIt == m_values.cend() || !d)
        return text + QStringLiteral("\r\n") + QObject::tr("No Data");
    for (int j = 0; j < m_codes.size(); ++j) {
        const auto value = dayIt->constFind(qint16(j + 1));
        if (!m_goodCodes.at(j) || value == dayIt->cend())
            continue;
        const SummaryType type = m_types.at(j);
        const QString typeText = typeLabel(type, m_typeValues.at(j), false);
        if (type == SummaryType::Sessions)
            text += QStringLiteral("\r\n") + typeText + QStringLiteral(": ") + QString::number(*value, 'f', 0);
        else
            text += QStringLiteral("\r\n") + schema::channel[m_codes.at(j)].label() + QLatin1Char(' ') + typeText
                    + QStringLiteral(": ") + valueText(m_codes.at(j), *value);
    }
    if (d->summaryOnly())
        text += QStringLiteral("\r\n") + QObject::tr("(Summary Only)");
    return text;
}

bool gOverviewGraph::mouseMoveEvent(QMouseEvent *event, gGraph *graph)
{
    graph->timedRedraw(0);
    const QPoint pos(int(event->position().x()), int(event->position().y()));
    // Before the first paint no column maps back to a day.
    if (!rect().contains(pos) || m_plotWidth + m_barWidth <= 0) {
        m_hoverDay = -1;
        return false;
    }
    const double msPerPixel = double(m_rangeEndPlusDay - m_rangeStart) / double(m_plotWidth + m_barWidth);
    const qint64 t = m_rangeStart + m_dayOffsetMs
                     + qint64(std::ceil((pos.x() - rect().left() - m_dayOffsetPx) * msPerPixel));
    m_hoverDay = int(t / kDayMs);
    graph->startTimeout(2000);

    const QPoint mouse = graph->graphView() ? graph->graphView()->lastMousePos() : pos;
    graph->ToolTip(toolTipText(m_hoverDay), mouse.x() + 20, mouse.y(), 4, 0);
    return false;
}

bool gOverviewGraph::mousePressEvent(QMouseEvent *event, gGraph *)
{
    return event->modifiers() & Qt::ShiftModifier;
}

bool gOverviewGraph::mouseReleaseEvent(QMouseEvent *event, gGraph *graph)
{
    if (event->modifiers() & Qt::ShiftModifier) {
        if (m_hoverDay < 0)
            mouseMoveEvent(event, graph);
        if (m_hoverDay > 0) {
            const QDate date = dateOfDay(m_hoverDay);
            if (graphHooks().openDailyDate)
                graphHooks().openDailyDate(date);
            return true;
        }
    }
    m_hoverDay = -1;
    graph->timedRedraw(2000);
    return false;
}

bool gOverviewGraph::keyPressEvent(QKeyEvent *, gGraph *)
{
    return false;
}
