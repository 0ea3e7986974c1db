#include "DormLib/loaders/builtinLoaders.h"

#include "DormLib/loaders/fpicon/fpiconLoader.h"
#include "DormLib/loaders/md300w1/md300w1Loader.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/loaders/prisma/prismaVentLoader.h"
#include "DormLib/loaders/prs1/prs1Loader.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/viatom/viatomLoader.h"
#include "DormLib/loaders/weinmann/weinmannLoader.h"

void registerBuiltinLoaders()
{
    PRS1Loader::Register();
    ResmedLoader::Register();
    FPIconLoader::Register();
    WeinmannLoader::Register();
    MD300W1Loader::Register();
    ViatomLoader::Register();
    PrismaLoader::Register();
    PrismaVentLoader::Register();
}
