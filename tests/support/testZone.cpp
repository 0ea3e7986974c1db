#include "support/testZone.h"

#include "DormLib/import/edfInfo.h"

#include <QDateTime>

#include <ctime>

namespace {

void setZone(bool set, const QByteArray &zone)
{
    if (set)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace

TestZone::TestZone(const QByteArray &zone, const QDate &startedOn)
    : m_hadZone(qEnvironmentVariableIsSet("TZ"))
    , m_zone(qgetenv("TZ"))
    , m_edfZone(EDFInfo::timeZone)
{
    setZone(true, zone);
    EDFInfo::timeZone = QTimeZone(QDateTime(startedOn, QTime(12, 0)).offsetFromUtc());
}

TestZone::~TestZone()
{
    setZone(m_hadZone, m_zone);
    EDFInfo::timeZone = m_edfZone;
}
