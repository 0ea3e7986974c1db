#pragma once

#include "DormLib/import/importTask.h"

class Machine;
class Session;

// Readies one changed session for storing: updates its summaries and builds the images of its
// event lists, then hands it to its machine, which stores it on the connection's thread. Only a
// session whose event lists are in memory is readied (Machine::Save reads stored ones first).
// Neither pointer is owned.
class SaveTask : public ImportTask
{
public:
    // Made on the connection's thread: reads whether event images may be compressed.
    SaveTask(Session *s, Machine *m);
    ~SaveTask() override;

    void run() override;

private:
    Session *sess;
    Machine *mach;
    bool m_allowCompression;
};
