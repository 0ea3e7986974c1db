#pragma once

#include "graphs/gGraphView.h"

#include <QStringList>

// The texts the layers queued on the view, in order.
inline QStringList queuedTexts(const gGraphView &view)
{
    QStringList texts;
    for (const TextQue &item : view.textQueue())
        texts << item.text;
    return texts;
}
