#pragma once

#include <QString>

// An SpO2 above 100 % is no reading: a damaged byte, or the mark a device writes while no sensor
// is attached. Loaders store it as a gap, the way each treats a missing reading, and tell once per
// file. One instance per file read, on one thread.
class SpO2Readings
{
public:
    // where: "Class::method" that reads; source: the file (or recording) it reads.
    SpO2Readings(const QString &where, const QString &source);
    // Tells what report() has not told yet.
    ~SpO2Readings();

    SpO2Readings(const SpO2Readings &) = delete;
    SpO2Readings &operator=(const SpO2Readings &) = delete;

    static bool isReading(double percent) { return percent <= 100.0; }
    // A saturation of 0, like one above 100 %, is no reading.
    static bool isSaturation(double percent) { return percent > 0.0 && isReading(percent); }
    // Neither is a pulse of 0: what a device records for its channel while no sensor is attached.
    static bool isPulse(double bpm) { return bpm > 0.0; }

    // False, and counted, for a value above 100 %.
    bool accept(double percent);
    int refused() const { return m_refused; }
    // One warning for the source when it held any value above 100 %; later calls say nothing.
    void report();

private:
    QString m_where;
    QString m_source;
    int m_refused = 0;
    double m_highest = 0.0;
    bool m_reported = false;
};
