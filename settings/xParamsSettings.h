#pragma once
// The display parameters' settings (sections COLORS and FLAGS) as a value.
#include <array>
#include <cstdint>

class TProfileFile;

struct TParamsSettings {
    static constexpr std::int32_t DefaultColors[9] = {0, 65535, 65280, 32896, 32768,
                                                      12639424, 12639424, 16776960, 255};
    // Indexed 1..8 and 1..7 as in the settings keys CL_n and F_n; element 0 is unused.
    std::array<std::int32_t, 9> Colors{0, 65535, 65280, 32896, 32768, 12639424, 12639424, 16776960, 255};
    std::array<bool, 8> Flags{false, true, true, true, true, true, true, true};

    // Missing or unreadable keys keep the values already here.
    void Load(const TProfileFile& ini);
    // Writes the eight colours, then the seven flags; false when a write did not reach the file.
    bool Save(TProfileFile& ini) const;
};
