#pragma once
// Display parameters: drawing colours and option flags. Their settings come in and go out
// as a TParamsSettings value; the application object owns the one the program uses, and
// a headless analysis makes its own.
#include <array>
#include <cstdint>

#include "settings/xParamsSettings.h"

class TParams {
public:
    explicit TParams(const TParamsSettings& settings = {});
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    // The values to store (sections COLORS and FLAGS).
    TParamsSettings Settings() const;

    static constexpr const std::int32_t (&DefaultColors)[9] = TParamsSettings::DefaultColors;
    // Indexed 1..8 and 1..7 as in the settings keys; element 0 is unused.
    std::array<std::int32_t, 9> Colors{};
    std::array<bool, 8> Flags{};
};
