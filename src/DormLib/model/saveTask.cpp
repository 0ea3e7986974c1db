#include "DormLib/model/saveTask.h"

#include "DormLib/database/eventDataRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"

SaveTask::SaveTask(Session *s, Machine *m)
    : sess(s)
    , mach(m)
    , m_allowCompression(EventDataRepository::compressionAllowed())
{
}

SaveTask::~SaveTask() = default;

void SaveTask::run()
{
    // Lists still in the database are not fetched from here: the connection is not this thread's.
    // Such a session goes on as it is, and its stored lists are left alone.
    if (sess->eventsLoaded()) {
        sess->UpdateSummaries();
        sess->prepareEventsForStore(m_allowCompression);
    }
    mach->handOverSession(sess);
}
