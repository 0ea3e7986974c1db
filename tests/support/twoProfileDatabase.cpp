#include "support/twoProfileDatabase.h"

#include "support/recordedRows.h"

bool TwoProfileDatabase::open()
{
    if (!TestDatabase::open())
        return false;
    m_jo = recordedrows::addProfile(*this, QStringLiteral("Jo"));
    m_sam = recordedrows::addProfile(*this, QStringLiteral("Sam"));
    return m_jo > 0 && m_sam > 0;
}
