#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Keeping a top-level window, frame and all, on the screen it is shown on.
namespace screenfit {

// The free area (less panels and docks) of the screen under the window's frame, or of the
// window's own screen; empty when there is no screen.
QRect availableArea(const QWidget *window);

// wanted, bounded by the room the window's screen has for its contents beside its frame.
QSize boundedToScreen(const QWidget *window, const QSize &wanted);

// Shrinks the window to its screen's free area, as far as its least size allows, and moves its
// frame inside that area. A maximised, full-screen or minimised window is left as it is.
void fitOntoScreen(QWidget *window);

} // namespace screenfit
