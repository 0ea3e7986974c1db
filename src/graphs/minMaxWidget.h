#pragma once

#include <QWidget>

class gGraph;
class QComboBox;
class QDoubleSpinBox;
class QToolButton;

// The panel that sets how one graph scales its y axis: auto-fit, the channel's defaults, or a
// minimum and maximum the user types. Every change goes straight into the graph.
class MinMaxWidget : public QWidget
{
    Q_OBJECT

public:
    MinMaxWidget(gGraph *graph, QWidget *parent = nullptr);

    void createLayout();

    // The spin boxes' single step for an override range from lo to hi.
    static double stepFor(double lo, double hi);

    double step() const { return m_step; }
    QComboBox *modeBox() const { return m_modeBox; }
    QDoubleSpinBox *minimumBox() const { return m_minBox; }
    QDoubleSpinBox *maximumBox() const { return m_maxBox; }
    QToolButton *resetButton() const { return m_resetButton; }

public slots:
    void onMinChanged(double value);
    void onMaxChanged(double value);
    void onComboChanged(int index);
    void onResetClicked();

private:
    void applyStep(double lo, double hi);

    gGraph *m_graph = nullptr;
    QComboBox *m_modeBox = nullptr;
    QDoubleSpinBox *m_minBox = nullptr;
    QDoubleSpinBox *m_maxBox = nullptr;
    double m_step = 1.0;
    QToolButton *m_resetButton = nullptr;
};
