#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Keeping a top-level window, frame and all, on the screen it is shown on.
namespace screenfit {

// The free area (less panels and docks) of the screen under the window's frame, or of the
// window's own screen; empty when there is no screen.
QRect availableArea(const QWidget *window);

// The window manager's frame around the window: its own once it is framed, else that of another
// framed top-level window (a dialog is framed as its main window is); none while nothing is framed.
QMargins frameMargins(const QWidget *window);

// wanted, bounded by the room the window's screen has for its contents beside its frame.
QSize boundedToScreen(const QWidget *window, const QSize &wanted);

// Where the client area goes so that it and its frame lie inside available: shrunk as far as
// least allows (never below it), then moved by as little as it takes; the top left corner wins
// over the bottom right when the window cannot fit.
QRect fittedClient(const QRect &available, const QMargins &frame, const QRect &client, const QSize &least);

// Shrinks the window to its screen's free area, as far as its least size allows, and moves its
// frame inside that area. A maximised, full-screen or minimised window is left as it is.
void fitOntoScreen(QWidget *window);

// Fits the window onto its screen each time it is shown, and again once the window manager has
// framed it (the frame is known only some time after the window first shows).
void keepOnScreen(QWidget *window);

} // namespace screenfit
