#pragma once

#include "DormLib/common/rawDataDevice.h"

class QFile;

// A read-only view of a file, named by the file's canonical path. Readers that transform a
// file's bytes on the way in derive from it and override reading and positioning.
class RawDataFile : public RawDataDevice
{
    Q_OBJECT

public:
    explicit RawDataFile(QFile &file);
};
