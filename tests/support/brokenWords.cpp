#include "support/brokenWords.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

QStringList brokenWords(QTextDocument *document)
{
    document->documentLayout()->documentSize();
    QStringList broken;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const int end = layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
            // A <br> ends its line with a line separator, which the finder does not count.
            if (text.at(end - 1) == QChar::LineSeparator)
                continue;
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
            breaks.setPosition(end);
            if (!breaks.isAtBoundary())
                broken << text.left(end) + QLatin1Char('|') + text.mid(end);
        }
    }
    return broken;
}
