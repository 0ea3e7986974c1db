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
    sess->UpdateSummaries();
    sess->prepareEventsForStore(m_allowCompression);
    mach->handOverSession(sess);
}
