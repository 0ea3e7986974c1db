#pragma once

#include <functional>

class QWidget;

// What the engine needs of the pages above it, which it may not include. The application fills
// these in at start-up; the engine checks each one before calling it.
class GraphHooks
{
public:
    // Re-applies the overview page's date range when owner is that page; false when it is not.
    std::function<bool(QWidget *owner)> overviewZoom;
};

// The process's hooks, empty until the application sets them.
GraphHooks &graphHooks();
