#include "support/md300w1/md300w1Files.h"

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

} // namespace md300w1files
