#include "DormLib/loaders/builtinLoaders.h"

#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/loaders/prs1/prs1Loader.h"
#include "DormLib/loaders/resmed/resmedLoader.h"

void registerBuiltinLoaders()
{
    PRS1Loader::Register();
    ResmedLoader::Register();
    AppleHealthLoader::Register();
}
