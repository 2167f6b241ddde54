// The pixel size recorded in image files: OME-XML and ImageJ descriptions, TIFF resolution
// tags, PNG pHYs. The rules are in ImagePixelSize.h.
#include "platform/ImagePixelSize.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/NumberFormat.h"

namespace imagefile {
namespace {

// Resolutions of 1200 pixels per inch, in pixels per inch, centimetre and metre.
constexpr double DpiLimitInch = 1200.0;
constexpr double DpiLimitCentimetre = 1200.0 / 2.54;
constexpr double DpiLimitMetre = 1200.0 / 0.0254;

constexpr double Inch = 0.0254;

// A length unit: its size in metres and, for the metric ones, how many make a metre (a
// whole number, exact in a double). Sizes are computed by dividing by that number where
// there is one, so 500 nm comes out as the double nearest 5e-7, as the text says.
struct TLengthUnit {
    double Metres = 0.0;    // 0: unknown
    double PerMetre = 0.0;  // 0: not a whole number
};

constexpr TLengthUnit Metre{1.0, 1.0};
constexpr TLengthUnit Centimetre{0.01, 100.0};
constexpr TLengthUnit Micrometre{1e-6, 1e6};
constexpr TLengthUnit InchUnit{Inch, 0.0};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view Bounded(std::string_view text) { return text.substr(0, std::min(text.size(), MaxDescriptionScan)); }

bool ValidSize(double metres) { return std::isfinite(metres) && metres >= MinPixelMetres && metres <= MaxPixelMetres; }

std::optional<TPixelSize> MakeSize(double x, double y, const char* source) {
    if (!ValidSize(x) || !ValidSize(y)) return std::nullopt;
    return TPixelSize{x, y, source};
}

// A resolution above the limit: NaN and negative values fail the comparison too.
bool AboveLimit(double resolution, double limit) { return resolution > limit; }

// value units in metres.
double InMetres(double value, const TLengthUnit& unit) {
    return unit.PerMetre != 0.0 ? value / unit.PerMetre : value * unit.Metres;
}

// One pixel at resolution pixels per unit, in metres.
double PixelMetres(double resolution, const TLengthUnit& unit) {
    return unit.PerMetre != 0.0 ? 1.0 / (resolution * unit.PerMetre) : unit.Metres / resolution;
}

// Resolutions in pixels per unit: the size of a pixel, or none when either axis is at or
// below the document limit (0: no limit) or not a positive number.
std::optional<TPixelSize> FromResolution(double xRes, double yRes, const TLengthUnit& xUnit,
                                         const TLengthUnit& yUnit, double xLimit, double yLimit, const char* source) {
    if (!AboveLimit(xRes, xLimit) || !AboveLimit(yRes, yLimit)) return std::nullopt;
    return MakeSize(PixelMetres(xRes, xUnit), PixelMetres(yRes, yUnit), source);
}

// The 1200 dpi limit for a unit named in an ImageJ description: only the document units.
double ImageJLimit(const TLengthUnit& unit) {
    if (unit.Metres == Inch) return DpiLimitInch;
    if (unit.Metres == Centimetre.Metres) return DpiLimitCentimetre;
    return 0.0;
}

TLengthUnit FindUnit(std::string_view unit) {
    unit = Trim(unit);
    struct TNamed {
        std::string_view Name;
        TLengthUnit Unit;
    };
    constexpr TLengthUnit milli{1e-3, 1e3}, nano{1e-9, 1e9}, pico{1e-12, 1e12}, angstrom{1e-10, 1e10};
    static constexpr TNamed units[] = {
        {"m", Metre}, {"meter", Metre}, {"metre", Metre}, {"meters", Metre}, {"metres", Metre},
        {"cm", Centimetre}, {"centimeter", Centimetre}, {"centimetre", Centimetre},
        {"centimeters", Centimetre}, {"centimetres", Centimetre},
        {"mm", milli}, {"millimeter", milli}, {"millimetre", milli}, {"millimeters", milli}, {"millimetres", milli},
        {"um", Micrometre}, {"micron", Micrometre}, {"microns", Micrometre}, {"micrometer", Micrometre},
        {"micrometre", Micrometre}, {"micrometers", Micrometre}, {"micrometres", Micrometre},
        {"nm", nano}, {"nanometer", nano}, {"nanometre", nano}, {"nanometers", nano}, {"nanometres", nano},
        {"pm", pico}, {"picometer", pico}, {"picometre", pico},
        // Angstrom: U+00C5 and U+212B in UTF-8, Latin-1, ImageJ's escape, XML references.
        {"\xC3\x85", angstrom}, {"\xE2\x84\xAB", angstrom}, {"\xC5", angstrom}, {"\\u00C5", angstrom},
        {"\\u00c5", angstrom}, {"&#197;", angstrom}, {"&#xC5;", angstrom}, {"&#xc5;", angstrom},
        {"angstrom", angstrom}, {"Angstrom", angstrom},
        {"in", InchUnit}, {"inch", InchUnit}, {"inches", InchUnit},
    };
    for (const TNamed& u : units)
        if (unit == u.Name) return u.Unit;
    // The micro sign in its many spellings, before "m".
    if (unit.size() >= 2 && unit.back() == 'm') {
        static constexpr std::string_view micro[] = {
            "\xC2\xB5", "\xCE\xBC", "\xB5", "\\u00B5", "\\u00b5", "\\u03BC", "\\u03bc",
            "&#181;", "&#xB5;", "&#xb5;", "&#956;", "&#x3BC;", "&#x3bc;"};
        const std::string_view prefix = unit.substr(0, unit.size() - 1);
        for (std::string_view m : micro)
            if (prefix == m) return Micrometre;
    }
    return {};
}

// ---- OME-XML ----

struct TOmePixels {
    std::optional<std::string_view> X, Y, XUnit, YUnit;
};

std::optional<TPixelSize> SizeOf(const TOmePixels& p) {
    if (!p.X || !p.Y) return std::nullopt;
    double x = 0.0, y = 0.0;
    if (!ParseDouble(Trim(*p.X), x) || !ParseDouble(Trim(*p.Y), y)) return std::nullopt;
    const TLengthUnit xUnit = p.XUnit ? FindUnit(*p.XUnit) : Micrometre;
    const TLengthUnit yUnit = p.YUnit ? FindUnit(*p.YUnit) : Micrometre;
    if (xUnit.Metres == 0.0 || yUnit.Metres == 0.0) return std::nullopt;
    return MakeSize(InMetres(x, xUnit), InMetres(y, yUnit), "OME-TIFF");
}

bool SameSize(const std::optional<TPixelSize>& a, const std::optional<TPixelSize>& b) {
    if (!a || !b) return !a && !b;
    return a->X == b->X && a->Y == b->Y;
}

// Sets slot from an attribute; a second occurrence of the attribute is malformed XML.
bool Take(std::optional<std::string_view>& slot, std::string_view value) {
    if (slot) return false;
    slot = value;
    return true;
}

}  // namespace

double LengthUnitMetres(std::string_view unit) { return FindUnit(unit).Metres; }

std::optional<TPixelSize> OmePixelSize(std::string_view description) {
    const std::string_view d = Bounded(description);
    const std::size_t n = d.size();
    std::size_t i = d.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a UTF-8 byte order mark
    while (i < n && IsBlank(d[i])) ++i;
    if (i >= n || d[i] != '<') return std::nullopt;

    bool seen = false;
    std::optional<TPixelSize> result;
    // Skips from the markup at lt to the end of close; false when the text ends first.
    const auto skipPast = [&](std::size_t lt, std::size_t openLength, std::string_view close) {
        const std::size_t end = d.find(close, lt + openLength);
        if (end == std::string_view::npos) return false;
        i = end + close.size();
        return true;
    };
    while (true) {
        const std::size_t lt = d.find('<', i);
        if (lt == std::string_view::npos) break;
        const std::string_view rest = d.substr(lt);
        if (rest.starts_with("<!--")) {
            if (!skipPast(lt, 4, "-->")) break;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (!skipPast(lt, 9, "]]>")) break;
            continue;
        }
        if (rest.starts_with("<?")) {
            if (!skipPast(lt, 2, "?>")) break;
            continue;
        }
        if (rest.starts_with("<!") || rest.starts_with("</")) {
            if (!skipPast(lt, 2, ">")) break;
            continue;
        }
        // A start tag: its name, then attributes name="value" or name='value'.
        std::size_t j = lt + 1;
        while (j < n && !IsBlank(d[j]) && d[j] != '>' && d[j] != '/') ++j;
        std::string_view name = d.substr(lt + 1, j - lt - 1);
        if (name.empty()) return std::nullopt;
        if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
        const bool pixels = name == "Pixels";
        TOmePixels attributes;
        bool closed = false;
        while (j < n) {
            while (j < n && IsBlank(d[j])) ++j;
            if (j >= n) break;
            if (d[j] == '>') {
                ++j;
                closed = true;
                break;
            }
            if (d[j] == '/') {
                if (j + 1 >= n) break;
                if (d[j + 1] != '>') return std::nullopt;
                j += 2;
                closed = true;
                break;
            }
            const std::size_t nameStart = j;
            while (j < n && !IsBlank(d[j]) && d[j] != '=' && d[j] != '>' && d[j] != '/' && d[j] != '<') ++j;
            const std::string_view attribute = d.substr(nameStart, j - nameStart);
            while (j < n && IsBlank(d[j])) ++j;
            if (j >= n) break;
            if (attribute.empty() || d[j] != '=') return std::nullopt;
            ++j;
            while (j < n && IsBlank(d[j])) ++j;
            if (j >= n) break;
            const char quote = d[j];
            if (quote != '"' && quote != '\'') return std::nullopt;
            const std::size_t end = d.find(quote, j + 1);
            if (end == std::string_view::npos) break;
            const std::string_view value = d.substr(j + 1, end - j - 1);
            if (value.find('<') != std::string_view::npos) return std::nullopt;
            j = end + 1;
            if (!pixels) continue;
            bool fresh = true;
            if (attribute == "PhysicalSizeX") fresh = Take(attributes.X, value);
            else if (attribute == "PhysicalSizeY") fresh = Take(attributes.Y, value);
            else if (attribute == "PhysicalSizeXUnit") fresh = Take(attributes.XUnit, value);
            else if (attribute == "PhysicalSizeYUnit") fresh = Take(attributes.YUnit, value);
            if (!fresh) return std::nullopt;
        }
        if (!closed) break;  // the text ends inside the tag
        i = j;
        if (!pixels) continue;
        const std::optional<TPixelSize> size = SizeOf(attributes);
        if (!seen) {
            seen = true;
            result = size;
        } else if (!SameSize(result, size)) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<TPixelSize> ImageJPixelSize(std::string_view description, double xResolution, double yResolution) {
    const std::string_view d = Bounded(description);
    if (!d.starts_with("ImageJ=")) return std::nullopt;
    std::optional<std::string_view> unit, yUnit;
    std::size_t i = 0;
    while (i < d.size()) {
        std::size_t end = d.find('\n', i);
        if (end == std::string_view::npos) end = d.size();
        const std::string_view line = d.substr(i, end - i);
        i = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (key == "unit" && !unit) unit = value;
        else if (key == "yunit" && !yUnit) yUnit = value;
    }
    if (!unit) return std::nullopt;
    const TLengthUnit x = FindUnit(*unit);
    const TLengthUnit y = yUnit ? FindUnit(*yUnit) : x;
    if (x.Metres == 0.0 || y.Metres == 0.0) return std::nullopt;
    return FromResolution(xResolution, yResolution, x, y, ImageJLimit(x), ImageJLimit(y), "ImageJ");
}

std::optional<TPixelSize> TiffResolutionPixelSize(const TTiffResolution& resolution) {
    if (resolution.Unit == 2)
        return FromResolution(resolution.X, resolution.Y, InchUnit, InchUnit, DpiLimitInch, DpiLimitInch,
                              "TIFF resolution");
    if (resolution.Unit == 3)
        return FromResolution(resolution.X, resolution.Y, Centimetre, Centimetre, DpiLimitCentimetre,
                              DpiLimitCentimetre, "TIFF resolution");
    return std::nullopt;
}

std::optional<TPixelSize> PngPhysPixelSize(std::uint32_t xPerUnit, std::uint32_t yPerUnit, int unit) {
    if (unit != 1) return std::nullopt;
    return FromResolution(xPerUnit, yPerUnit, Metre, Metre, DpiLimitMetre, DpiLimitMetre, "PNG pHYs");
}

std::optional<TPixelSize> TiffPixelSize(std::string_view firstDescription, const TTiffResolution& firstResolution,
                                        const TTiffResolution& pageResolution) {
    if (auto size = OmePixelSize(firstDescription)) return size;
    if (auto size = ImageJPixelSize(firstDescription, firstResolution.X, firstResolution.Y)) return size;
    return TiffResolutionPixelSize(pageResolution);
}

}  // namespace imagefile
