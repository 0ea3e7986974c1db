#include "graphs/dottedLine.h"

#include "DormLib/model/day.h"

#include <QDebug>

float DottedLine::calc(Day *day)
{
    if (!day) {
        qWarning() << "DottedLine::calc called with null day object";
        return 0;
    }
    m_available = day->channelExists(m_code);
    m_value = day->calcValue(m_code, calcType(m_type));
    return m_value;
}
