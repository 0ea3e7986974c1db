#include "pages/myTextBrowser.h"

QVariant MyTextBrowser::loadResource(int type, const QUrl &url)
{
    return QTextBrowser::loadResource(type, url);
}
