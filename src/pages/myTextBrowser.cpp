#include "pages/myTextBrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextDocument>

MyTextBrowser::MyTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MyTextBrowser::fitScrollBar);
}

QVariant MyTextBrowser::loadResource(int type, const QUrl &url)
{
    // Inline images are the document's own business; a file of that name is never looked for.
    static const QRegularExpression dataImage(QStringLiteral("^image/[^;]+;base64,.+={0,2}$"));
    if (type == QTextDocument::ImageResource && url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0
        && dataImage.match(url.path(QUrl::FullyDecoded)).hasMatch())
        return QVariant();
    return QTextBrowser::loadResource(type, url);
}

void MyTextBrowser::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitScrollBar();
}

void MyTextBrowser::fitScrollBar()
{
    // A table of the full width may be laid out a pixel wider than the page (the layout rounds its
    // columns), which showed a horizontal scroll bar over nothing to scroll.
    const double overflow = document()->size().width() - viewport()->width();
    setHorizontalScrollBarPolicy(overflow > 1.5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
