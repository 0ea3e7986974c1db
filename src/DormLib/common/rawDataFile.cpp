#include "DormLib/common/rawDataFile.h"

#include <QFile>
#include <QFileInfo>

RawDataFile::RawDataFile(QFile &file)
    : RawDataDevice(file, QFileInfo(file).canonicalFilePath())
{
}
