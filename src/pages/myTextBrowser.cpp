#include "pages/myTextBrowser.h"

#include <QRegularExpression>
#include <QTextDocument>

QVariant MyTextBrowser::loadResource(int type, const QUrl &url)
{
    // Inline images are the document's own business; a file of that name is never looked for.
    static const QRegularExpression dataImage(QStringLiteral("^image/[^;]+;base64,.+={0,2}$"));
    if (type == QTextDocument::ImageResource && url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0
        && dataImage.match(url.path(QUrl::FullyDecoded)).hasMatch())
        return QVariant();
    return QTextBrowser::loadResource(type, url);
}
