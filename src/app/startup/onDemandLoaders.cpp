#include "app/startup/onDemandLoaders.h"

#include "DormLib/import/fileLoaders.h"
#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/loaders/dreem/dreemLoader.h"
#include "DormLib/loaders/somnopose/somnoposeLoader.h"
#include "DormLib/loaders/zeo/zeoLoader.h"

void registerOnDemandLoaders()
{
    registerFileLoader(QStringLiteral("Zeo"), [] { return std::make_unique<ZEOLoader>(); });
    registerFileLoader(QStringLiteral("Somnopose"), [] { return std::make_unique<SomnoposeLoader>(); });
    registerFileLoader(QStringLiteral("Dreem"), [] { return std::make_unique<DreemLoader>(); });
    registerFileLoader(QStringLiteral("AppleHealth"), [] { return std::make_unique<AppleHealthLoader>(); });
}
