#pragma once
// The passing features of an analysis as a plug-in sees them: the data provider filled
// exactly as for a plug-in run and read through IData by the Stats plug-in's statistics
// unit. morvex-cli's JSON "stats" and features file and the Python module's `stats` come
// from here, so they agree with the Stats window to the bit.
#include <string>

#include "kernel/xKernel.h"
#include "xStats.h"

struct TPluginView {
    TStatsValues Stats;
    std::string DataFile;  // the Stats plug-in's data file (empty without passing features)
};

// Refills kernel's data provider with the zone and the features that pass the filters.
TPluginView ThroughDataProvider(TKernel& kernel);
