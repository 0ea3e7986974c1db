#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

// One dot of the drift plot: a day and an offset in ms.
struct DriftPlotPoint
{
    QDate date;
    double value = 0;
};

// Clock offsets (ms) against days: observations as dots, the drift model in force as a grey dashed
// line, a new fit as a red line. Draws only what its owner hands it.
class DriftPlotWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DriftPlotWidget(QWidget *parent);

    // Replaces the dots and drops the fit line.
    void setObservations(const QList<DriftPlotPoint> &points);
    void setFitLine(double intercept, double slope);
    void clearFitLine();
    void setExistingModel(double intercept, double slope);
    void clearExistingModel();
    void setReferencePoints(const QList<DriftPlotPoint> &points);
    void clearReferencePoints();
    // The days a model line alone is drawn over; no repaint of its own.
    void setDateRange(const QDate &start, const QDate &end);
    void clear();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line
    {
        bool shown = false;
        double intercept = 0;
        double slope = 0;
        double valueOn(const QDate &date) const;
    };

    QList<DriftPlotPoint> m_observations;
    Line m_fit;
    Line m_model;
    QList<DriftPlotPoint> m_references;
    QDate m_rangeStart;
    QDate m_rangeEnd;
};
