#pragma once
// Measurement scale: pixels to physical lengths. Its settings come in and go out as a
// TScaleSettings value; the scale itself never touches the settings file.
#include <cstdint>
#include <string>

#include "settings/xScaleSettings.h"

struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class TScale {
public:
    explicit TScale(const TScaleSettings& settings = {});  // takes the values, then Recalc
    TScale(const TScale&) = delete;
    TScale& operator=(const TScale&) = delete;

    // The values to store (section SCALE).
    TScaleSettings Settings() const;

    void SetMark(TPoint p1, TPoint p2);
    void SetValue(std::int32_t v);
    void Recalc();
    double Convert(double x) const { return Factor * x; }
    bool IsPlaced() const;
    std::int32_t MarkLength() const;
    std::int64_t MarkValue() const;
    const char* DimsName(bool shortName) const;
    double DimsFactor() const;

    std::uint8_t Dims = 1;
    std::int32_t Value = 0;
    std::int32_t LMX = 0, LMY = 0, RMX = 100, RMY = 0;
    double Factor = 0.0;
    // Factors outside this range are refused: with them, lengths and areas of real images
    // would underflow to zero or overflow to infinity.
    static constexpr double MinFactor = 1e-100;
    static constexpr double MaxFactor = 1e100;
    bool Vertical = false;

private:
    // Magnitude of the mark length behind Factor (0 until Recalc first finds a usable one).
    double UsedLength = 0.0;
};
