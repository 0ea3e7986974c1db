#pragma once

#include "support/edfWriter.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVector>

// Small ResMed STR summary files for tests: one record per day, signalList given in physical
// values at a chosen gain.
namespace strfile {

// A signal with perRecord samples per record; values are physical and written as
// round(value / gain) on the full 16-bit digital range.
edfwriter::Signal signal(const QByteArray &label, const QVector<double> &values, double gain = 1.0,
                         int perRecord = 1);

// An STR file of days records from first, its header carrying serial.
edfwriter::File file(const QDate &first, int days, const QString &serial, const QList<edfwriter::Signal> &signalList);

// A file with one mask pair per day (minutes after noon; -1 for none) and its mask events,
// plus any extra signalList.
edfwriter::File maskFile(const QDate &first, const QVector<double> &on, const QVector<double> &off,
                         const QString &serial, const QList<edfwriter::Signal> &extra = {});

} // namespace strfile
