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

TestZone::TestZone(const QByteArray &zone, const QDate &startedOn, Build build)
    : m_hadZone(qEnvironmentVariableIsSet("TZ"))
    , m_zone(qgetenv("TZ"))
    , m_edfZone(EDFInfo::timeZone)
{
    setZone(true, zone);
    const QTimeZone named = QTimeZone::systemTimeZone();
    EDFInfo::timeZone = build == EarlierBuild
        ? QTimeZone(named.offsetFromUtc(QDateTime(startedOn, QTime(12, 0), named)))
        : named;
}

TestZone::~TestZone()
{
    setZone(m_hadZone, m_zone);
    EDFInfo::timeZone = m_edfZone;
}
