#pragma once
// Operations on the small binary mask of one feature (its bounding box with a one-pixel
// frame of background around it): the Euclidean distance transform, the watershed split and
// the traced outline. Row-major, one byte per pixel, 1 = feature.
#include <cstdint>
#include <vector>

#include "kernel/xOutline.h"

struct TMask {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Bits;

    void Reset(std::int32_t width, std::int32_t height) {
        Width = width;
        Height = height;
        Bits.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    }
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x);
    }
};

// Squared Euclidean distance from each feature pixel to the nearest background pixel
// (exact, integers); 0 on background. The frame must be background.
void SquaredDistances(const TMask& mask, std::vector<std::int64_t>& d2);

// The parts of a feature split by a watershed on its distance transform: markers are the
// regional maxima (plateaus joined through 8 neighbours) at least depth deep, that is, no
// path to a higher maximum dips by less than depth below them (maxima of equal height
// joined by a path dipping less than depth make one marker); from them the
// basins grow by decreasing distance, ties taken first come first served, through
// connectivity neighbours. parts[i]: 1.. the basin of feature pixel i, 0 on background.
// Returns the number of parts (1 when nothing splits).
std::int32_t SplitByWatershed(const TMask& mask, std::int32_t connectivity, double depth,
                              std::vector<std::int32_t>& parts);

// The boundary loops of the mask's feature pixels; corners shifted by (dx, dy) (the mask's
// origin in the picture, frame included). With connectivity 4 pixels meeting only at a
// corner get separate loops; with 8 they share one.
void TraceOutline(const TMask& mask, std::int32_t connectivity, std::int32_t dx, std::int32_t dy,
                  TOutline& outline);
