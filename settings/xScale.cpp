#include "settings/xScale.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "console/xConsole.h"

namespace {

struct TUnit {
    const char* Short;
    const char* Long;
    double Metres;
};

constexpr TUnit Units[] = {
    {"nm", "nanometre", 1e-9},
    {"um", "micrometre", 1e-6},
    {"mm", "millimetre", 0.001},
    {"cm", "centimetre", 0.01},
    {"m", "metre", 1.0},
};
constexpr TUnit UnknownUnit = {"unknown", "unknown", 0.0};

const TUnit& UnitOf(std::uint8_t dims) {
    return dims < std::size(Units) ? Units[dims] : UnknownUnit;
}

// 10^v. For v >= 0 by repeated squaring, every product rounded on its own: exact up to
// 10^22, which covers every exponent the program offers. A negative exponent only comes
// from a hand-edited settings file; it takes the library's power, whose result is the
// double nearest to 10^v.
double Power10(std::int32_t v) {
    if (v < 0) return std::pow(10.0, static_cast<double>(v));
    double result = 1.0;
    double base = 10.0;
    for (std::uint32_t n = static_cast<std::uint32_t>(v); n != 0;) {
        if (n & 1u) result *= base;
        n >>= 1;
        if (n != 0) base *= base;
    }
    return result;
}

// b - a + 1 without overflow: coordinates from the settings file can be any 32-bit values.
std::int32_t SpanLength(std::int32_t a, std::int32_t b) {
    const std::int64_t l = std::int64_t(b) - std::int64_t(a) + 1;
    if (l > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (l < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(l);
}

}  // namespace

TScale::TScale(const TScaleSettings& settings)
    : Dims(settings.Dims),
      Value(settings.Value),
      LMX(settings.LMX),
      LMY(settings.LMY),
      RMX(settings.RMX),
      RMY(settings.RMY),
      Vertical(settings.Vertical),
      Pixels(settings.Pixels),
      Length(settings.Length),
      FromFile(settings.FromFile) {
    if (Console) Console->Information("creating Scale");
    Recalc();
}

TScaleSettings TScale::Settings() const {
    TScaleSettings s;
    s.Dims = Dims;
    s.Value = Value;
    s.LMX = LMX;
    s.LMY = LMY;
    s.RMX = RMX;
    s.RMY = RMY;
    s.Vertical = Vertical;
    s.Pixels = Pixels;
    s.Length = Length;
    s.FromFile = FromFile;
    return s;
}

std::int32_t TScale::MarkLength() const {
    return Vertical ? SpanLength(LMY, RMY) : SpanLength(LMX, RMX);
}

void TScale::Recalc() {
    if (FileFactor > 0.0) {
        Factor = FileFactor;
        return;
    }
    if (IsTyped()) {
        const double factor = Length / Pixels;
        if (UsableFactor(factor)) {
            Factor = factor;
            return;
        }
        // Only a hand-edited file can hold such a pair: the mark decides instead.
        if (Console) Console->Log("typed scale gives no usable factor: the scale mark is used", 1);
        Pixels = Length = 0.0;
    }
    const std::int32_t l = MarkLength();
    if (l != 0) {
        UsedLength = std::fabs(static_cast<double>(l));
    } else {
        // A mark placed along one axis can have no length along the other (its second end
        // one row above or one column left of its first). Switching Vertical, or a
        // hand-edited file, brings such a mark into force; it must not stop the program.
        // The scale keeps the length it already uses; at start, with none yet, it takes the
        // mark's length along the axis it was drawn on, or one pixel if that is 0 as well.
        std::string what = "kept";
        if (UsedLength == 0.0) {
            const std::int32_t across = Vertical ? SpanLength(LMX, RMX) : SpanLength(LMY, RMY);
            UsedLength = across != 0 ? std::fabs(static_cast<double>(across)) : 1.0;
            what = across != 0 ? "taken along the other axis" : "taken as one pixel";
        }
        if (Console)
            Console->Log(std::string("scale mark has zero length along the ") +
                         (Vertical ? "y" : "x") + " axis: mark length " + what,
                     1);
    }
    // One correctly rounded division of an exact power of ten.
    const double factor = Power10(Value) / UsedLength;
    if (UsableFactor(factor)) {
        Factor = factor;
        return;
    }
    // Only a hand-edited Value can get here (the program offers 0 to 9). Lengths and areas
    // of such a factor underflow or overflow, and a denormal one would keep the
    // distributions from ever ending: it is refused like a zero-length mark. The scale keeps
    // the factor it has; at start, with none yet, the mark is worth one unit.
    const bool kept = UsableFactor(Factor);
    if (!kept) Factor = 1.0 / UsedLength;
    if (Console)
        Console->Log("scale value " + std::to_string(Value) + " gives no usable factor: " +
                         (kept ? "factor kept" : "the mark taken as one unit"),
                     1);
}

void TScale::SetMark(TPoint p1, TPoint p2) {
    std::int32_t l = Vertical ? SpanLength(p1.y, p2.y) : SpanLength(p1.x, p2.x);
    if (l <= 0) {
        std::swap(p1, p2);
        l = Vertical ? SpanLength(p1.y, p2.y) : SpanLength(p1.x, p2.x);
        if (l <= 0) return;
    }
    Pixels = Length = 0.0;
    LMX = p1.x;
    LMY = p1.y;
    RMX = p2.x;
    RMY = p2.y;
    Recalc();
}

void TScale::SetValue(std::int32_t v) {
    if (v < 0) {
        if (Console) Console->Error("Value must be positive");
        return;
    }
    Value = v;
    Recalc();
}

bool TScale::SetTyped(double pixels, double length, std::uint8_t dims) {
    if (!std::isfinite(pixels) || !std::isfinite(length) || pixels <= 0.0 || length <= 0.0 ||
        dims >= std::size(Units))
        return false;
    const double factor = length / pixels;
    if (!UsableFactor(factor)) return false;
    Pixels = pixels;
    Length = length;
    Dims = dims;
    Recalc();  // a pixel size from the file, when in force, still decides
    return true;
}

bool TScale::UseFilePixelSize(const std::optional<std::pair<double, double>>& metres) {
    FileFactor = 0.0;
    if (FromFile && metres) {
        const double size = Vertical ? metres->second : metres->first;
        if (std::isfinite(size) && size > 0.0) {
            // The unit whose length is closest to the pixel's, on a log scale.
            std::uint8_t best = 0;
            for (std::uint8_t i = 1; i < 4; ++i)
                if (std::fabs(std::log10(size / Units[i].Metres)) < std::fabs(std::log10(size / Units[best].Metres)))
                    best = i;
            const double factor = size / Units[best].Metres;
            if (UsableFactor(factor)) {
                Dims = best;
                FileFactor = factor;
            }
        }
    }
    Recalc();
    return FileFactor > 0.0;
}

const char* TScale::Source() const {
    if (FileFactor > 0.0) return "file";
    return IsTyped() ? "typed" : "mark";
}

bool TScale::IsPlaced() const {
    if (FileFactor > 0.0 || IsTyped()) return true;
    // The coordinate across the mark's axis stays 0 until a mark has been placed.
    return Vertical ? (LMX >= 1 && RMX >= 1) : (LMY >= 1 && RMY >= 1);
}

std::int64_t TScale::MarkValue() const {
    const double p = std::nearbyint(Power10(Value));
    // 2^63 and beyond (exponents above 18, only from a hand-edited file) saturate.
    if (p >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(p);
}

const char* TScale::DimsName(bool shortName) const {
    const TUnit& u = UnitOf(Dims);
    return shortName ? u.Short : u.Long;
}

double TScale::DimsFactor() const { return UnitOf(Dims).Metres; }
