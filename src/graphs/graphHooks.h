#pragma once

#include <QDate>
#include <QString>

#include <functional>

class QWidget;
class gGraphView;

// What the engine needs of the pages above it, which it may not include. The application fills
// these in at start-up; the engine checks each one before calling it.
class GraphHooks
{
public:
    // Re-applies the overview page's date range when owner is that page; false when it is not.
    std::function<bool(QWidget *owner)> overviewZoom;
    // The daily page's main graph view; null while there is no daily page.
    std::function<gGraphView *()> dailyGraphView;
    // The daily page, parent of the pop-out window; null while there is none.
    std::function<QWidget *()> dailyPage;
    // Adds a bookmark from start to end with a note to the daily page's day.
    std::function<void(qint64 start, qint64 end, const QString &note)> addBookmark;
    // Loads date in the daily page and makes that page the current one.
    std::function<void(const QDate &date)> openDailyDate;
    // The date the daily page shows.
    std::function<QDate()> dailyDate;
    // Hands one line to the debug log window.
    std::function<void(const QString &line)> appendLog;
};

// The process's hooks, empty until the application sets them.
GraphHooks &graphHooks();
