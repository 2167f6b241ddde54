#pragma once
// Measurement scale: pixels to physical lengths. Its settings come in and go out as a
// TScaleSettings value; the scale itself never touches the settings file.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

    // Places the mark from p1 to p2 (image pixels) and gives up a typed scale. A mark
    // drawn against the axis (leftwards, or upwards when vertical) is taken with its ends
    // swapped, so it covers the same pixels as the same drag made the other way.
    void SetMark(TPoint p1, TPoint p2);
    // A typed scale: `pixels` image pixels (any positive decimal) stand for `length` units
    // of unit `dims`; the factor is then exactly length / pixels, one correctly rounded
    // division. False, with nothing changed, when a value is not a finite positive number,
    // the unit is unknown, or the factor would be unusable.
    bool SetTyped(double pixels, double length, std::uint8_t dims);
    bool IsTyped() const { return Pixels > 0.0; }
    // The pixel size an image file records (metres along x and y), for FromFile; none
    // (nullopt) when the image has none or no image is open. With FromFile on and a size
    // given, the factor is that size in the unit of the list closest to it (the unit
    // changes to it), one correctly rounded division, and no mark is needed. Returns true
    // when the file's size is in force.
    bool UseFilePixelSize(const std::optional<std::pair<double, double>>& metres);
    bool FromFileInForce() const { return FileFactor > 0.0; }
    // What decides the factor: "file", "typed" or "mark".
    const char* Source() const;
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
    static bool UsableFactor(double f) { return f >= MinFactor && f <= MaxFactor; }
    bool Vertical = false;
    // The typed scale (0: none; the mark and Value decide the factor).
    double Pixels = 0.0;
    double Length = 0.0;
    bool FromFile = false;

private:
    // The factor from the file's pixel size (0: none in force).
    double FileFactor = 0.0;
    // Magnitude of the mark length behind Factor (0 until Recalc first finds a usable one).
    double UsedLength = 0.0;
};
