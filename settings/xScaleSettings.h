#pragma once
// The measurement scale's settings (section SCALE) as a value.
#include <cstdint>

class TProfileFile;

struct TScaleSettings {
    std::uint8_t Dims = 1;  // unit index: nm, um, mm, cm, m
    std::int32_t Value = 0;  // the mark is worth 10^Value units
    std::int32_t LMX = 0, LMY = 0, RMX = 100, RMY = 0;  // the mark's ends, image pixels
    bool Vertical = false;
    // A scale typed by the user: Pixels image pixels stand for Length units. In force when
    // Pixels > 0 (then it takes the place of the mark); stored as keys "Pixels" and
    // "Length", shortest decimal text that reads back to the same double.
    double Pixels = 0.0;
    double Length = 0.0;
    // Take the pixel size an image file records, when it records one ("FromFile"; stored
    // only when on or already in the file).
    bool FromFile = false;

    // Missing or unreadable keys keep the values already here. Only the low 8 bits of
    // the stored unit index are kept, whatever the file holds.
    void Load(const TProfileFile& ini);
    // Writes the seven keys of the mark; "Pixels" and "Length" only when a typed scale is
    // in force or the file already holds them (so that a typed scale given up is given up
    // in the file too, while files of users who never type one stay as they are); false
    // when a write did not reach the file.
    bool Save(TProfileFile& ini) const;
};
