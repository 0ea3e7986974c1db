#include "dialogs/screenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace screenfit {

QRect availableArea(const QWidget *window)
{
    const QScreen *shownOn = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!shownOn)
        shownOn = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return shownOn ? shownOn->availableGeometry() : QRect();
}

QSize boundedToScreen(const QWidget *window, const QSize &wanted)
{
    const QRect available = availableArea(window);
    if (available.isEmpty())
        return wanted;
    // Before the window is first shown its frame is not known and counts as nothing.
    const QSize border = window->frameGeometry().size() - window->size();
    return wanted.boundedTo(available.size() - border);
}

void fitOntoScreen(QWidget *window)
{
    if (window->isMaximized() || window->isFullScreen() || window->isMinimized())
        return;
    const QRect available = availableArea(window);
    if (available.isEmpty())
        return;
    const QSize inner = boundedToScreen(window, window->size());
    if (inner != window->size())
        window->resize(inner);
    // A window's position is its frame's.
    const QRect frame = window->frameGeometry();
    QRect placed(frame.topLeft(), window->size() + (frame.size() - window->geometry().size()));
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    if (placed.topLeft() != frame.topLeft())
        window->move(placed.topLeft());
}

} // namespace screenfit
