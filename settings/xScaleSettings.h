#pragma once
// The measurement scale's settings (section SCALE) as a value.
#include <cstdint>

class TProfileFile;

struct TScaleSettings {
    std::uint8_t Dims = 1;  // unit index: nm, um, mm, cm, m
    std::int32_t Value = 0;  // the mark is worth 10^Value units
    std::int32_t LMX = 0, LMY = 0, RMX = 100, RMY = 0;  // the mark's ends, image pixels
    bool Vertical = false;

    // Missing or unreadable keys keep the values already here. Only the low 8 bits of
    // the stored unit index are kept, whatever the file holds.
    void Load(const TProfileFile& ini);
    // Writes all seven keys; false when a write did not reach the file.
    bool Save(TProfileFile& ini) const;
};
