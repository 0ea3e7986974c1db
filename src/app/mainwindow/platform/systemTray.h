#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QObject;

// The desktop's notification area. The window talks to it only through this, so tests can put a
// recording fake in its place.
class SystemTray
{
public:
    virtual ~SystemTray() = default;

    // Whether the desktop has a tray that can show balloon messages.
    virtual bool canShowMessages() const = 0;
    // Shows the program's icon with its context menu (not owned).
    virtual void show(const QString &iconPath, QMenu *menu) = 0;
    // An information balloon shown for ms milliseconds.
    virtual void showMessage(const QString &title, const QString &text, int ms) = 0;

    using Factory = std::function<std::unique_ptr<SystemTray>(QObject *owner)>;
    // The tray the window is given; the real one unless a test has set another factory.
    static std::unique_ptr<SystemTray> create(QObject *owner);
    // An empty factory brings the real tray back.
    static void setFactory(Factory factory);
};
