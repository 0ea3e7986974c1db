#include "graphs/graphHooks.h"

GraphHooks &graphHooks()
{
    static GraphHooks hooks;
    return hooks;
}
