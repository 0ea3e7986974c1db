#include "DormLib/model/clockCorrections.h"

#include "DormLib/model/machine.h"

qint64 clockCorrectionForDate(const QList<TimeCorrectionSpan> &, const QDate &) { return 0; }
double driftCoefficientFromStored(double c1) { return c1; }
void Machine::setClockCorrections(const QList<TimeCorrectionSpan> &spans) { m_clockCorrections = spans; }
qint64 Machine::clockOffset(const QDate &) { return 0; }
