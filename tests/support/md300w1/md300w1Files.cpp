#include "support/md300w1/md300w1Files.h"

#include <QTimeZone>

namespace md300w1files {

QByteArray datFile(const QList<DatRecord> &records, int count)
{
    const int n = count < 0 ? int(records.size()) : count;
    QByteArray out;
    out.append('\0');
    out.append(char(n & 0xFF));
    out.append(char((n >> 8) & 0xFF));
    for (const DatRecord &r : records) {
        const QDate d = r.at.date();
        const QTime t = r.at.time();
        const char record[11] = {0, 0, 0, char(d.year() - 2000), char(d.month()), char(d.day()),
                                 char(t.hour()), char(t.minute()), char(t.second()), char(r.spo2), char(r.pulse)};
        out.append(record, 11);
    }
    return out;
}

QList<DatRecord> secondsFrom(const QDate &date, const QTime &time, int count, quint8 spo2, quint8 pulse)
{
    // Read as UTC, the fields are any wall time the device's clock shows.
    const QDateTime first(date, time, QTimeZone::utc());
    QList<DatRecord> records;
    for (int i = 0; i < count; ++i)
        records.append(DatRecord{first.addSecs(i), spo2, pulse});
    return records;
}

} // namespace md300w1files
