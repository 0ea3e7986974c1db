#include "DormLib/model/session.h"

#include "DormLib/database/respiratoryEventsRepository.h"

struct PreparedSessionEvents
{
};

bool Session::StoreEvents()
{
    return false;
}

bool Session::StoreEventsToDatabase()
{
    return false;
}

void Session::prepareEventsForStore(bool allowCompression)
{
    Q_UNUSED(allowCompression);
}

bool Session::LoadEventsFromDatabase()
{
    return false;
}

QList<RespiratoryEventRecord> Session::extractRespiratoryEvents()
{
    return {};
}

bool Session::StoreRespiratoryEvents()
{
    return false;
}
