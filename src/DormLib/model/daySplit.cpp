#include "DormLib/model/machine.h"

#include "DormLib/model/session.h"

bool Machine::AddSplitSession(Session *s, bool allowOldSessions) { return AddSession(s, allowOldSessions, false); }
QList<Session *> Machine::SplitSession(Session *) { return {}; }
