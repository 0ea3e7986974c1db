#include "support/resmed/strFileBuilder.h"

#include <cmath>

namespace strfile {

edfwriter::Signal signal(const QByteArray &label, const QVector<double> &values, double gain, int perRecord)
{
    QVector<qint16> samples;
    samples.reserve(values.size());
    for (double v : values)
        samples << qint16(std::lround(v / gain));
    edfwriter::Signal s = edfwriter::dataSignal(label, perRecord, samples);
    s.physicalMinimum = QByteArray::number(-32768 * gain, 'g', 7);
    s.physicalMaximum = QByteArray::number(32767 * gain, 'g', 7);
    return s;
}

edfwriter::File file(const QDate &first, int days, const QString &serial, const QList<edfwriter::Signal> &signalList)
{
    edfwriter::File f;
    f.recording = "Startdate " + first.toString(QStringLiteral("dd-MMM-yyyy")).toUpper().toLatin1() + " SRN="
                  + serial.toLatin1() + " MID=36 VID=39";
    f.startDate = first.toString(QStringLiteral("dd.MM.yy")).toLatin1();
    f.startTime = "12.01.00";
    f.recordCount = QByteArray::number(days);
    f.recordDuration = "86400";
    f.signalList = signalList;
    return f;
}

edfwriter::File maskFile(const QDate &first, const QVector<double> &on, const QVector<double> &off,
                         const QString &serial, const QList<edfwriter::Signal> &extra)
{
    QVector<double> events;
    for (double v : on)
        events << (v >= 0 ? 2 : 0);
    QList<edfwriter::Signal> signalList{ signal("MaskOn", on), signal("MaskOff", off), signal("MaskEvents", events) };
    signalList << extra;
    return file(first, int(on.size()), serial, signalList);
}

} // namespace strfile
