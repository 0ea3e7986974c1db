#pragma once

#include <QDesktopServices>
#include <QList>
#include <QUrl>

// Opens a link in the desktop's browser or file manager. Tests put a recording opener in place so
// that a click on a link opens nothing on the machine running them.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

class DesktopUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

// For tests: remembers what it was asked to open and opens nothing.
class RecordingUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

inline UrlOpener *&urlOpenerSlot()
{
    static DesktopUrlOpener desktop;
    static UrlOpener *current = &desktop;
    return current;
}
// The opener in use; the desktop's unless a test set another.
inline UrlOpener &urlOpener() { return *urlOpenerSlot(); }
// Not owned; null puts the desktop's opener back.
inline void setUrlOpener(UrlOpener *opener)
{
    static DesktopUrlOpener desktop;
    urlOpenerSlot() = opener ? opener : static_cast<UrlOpener *>(&desktop);
}
