#include "dialogs/screenFit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace screenfit {

namespace {

QMargins ownFrame(const QWidget *window)
{
    // The platform's answer: the widget's own note of its frame lags behind a window manager that
    // framed the window after it showed.
    if (const QWindow *handle = window->windowHandle(); handle && window->isVisible())
        return handle->frameMargins();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// Fits its window when shown, and again when the frame around it changes (the window manager
// framed it, which may come well after the window showed: it keeps the client where it was, so
// the frame would hang off the screen); a window the user moves or resizes keeps its frame, so it
// is left alone then.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Show) {
                if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
                    m_handle = handle;
                    handle->installEventFilter(this);
                }
                // Once the show has been handled: the window has its size and place by then.
                QTimer::singleShot(0, this, [this] { fit(); });
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (m_fitted && m_window->isVisible() && ownFrame(m_window) != m_frame)
                QTimer::singleShot(0, this, [this] { fit(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    void fit()
    {
        if (!m_window->isVisible())
            return;
        m_fitted = true;
        m_frame = ownFrame(m_window);
        fitOntoScreen(m_window);
    }

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    bool m_fitted = false;
    QMargins m_frame;
};

} // namespace

QRect availableArea(const QWidget *window)
{
    const QScreen *shownOn = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!shownOn)
        shownOn = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return shownOn ? shownOn->availableGeometry() : QRect();
}

QMargins frameMargins(const QWidget *window)
{
    const QMargins own = ownFrame(window);
    if (!own.isNull() || window->isVisible())
        return own;
    // Before the window is first shown its frame is not known: the framed window it belongs to, or
    // any framed one, tells what it will be.
    QList<const QWidget *> others;
    if (const QWidget *parent = window->parentWidget())
        others << parent->window();
    for (const QWidget *other : QApplication::topLevelWidgets())
        others << other;
    for (const QWidget *other : others) {
        if (other != window && other->isVisible() && other->isWindow() && !ownFrame(other).isNull())
            return ownFrame(other);
    }
    return QMargins();
}

QSize boundedToScreen(const QWidget *window, const QSize &wanted)
{
    const QRect available = availableArea(window);
    if (available.isEmpty())
        return wanted;
    const QMargins frame = frameMargins(window);
    return wanted.boundedTo(available.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
}

QRect fittedClient(const QRect &available, const QMargins &frame, const QRect &client, const QSize &least)
{
    const QRect room = available.marginsRemoved(frame);
    QRect placed(client.topLeft(), client.size().boundedTo(room.size()).expandedTo(least));
    if (placed.right() > room.right())
        placed.moveRight(room.right());
    if (placed.bottom() > room.bottom())
        placed.moveBottom(room.bottom());
    if (placed.left() < room.left())
        placed.moveLeft(room.left());
    if (placed.top() < room.top())
        placed.moveTop(room.top());
    return placed;
}

void fitOntoScreen(QWidget *window)
{
    if (window->isMaximized() || window->isFullScreen() || window->isMinimized())
        return;
    const QRect available = availableArea(window);
    if (available.isEmpty())
        return;
    const QMargins frame = ownFrame(window);
    const QRect client = window->geometry();
    const QRect placed = fittedClient(available, frame, client, window->minimumSize());
    // Placed by its client area: the frame the widget noted may be older than the one it has.
    if (placed != client)
        window->setGeometry(placed);
}

void keepOnScreen(QWidget *window)
{
    window->installEventFilter(new FrameWatch(window));
}

} // namespace screenfit
