#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

// Small makers of named widgets for the preferences form: each sets the object name and the
// properties the form fixes; the texts come later, in retranslateUi.
namespace prefform {

template <class W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template <class W>
W *make(QWidget *parent, const char *name)
{
    return named(new W(parent), name);
}

inline QSlider *slider(QWidget *parent, const char *name, int min, int max, int singleStep, int pageStep,
                       QSlider::TickPosition ticks, int tickInterval = 0)
{
    auto *s = named(new QSlider(Qt::Horizontal, parent), name);
    s->setRange(min, max);
    s->setSingleStep(singleStep);
    s->setPageStep(pageStep);
    s->setTickPosition(ticks);
    s->setTickInterval(tickInterval);
    return s;
}

inline QSpinBox *spin(QWidget *parent, const char *name, int min, int max, int step = 1)
{
    auto *s = make<QSpinBox>(parent, name);
    s->setRange(min, max);
    s->setSingleStep(step);
    return s;
}

inline QDoubleSpinBox *dspin(QWidget *parent, const char *name, double min, double max, int decimals,
                             double step = 1.0)
{
    auto *s = make<QDoubleSpinBox>(parent, name);
    // Decimals first: the range is rounded to them.
    s->setDecimals(decimals);
    s->setRange(min, max);
    s->setSingleStep(step);
    return s;
}

inline QComboBox *combo(QWidget *parent, const char *name, int items)
{
    auto *c = make<QComboBox>(parent, name);
    for (int i = 0; i < items; ++i)
        c->addItem(QString());
    return c;
}

inline QGroupBox *checkableGroup(QWidget *parent, const char *name)
{
    auto *g = make<QGroupBox>(parent, name);
    g->setCheckable(true);
    g->setChecked(true);
    return g;
}

} // namespace prefform
