#pragma once
// The picture's settings (sections ZONE and PICTURE) as a value.
#include <cstdint>

#include "platform/ImageFile.h"  // DefaultMaxPixels

class TProfileFile;

struct TPicSettings {
    // The zone, image pixels, edges included. Left > Right marks a zone never set: the
    // first image then gets the whole picture.
    std::int32_t Left = 100;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    // Size of the image the zone belongs to (0: not known, as in files written before it
    // was kept). Stored with the zone as "ImageWidth" and "ImageHeight" once known.
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    bool Filter = false;      // band colouring of the view
    std::int32_t Zoom = 2;    // index into the zoom table; the picture checks the range
    std::int32_t FilterMin = 0;
    std::int32_t FilterMax = 255;
    // Larger pictures are refused when opened. Stored only when it is not the default, so
    // that settings files of users who never change it stay as they are; a value below 1
    // in the file means the default.
    std::int64_t MaxPixels = DefaultMaxPixels;

    // Missing or unreadable keys keep the values already here.
    void Load(const TProfileFile& ini);
    // Writes ZONE (Left, Right, Top, Bottom, and ImageWidth, ImageHeight when known), then PICTURE (Filter, Zoom, FilterMin,
    // FilterMax, and MaxPixels when it is not the default); false when a write did not
    // reach the file.
    bool Save(TProfileFile& ini) const;
};
