#include "graphs/minMaxWidget.h"

#include "graphs/gGraph.h"

#include "DormLib/common/displayStrings.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int overrideMode = 2;

} // namespace

MinMaxWidget::MinMaxWidget(gGraph *graph, QWidget *parent)
    : QWidget(parent)
    , m_graph(graph)
{
    m_step = 1.0;
    createLayout();
}

double MinMaxWidget::stepFor(double lo, double hi)
{
    const double d = hi - lo;
    if (d > 400)
        return 50;
    if (d > 100)
        return 10;
    if (d > 50)
        return 5;
    return 1;
}

void MinMaxWidget::applyStep(double lo, double hi)
{
    m_step = stepFor(lo, hi);
    m_minBox->setSingleStep(m_step);
    m_maxBox->setSingleStep(m_step);
}

void MinMaxWidget::createLayout()
{
    auto *layout = new QGridLayout;
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    m_modeBox = new QComboBox(this);
    m_modeBox->addItem(tr("Auto-Fit"), 0);
    m_modeBox->addItem(tr("Defaults"), 1);
    m_modeBox->addItem(tr("Override"), 2);
    m_modeBox->setToolTip(tr("The Y-Axis scaling mode, 'Auto-Fit' for automatic scaling, 'Defaults' for settings "
                             "according to manufacturer, and 'Override' to choose your own."));
    connect(m_modeBox, &QComboBox::activated, this, &MinMaxWidget::onComboChanged);

    m_minBox = new QDoubleSpinBox(this);
    m_minBox->setToolTip(tr("The Minimum Y-Axis value.. Note this can be a negative number if you wish."));
    m_maxBox = new QDoubleSpinBox(this);
    m_maxBox->setToolTip(tr("The Maximum Y-Axis value.. Must be greater than Minimum to work."));

    const int mode = m_graph ? m_graph->yScalingMode() : 0;
    const float lo = m_graph ? m_graph->RecMinY() : 0;
    const float hi = m_graph ? m_graph->RecMaxY() : 0;
    m_modeBox->setCurrentIndex(mode);
    for (QDoubleSpinBox *box : {m_minBox, m_maxBox}) {
        box->setEnabled(mode == overrideMode);
        box->setAlignment(Qt::AlignRight);
        box->setRange(-9999.0, 9999.99);
    }
    m_minBox->setValue(lo);
    m_maxBox->setValue(hi);
    applyStep(lo, hi);

    // Only now, so that setting the values up does not write them back.
    connect(m_minBox, &QDoubleSpinBox::valueChanged, this, &MinMaxWidget::onMinChanged);
    connect(m_maxBox, &QDoubleSpinBox::valueChanged, this, &MinMaxWidget::onMaxChanged);

    auto *modeLabel = new QLabel(tr("Scaling Mode"), this);
    QFont font = modeLabel->font();
    font.setWeight(QFont::Bold);
    auto *minLabel = new QLabel(txtMin, this);
    auto *maxLabel = new QLabel(txtMax, this);
    for (QLabel *label : {modeLabel, minLabel, maxLabel}) {
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    layout->addWidget(modeLabel, 0, 0);
    layout->addWidget(m_modeBox, 1, 0);
    layout->addWidget(minLabel, 0, 1);
    layout->addWidget(m_minBox, 1, 1);
    layout->addWidget(maxLabel, 0, 2);
    layout->addWidget(m_maxBox, 1, 2);

    m_resetButton = new QToolButton(this);
    m_resetButton->setIcon(QIcon(QStringLiteral(":/icons/refresh.png")));
    m_resetButton->setToolTip(tr("This button resets the Min and Max to match the Auto-Fit"));
    m_resetButton->setEnabled(mode == overrideMode);
    layout->addWidget(m_resetButton, 1, 3);
    connect(m_resetButton, &QToolButton::clicked, this, &MinMaxWidget::onResetClicked);

    setLayout(layout);
}

void MinMaxWidget::onMinChanged(double value)
{
    if (!m_graph)
        return;
    m_graph->setRecMinY(float(value));
    m_graph->timedRedraw(0);
}

void MinMaxWidget::onMaxChanged(double value)
{
    if (!m_graph)
        return;
    m_graph->setRecMaxY(float(value));
    m_graph->timedRedraw(0);
}

void MinMaxWidget::onComboChanged(int index)
{
    const bool editable = index == overrideMode;
    m_minBox->setEnabled(editable);
    m_maxBox->setEnabled(editable);
    m_resetButton->setEnabled(editable);
    if (!m_graph)
        return;
    m_graph->setYScalingMode(index);
    if (editable && std::fabs(m_graph->RecMaxY() - m_graph->RecMinY()) < 0.0001F)
        onResetClicked();
}

void MinMaxWidget::onResetClicked()
{
    if (!m_graph)
        return;
    const int mode = m_graph->yScalingMode();
    m_graph->setYScalingMode(0);
    float lo = m_graph->MinY();
    float hi = m_graph->MaxY();
    m_graph->roundY(lo, hi);
    m_graph->setRecMinY(lo);
    m_minBox->setValue(lo);
    m_graph->setRecMaxY(hi);
    m_maxBox->setValue(hi);
    applyStep(lo, hi);
    m_graph->setYScalingMode(mode);
}
