#pragma once
// The detection with segmentation options: the same features as DetectDots when every
// option is off, otherwise
//   1. groups of band pixels joined through 4 or 8 neighbours, gathered depth first from
//      seeds in row-major order as DetectDots gathers them (left, right, below, above, then
//      for 8 the corners below-left, below-right, above-left, above-right), at most
//      FloodLimit pixels from one seed (no limit when 0); groups under 4 pixels dropped;
//   2. with FillHoles, each group takes its holes; a group lying in another's hole becomes
//      part of that one;
//   3. with SplitTouching, each group is split by the watershed of its distance transform
//      (kernel/xMaskOps.h); parts under 4 pixels are dropped;
//   4. the groups and parts, in row-major order of their first pixel, become features, merged
//      by the containment test as DetectDots merges them;
//   5. with ExcludeEdge, features with a pixel on the zone's border are dropped.
// Measures as TDot::Compute gives them over each feature's pixels.
#include <cstdint>
#include <vector>

#include "kernel/xDot.h"
#include "kernel/xOutline.h"
#include "kernel/xSegmentOptions.h"

// What the options changed, for the log.
struct TSegmentCounts {
    std::int32_t Enclosed = 0;     // groups taken into another's hole
    std::int32_t SplitParts = 0;   // features added by splitting
    std::int32_t EdgeDropped = 0;  // features dropped on the zone's border
};

// Arguments as DetectDots. outlines: when not null, receives each feature's outline.
// Options must be sanitized (TSegmentOptions::Sanitize).
void SegmentDots(const std::uint8_t* gray, std::int32_t width, std::int32_t height, std::int32_t left,
                 std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t filterMin,
                 std::int32_t filterMax, bool containment, const TSegmentOptions& options,
                 std::vector<TDot>& dots, std::vector<TOutline>* outlines = nullptr,
                 TSegmentCounts* counts = nullptr);
