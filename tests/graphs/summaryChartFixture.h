#pragma once

#include "layerFixture.h"

#include "graphs/gSummaryChart.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/schema.h"

#include "graphs/graphGlobals.h"
#include "support/testFiles.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>

// A profile whose days the test files by date, and one graph to paint a summary chart over a range
// of them. Local time is UTC (set by the test's initTestCase).
struct SummaryChartFixture : LayerFixture {
    SummaryChartFixture() : LayerFixture(QStringLiteral("Summary"), 200)
    {
        set(QStringLiteral("PrefCalcMiddle"), 0);
        set(QStringLiteral("PrefCalcPercentile"), 95.0);
        set(QStringLiteral("PrefCalcMax"), 0);
        set(QStringLiteral("ComplianceHours"), 4.0);
        set(QStringLiteral("CalculateRDI"), false);
    }

    // Once per test process: local time UTC, C locale, display strings, channel registry (the
    // data tables read channel ids before any fixture exists) and graph fonts.
    static void setUpProcess()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale::c());
        initializeStrings();
        if (!schema::channelsInitialized)
            schema::init();
        initGraphGlobals();
    }

    Profile *profile() const { return fixture->profile; }

    // Sets a profile setting and refreshes the cached values, as a load does.
    void set(const QString &key, const QVariant &value)
    {
        (*profile())[key] = value;
        profile()->cpap->refreshCache();
        profile()->session->refreshCache();
        profile()->appearance->refreshCache();
        profile()->general->refreshCache();
    }

    static qint64 at(const QDate &date, double hours)
    {
        return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch() + qint64(hours * 3600000.0);
    }

    // A session of m filed into the profile's day of date, from start to end hours after its midnight.
    Session *add(const QDate &date, Machine *m, double start, double end)
    {
        Session *s = fixture->make(m, at(date, start), at(date, end));
        profile()->addDay(date)->addSession(s);
        return s;
    }
    Session *cpap(const QDate &date, double hours) { return add(date, fixture->cpap, 0, hours); }

    // The chart becomes a layer of the graph, which owns it and takes its y range from it.
    template <typename Chart>
    Chart *own(Chart *chart)
    {
        graph->AddLayer(chart);
        return chart;
    }

    // The graph shows the days first to last.
    void show(const QDate &first, const QDate &last)
    {
        graph->SetXBounds(at(first, 0), QDateTime(last, QTime(23, 59, 59)).toMSecsSinceEpoch());
    }

    // The chart painted into a plot of width x 100 pixels at (10, 30), texts drawn on top.
    QImage paintChart(Layer &chart, int width = 300)
    {
        return paint(chart, QRect(10, 30, width, 100), QSize(width + 20, 140));
    }

    // Keeps a picture for looking at, in the tests' picture folder.
    static bool keep(const QImage &image, const QString &name)
    {
        return image.save(testfiles::picturePath(name + QStringLiteral(".png")));
    }
};
