#include "DormLib/common/appInfo.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/version.h"

QString getDataFolderName()
{
    const Version &version = getVersion();
    if (version.mPrerelease.isEmpty())
        return kDataFolderName;
    return kDataFolderName + QLatin1Char('-') + version.mPrerelease;
}
