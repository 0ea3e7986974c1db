#pragma once

// Moves the graph layouts that Quilm 1.x kept as files in the data folder into graph_layouts, and
// deletes each file once the transaction that stored it has committed. A file whose contents were
// not stored stays and is tried again at the next call, so both are safe to call at every start.
// GUI thread (the shared connection's); they keep no state.

// The named layouts shared by all profiles, from "layoutSettings": each view in a transaction of
// its own. The folder goes once nothing is left in it.
void importLegacyNamedLayouts();

// Each profile's current daily and overview layout from its folder under "Profiles": all in one
// transaction.
void importLegacyProfileLayouts();
