#include "graphs/myDockWindow.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphHooks.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>

namespace {

// Room for a dock widget's title bar above its graph.
constexpr int titleBarHeight = 30;

// Guarded, so that a window destroyed with its parent page, without a close event, is forgotten too.
QPointer<MyDockWindow> &windowPointer()
{
    static QPointer<MyDockWindow> window;
    return window;
}

// Repaints every view inside the pop-out window, then the window.
void repaintPopoutWindow()
{
    MyDockWindow *window = MyDockWindow::popoutWindow();
    if (!window)
        return;
    const QList<gGraphView *> views = window->findChildren<gGraphView *>();
    for (gGraphView *view : views)
        view->update();
    window->update();
}

} // namespace

MyDockWindow::MyDockWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
}

MyDockWindow::~MyDockWindow() = default;

MyDockWindow *MyDockWindow::popoutWindow()
{
    return windowPointer().data();
}

void MyDockWindow::closeEvent(QCloseEvent *event)
{
    if (windowPointer() == this) {
        deleteLater();
        windowPointer() = nullptr;
    }
    QMainWindow::closeEvent(event);
}

// Part of the view, kept here beside the window it fills.
void gGraphView::popoutGraph()
{
    gGraph *source = m_popoutGraph;
    if (!source)
        return;

    QScreen *screen = QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 0;

    MyDockWindow *window = windowPointer().data();
    if (!window) {
        QWidget *page = graphHooks().dailyPage ? graphHooks().dailyPage() : nullptr;
        window = new MyDockWindow(page, Qt::Window);
        windowPointer() = window;
        window->resize(width(), 0);
    }

    auto *dock = new QDockWidget(window);
    dock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    dock->setMouseTracking(true);
    const int windowHeight = window->height();
    const int needed = int(float(windowHeight) + source->height() + float(titleBarHeight));
    qDebug() << "widget geometry" << dock->frameGeometry() << "title bar height" << titleBarHeight;

    if (available < needed) {
        // Not modal in the blocking sense: the caller, often a menu action, carries on at once.
        auto *box = new QMessageBox(QMessageBox::Warning, txtTitleWarning,
                                    tr("The popout window is full. You should capture the existing\n"
                                       "popout window, delete it, then pop out this graph again."),
                                    QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }

    qDebug() << "dock height" << windowHeight << "popout graph height" << source->height();
    window->resize(window->width(), needed);
    dock->setMinimumHeight(int(source->height() + float(titleBarHeight)));
    dock->resize(width(), int(float(titleBarHeight) + source->height()));
    qDebug() << "dock height resized to" << window->height() << "widget resized to" << dock->height();

    auto *view = new gGraphView(dock, this, nullptr);
    dock->setWidget(view);
    view->setMouseTracking(true);
    view->setDay(m_day);
    window->addDockWidget(Qt::BottomDockWidgetArea, dock, Qt::Vertical);
    if (!window->isVisible())
        window->show();

    QString title = source->title() + QStringLiteral(" - ");
    if (source->day()) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(source->minX(), QTimeZone::systemTimeZone()).date();
        const QLocale locale = QLocale::system();
        title += locale.toString(date, locale.dateFormat(QLocale::LongFormat));
    }
    dock->setWindowTitle(title);
    qDebug() << "original graph height is" << source->height();

    // Registering through the constructor puts the copy first in the empty view, under its title.
    auto *copy = new gGraph(title, view, source->title(), source->units(), int(source->height()),
                            source->group());
    copy->setHeight(source->height());

    copyLayers(source, copy);
    copy->setGroup(nextGroup());

    Day *day = source->day();
    copy->setDay(day);
    if (day)
        ++day->useCount;

    copy->SetXBounds(source->minX(), source->maxX());
    view->SetXBounds(source->minX(), source->maxX(), copy->group(), false);

    copy->setBlockSelect(false);
    copy->setYScalingMode(source->yScalingMode());
    copy->setSnapshot(false);
    copy->setShowTitle(true);
    qDebug() << "newgraph height" << copy->height() << "gv height" << view->height();

    connect(dock, &QDockWidget::visibilityChanged, window, [](bool) { repaintPopoutWindow(); });

    view->timedRedraw(0);
    QTimer::singleShot(50, view, [view]() {
        view->update();
        if (MyDockWindow *current = MyDockWindow::popoutWindow())
            current->update();
    });

    window->activateWindow();
    window->raise();
    activateWindow();
    raise();
}
