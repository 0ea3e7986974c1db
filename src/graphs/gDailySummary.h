#pragma once

#include "graphs/layer.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// A summary of one CPAP night in three columns: the AHI and hours of use above the machine's
// details, a table of the day's event channels with their rates, and a pie of the respiratory
// event rates. Its height follows the table's rows; hovering a row shows the channel's description.
class gDailySummary : public Layer
{
public:
    gDailySummary();
    ~gDailySummary() override;

    void SetDay(Day *day) override;
    bool isEmpty() override;
    int minimumHeight() override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;
    bool mousePressEvent(QMouseEvent *event, gGraph *graph) override;
    bool mouseReleaseEvent(QMouseEvent *event, gGraph *graph) override;

    const QStringList &flagValues() const { return m_flagValues; }
    const QStringList &flagLabels() const { return m_flagLabels; }
    const QList<ChannelID> &flagCodes() const { return m_flagCodes; }
    const QList<QColor> &flagTextColours() const { return m_flagTextColours; }
    const QList<QColor> &flagBackgrounds() const { return m_flagBackgrounds; }
    const QList<ChannelID> &pieChannels() const { return m_pieChannels; }
    const QList<float> &pieValues() const { return m_pieValues; }
    float pieTotal() const { return m_pieTotal; }
    const QStringList &infoLines() const { return m_infoLines; }
    const QStringList &headlineValues() const { return m_headlineValues; }
    const QList<QColor> &headlineColours() const { return m_headlineColours; }
    float rowHeight() const { return m_rowHeight; }
    float labelWidth() const { return m_labelWidth; }
    float valueWidth() const { return m_valueWidth; }

    // White or black, whichever reads on background.
    static QColor textColourOn(const QColor &background);

private:
    void buildTable(Day *day, float hours);
    void buildInfo(Day *day, float hours);
    // Draws the headline boxes and the machine block; returns the column's width.
    double paintHeadlines(QPainter &painter, double left, double top);
    // Draws the rows of the enabled channels from x0, sized to fill the height.
    void paintTable(QPainter &painter, gGraph &graph, double x0, double top, double height);
    void paintPie(QPainter &painter, int px, int py, int side);

    QStringList m_flagValues;
    QStringList m_flagLabels;
    QList<ChannelID> m_flagCodes;
    QList<QColor> m_flagTextColours;
    QList<QColor> m_flagBackgrounds;
    QList<ChannelID> m_pieChannels;
    QList<float> m_pieValues;
    float m_pieTotal = 0;
    QStringList m_infoLines;
    QStringList m_headlineValues;
    QList<QColor> m_headlineColours;
    float m_rowHeight = 0;
    float m_labelWidth = 0;
    float m_valueWidth = 0;
    int m_minimumHeight = 0;
    bool m_empty = true;
};
