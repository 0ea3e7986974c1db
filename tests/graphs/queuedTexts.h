#pragma once

#include "graphs/gGraphView.h"

#include <QStringList>

// The texts of a queue, in order.
inline QStringList queuedTexts(const QList<TextQue> &queue)
{
    QStringList texts;
    for (const TextQue &item : queue)
        texts << item.text;
    return texts;
}

// The texts the layers queued on the view, in order.
inline QStringList queuedTexts(const gGraphView &view)
{
    return queuedTexts(view.textQueue());
}
