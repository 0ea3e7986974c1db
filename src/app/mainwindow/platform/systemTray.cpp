#include "app/mainwindow/platform/systemTray.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

class QtSystemTray : public SystemTray
{
public:
    explicit QtSystemTray(QObject *owner) : m_owner(owner) {}
    ~QtSystemTray() override { delete m_icon; }

    bool canShowMessages() const override
    {
        return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
    }
    void show(const QString &iconPath, QMenu *menu) override
    {
        if (!m_icon)
            m_icon = new QSystemTrayIcon(QIcon(iconPath), m_owner);
        m_icon->setContextMenu(menu);
        m_icon->setVisible(true);
    }
    void showMessage(const QString &title, const QString &text, int ms) override
    {
        if (m_icon)
            m_icon->showMessage(title, text, QSystemTrayIcon::Information, ms);
    }

private:
    QObject *m_owner;
    QSystemTrayIcon *m_icon = nullptr;
};

SystemTray::Factory &factory()
{
    static SystemTray::Factory current;
    return current;
}

} // namespace

std::unique_ptr<SystemTray> SystemTray::create(QObject *owner)
{
    if (factory())
        return factory()(owner);
    return std::make_unique<QtSystemTray>(owner);
}

void SystemTray::setFactory(Factory made)
{
    factory() = std::move(made);
}
