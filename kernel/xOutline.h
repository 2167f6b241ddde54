#pragma once
// The traced outline of a feature: the closed boundaries between its pixels and the others,
// as polygons through pixel corners. Corner (x, y) is the top-left corner of picture pixel
// (x, y); a loop keeps only the corners where the boundary turns. Outer boundaries run
// clockwise on screen (y down), boundaries of holes counter-clockwise.
#include <cstdint>
#include <vector>

#include "settings/xScale.h"  // TPoint

struct TOutline {
    std::vector<TPoint> Points;
    // Loop k is Points[Loops[k], Loops[k + 1]) (the last up to Points.size()), closed from
    // its last corner back to its first.
    std::vector<std::int32_t> Loops;

    std::size_t LoopCount() const { return Loops.size(); }
    std::size_t LoopBegin(std::size_t k) const { return static_cast<std::size_t>(Loops[k]); }
    std::size_t LoopEnd(std::size_t k) const {
        return k + 1 < Loops.size() ? static_cast<std::size_t>(Loops[k + 1]) : Points.size();
    }
};
