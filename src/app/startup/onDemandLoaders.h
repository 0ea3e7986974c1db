#pragma once

// Names the file loaders the window builds for one import at a time: "Zeo", "Somnopose", "Dreem"
// and "AppleHealth" (the registry keeps its own Apple Health loader as well).
void registerOnDemandLoaders();
