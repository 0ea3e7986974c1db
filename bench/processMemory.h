#pragma once

// Resident memory of the running benchmark, read from Linux's /proc.

#include <QByteArray>
#include <QFile>

namespace processmemory {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Linux resets the peak (VmHWM) to the current resident size when "5" is written here.
inline bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace processmemory
