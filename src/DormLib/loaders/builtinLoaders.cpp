#include "DormLib/loaders/builtinLoaders.h"

#include "DormLib/loaders/apex/apexLoader.h"
#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/loaders/bmc/bmcG3xLoader.h"
#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/loaders/contec/cms50Loader.h"
#include "DormLib/loaders/contec/cms50f37Loader.h"
#include "DormLib/loaders/fpicon/fpiconLoader.h"
#include "DormLib/loaders/intellipap/intellipapLoader.h"
#include "DormLib/loaders/md300w1/md300w1Loader.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/loaders/prisma/prismaVentLoader.h"
#include "DormLib/loaders/prs1/prs1Loader.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/resvent/resventLoader.h"
#include "DormLib/loaders/sefam/sefamLoader.h"
#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"
#include "DormLib/loaders/viatom/viatomLoader.h"
#include "DormLib/loaders/vrem/vremLoader.h"
#include "DormLib/loaders/weinmann/weinmannLoader.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"

void registerBuiltinLoaders()
{
    PRS1Loader::Register();
    ResmedLoader::Register();
    IntellipapLoader::Register();
    SleepStyleLoader::Register();
    FPIconLoader::Register();
    WeinmannLoader::Register();
    CMS50Loader::Register();
    CMS50F37Loader::Register();
    MD300W1Loader::Register();
    ViatomLoader::Register();
    PrismaLoader::Register();
    PrismaVentLoader::Register();
    ResventLoader::Register();
    BmcLoader::Register();
    BmcG3xLoader::Register();
    VREMLoader::Register();
    YuwellLoader::Register();
    SefamLoader::Register();
    ApexLoader::Register();
    AppleHealthLoader::Register();
}
