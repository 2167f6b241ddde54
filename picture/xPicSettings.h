#pragma once
// The picture's settings (sections ZONE and PICTURE) as a value.
#include <cstdint>

class TProfileFile;

struct TPicSettings {
    // The zone, image pixels, edges included. Left > Right marks a zone never set: the
    // first image then gets the whole picture.
    std::int32_t Left = 100;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool Filter = false;      // band colouring of the view
    std::int32_t Zoom = 2;    // index into the zoom table; the picture checks the range
    std::int32_t FilterMin = 0;
    std::int32_t FilterMax = 255;

    // Missing or unreadable keys keep the values already here.
    void Load(const TProfileFile& ini);
    // Writes ZONE (Left, Right, Top, Bottom), then PICTURE (Filter, Zoom, FilterMin,
    // FilterMax); false when a write did not reach the file.
    bool Save(TProfileFile& ini) const;
};
