#pragma once

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/myScrollBar.h"

#include "testLayer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStringList>

namespace viewFixture {

constexpr qint64 kStart = 1709672400000;
constexpr qint64 kHour = 3600000;

// A stack of graphs 100, 200 and 100 pixels high in a view 300 pixels high, so that the vertical
// scale is 1: graph A spans y 0..100, B 104..304, C starts below the widget.
struct ViewFixture {
    ViewFixture()
    {
        view.setScrollBar(&scrollBar);
        a = addGraph(QStringLiteral("A"), 100);
        b = addGraph(QStringLiteral("B"), 200);
        c = addGraph(QStringLiteral("C"), 100);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(600, 300);
        view.show();
        view.updateScale();
        view.SetXBounds(kStart, kStart + 8 * kHour, 0, false);
    }
    gGraph *addGraph(const QString &name, int height)
    {
        auto *graph = new gGraph(name, &view, name, QString(), height);
        auto *layer = new TestLayer;
        layer->setBounds(kStart, kStart + 8 * kHour, 0, 10);
        graph->AddLayer(layer);
        graph->ResetBounds();
        return graph;
    }
    QStringList order() const
    {
        QStringList names;
        for (gGraph *graph : view.graphs())
            names << graph->name();
        return names;
    }
    gGraph *graph(const QString &name) const { return view.findGraph(name); }

    gGraphView view;
    MyScrollBar scrollBar;
    gGraph *a = nullptr;
    gGraph *b = nullptr;
    gGraph *c = nullptr;
};

// A pointer move sent straight to the view: the window system drops a move to where the pointer
// already is, which would tie each test to the one before.
inline void moveTo(QWidget &widget, const QPoint &pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace viewFixture

using namespace viewFixture;
