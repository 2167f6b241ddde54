#pragma once
// The histogram of the picture's zone, and the band an automatic threshold gives over it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kernel/xThreshold.h"

class TPic;

// The gray levels of the picture's gray source (Source()) inside the zone Left..Right,
// Top..Bottom, edges included, cut to the image; all zero without an image or when the cut
// zone is empty.
THistogram ZoneHistogram(const TPic& pic);

// hist, the histogram of zone `from` (Left, Top, Right, Bottom) of the same image, becomes
// the histogram of the picture's zone, counting only the pixels in one zone and not the
// other: a dragged edge costs the strip it swept, not the whole zone.
void MoveZoneHistogram(THistogram& hist, const TPic& pic, const std::array<std::int32_t, 4>& from);

// Sets the picture's band to band.Min..band.Max and renders it, through SetFilterMin and
// SetFilterMax in the order in which neither is clamped against the old limit. What the
// setters cannot give (a one-level band, limits outside GrayMin..GrayMax, or an old band
// in the wrong order, from a hand-edited settings file) is set on the fields directly.
void SetBand(TPic& pic, TAutoBand band);

// What ApplyAutoBand did.
struct TAutoBandResult {
    std::optional<double> Threshold;  // nullopt: no threshold, the band is unchanged
    TAutoBand Band{0, 0};             // the band set, when there is a threshold
    // Otherwise why, for a message: "automatic threshold otsu: the zone has a single gray level".
    std::string Error;
    // With a threshold, the log's line of it: "automatic threshold otsu: 121, band 122 to 245
    // (bright features)".
    std::string Summary;
};

// The automatic band of a method over the zone: the zone's histogram, its threshold, the
// band of bright (or dark) features over GrayMin..GrayMax (BandFromThreshold), set with
// SetBand. Without an image, or when the method gives no threshold, nothing changes.
TAutoBandResult ApplyAutoBand(TPic& pic, TThresholdMethod method, bool dark);
