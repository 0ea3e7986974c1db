#pragma once

#include "graphs/layer.h"

#include <QColor>
#include <QList>
#include <QString>

// One stretch of one sleep stage; times in ms since the epoch, clock-corrected.
struct StageSpan {
    qint64 start = 0;
    qint64 end = 0;
    qint32 stage = 0; // 0 Awake, 1 REM, 2 Light, 3 Deep
};

// The display name of stage 0 to 3; empty for any other number.
QString sleepStageName(int stage);

// Bar colours by stage number.
extern const QColor sleepStageColors[4];

// The night's sleep stages as a hypnogram: four bands, Awake at the top, Deep at the bottom, a
// rounded bar for each stretch in one stage and a faint line where the stage changes.
class gSleepStageChart : public Layer
{
public:
    explicit gSleepStageChart(ChannelID code);
    ~gSleepStageChart() override;

    Layer *Clone() override;
    void SetDay(Day *day) override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;

    const QList<StageSpan> &spans() const { return m_spans; }

    // The stage an event value stands for (-1 Awake ... -4 Deep), or -1 when it stands for none.
    static int stageOf(float value);
    // The hover text of a span.
    static QString spanText(const StageSpan &span);

private:
    QList<StageSpan> m_spans;
};
