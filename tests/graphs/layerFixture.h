#pragma once

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/layer.h"

#include "DormLib/profiles/applicationSettings.h"

#include "support/dayFixture.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRegion>

#include <memory>

// A day to fill, application settings and one graph of a view, for painting a single layer into an
// image. Make one per test function: the day and the settings start afresh.
struct LayerFixture {
    LayerFixture(const QString &graphName, int graphHeight)
        : settings(std::make_unique<ApplicationSettings>(nullptr)), fixture(std::make_unique<DayFixture>()),
          view(std::make_unique<gGraphView>())
    {
        appSettings = settings.get();
        graph = new gGraph(graphName, view.get(), graphName, QString(), graphHeight);
    }
    ~LayerFixture()
    {
        // The view goes while the day and the settings it may still read are there.
        view.reset();
        fixture.reset();
        appSettings = nullptr;
    }
    LayerFixture(const LayerFixture &) = delete;
    LayerFixture &operator=(const LayerFixture &) = delete;

    // The layer painted into a white image of size, in the plot area, with the texts it queued drawn
    // on top; those texts stay in queued.
    QImage paint(Layer &layer, const QRect &plot, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        layer.paint(painter, *graph, QRegion(plot));
        queued = view->textQueue();
        view->drawTextQueue(painter);
        return image;
    }

    std::unique_ptr<ApplicationSettings> settings;
    std::unique_ptr<DayFixture> fixture;
    std::unique_ptr<gGraphView> view;
    gGraph *graph = nullptr;
    QList<TextQue> queued;
};
