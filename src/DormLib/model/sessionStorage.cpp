#include "DormLib/model/session.h"

bool Session::Store(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

bool Session::StoreToDatabase()
{
    return false;
}

bool Session::StoreSummaryToDatabase()
{
    return false;
}

bool Session::LoadSummary()
{
    return false;
}

bool Session::LoadFromDatabase()
{
    return false;
}
