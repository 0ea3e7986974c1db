#include "DormLib/loaders/builtinLoaders.h"

#include "DormLib/loaders/prs1/prs1Loader.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/weinmann/weinmannLoader.h"

void registerBuiltinLoaders()
{
    PRS1Loader::Register();
    ResmedLoader::Register();
    WeinmannLoader::Register();
}
