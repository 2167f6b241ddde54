#pragma once
// The kernel's settings (section KERNEL) as a value.
#include <cstdint>
#include <string>

#include "kernel/xSegmentOptions.h"

class TProfileFile;

struct TKernelSettings {
    std::string FileName;   // the image last opened
    bool Preload = true;    // open it again at start
    bool ShowDots = true;   // draw the outlines of passing features
    bool FFilter = true;    // fill filter on, threshold FBarrier per cent
    std::int32_t FBarrier = 50;
    bool RFilter = true;    // radial filter on, threshold RBarrier per cent of the largest radius
    std::int32_t RBarrier = 25;
    bool FillRad = true;    // measure radii by the fill radius rather than the maximal one
    TSegmentOptions Segment;    // how features are cut out of the band (all off: as specified)
    bool ShowContours = false;  // draw traced outlines instead of circles
    bool ShowNumbers = false;   // draw each feature's number (list position from 1)

    // Missing or unreadable keys keep the values already here.
    void Load(const TProfileFile& ini);
    // Writes the eight keys of the section, and the keys of the options and display choices
    // that differ from their defaults or are in the file already; false when a write did not
    // reach the file.
    bool Save(TProfileFile& ini) const;
};
