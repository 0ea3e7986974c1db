#include "graphs/gStatsLine.h"

#include "graphs/gGraph.h"
#include "graphs/graphGlobals.h"

#include "DormLib/model/day.h"

#include <QFontMetrics>
#include <QRegion>

#include <algorithm>

namespace {

// Room the label takes in the graph's left margin, in pixels.
constexpr int kLabelInset = 60;

QString statText(const char *prefix, float value)
{
    return QLatin1String(prefix) + QString::number(value, 'f', 2);
}

} // namespace

gStatsLine::gStatsLine(ChannelID code, const QString &label)
    : Layer(code)
    , m_label(label)
{
}

gStatsLine::~gStatsLine() = default;

void gStatsLine::SetDay(Day *day)
{
    Layer::SetDay(day);
    if (!day)
        return;
    m_min = day->Min(code());
    m_max = day->Max(code());
    m_avg = day->wavg(code());
    m_p90 = day->p90(code());
    m_minText = statText("Min=", m_min);
    m_maxText = statText("Max=", m_max);
    m_avgText = statText("Avg=", m_avg);
    m_p90Text = statText("90%=", m_p90);
}

int gStatsLine::minimumHeight()
{
    const int line = graphFont ? QFontMetrics(*graphFont).height() : 0;
    return std::max(Layer::minimumHeight(), line);
}

void gStatsLine::paint(QPainter &, gGraph &graph, const QRegion &region)
{
    if (!visible())
        return;
    const QRect rect = region.boundingRect();
    const int left = rect.left();
    const int y = rect.top() + 4;
    // The region's width plus the label's inset, in five equal columns.
    const int column = (rect.right() - left + 1 + kLabelInset) / 5;
    const QString *texts[] = {&m_label, &m_minText, &m_maxText, &m_avgText, &m_p90Text};
    int x = left - kLabelInset;
    for (const QString *text : texts) {
        graph.renderText(*text, short(x), short(y), 0, Qt::black, graphFont, true);
        x += column;
    }
}
