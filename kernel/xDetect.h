#pragma once
// Feature detection over the zone of a gray image: every 4-connected group of pixels whose
// gray level lies in the band becomes a feature (at most FloodLimit pixels from one seed, groups
// under 4 pixels dropped, optionally merged when one radius circle lies inside another).
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/xDot.h"

// gray: width x height bytes, row-major. The zone (left..right, top..bottom, inclusive) must
// lie inside the image. Pixels with filterMin <= gray <= filterMax belong to the band.
// dots is cleared and receives the features in the order of their seeds in the row-major
// scan, with their measures and without pixel lists.
// The detection's working memory (tens of megabytes on large images), kept from one call to
// the next by a caller that analyses again and again (the desktop program): its pages are
// then mapped and faulted in once, not on every analysis. Not shared between threads.
class TDetectWorkspace {
public:
    TDetectWorkspace();
    ~TDetectWorkspace();
    TDetectWorkspace(const TDetectWorkspace&) = delete;
    TDetectWorkspace& operator=(const TDetectWorkspace&) = delete;
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

// The largest number of pixels one seed gathers.
inline constexpr std::int32_t FloodLimit = 10000;

// workspace: memory kept for the next call, or null (the call's own, freed at its end).
// floodLimit: the most pixels one seed gathers in place of FloodLimit (a larger connected
// group is cut as the flood cuts it); 0: no limit, every connected group one feature.
void DetectDots(const std::uint8_t* gray, std::int32_t width, std::int32_t height,
                std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                std::int32_t filterMin, std::int32_t filterMax, bool containment,
                std::vector<TDot>& dots, TDetectWorkspace* workspace = nullptr,
                std::int32_t floodLimit = FloodLimit);
