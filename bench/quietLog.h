#pragma once

// Benchmarks print their own figures; the program's debug lines would drown them.

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace benchlog {

// A message handler that drops debug lines and prints the rest to standard error.
inline void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace benchlog
