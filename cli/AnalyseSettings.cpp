/*
 * Builds the settings of one analyse batch. BatchSettings loads a settings file, either the one
 * named by --ini or the desktop program's file when it exists, and ApplyOptions then lays each
 * given command-line option over the loaded values. The file is only read, never written back. A
 * malformed option raises TUsageError, and any option left empty or at its sentinel value keeps
 * what the file stored.
 */
#include "cli/AnalyseSettings.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <sstream>

#include "cli/DesktopSettings.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

namespace {

// Splits text at commas and needs exactly count integers. from_chars rejects a leading plus,
// spaces and trailing text, so "10,20,30,40" with count 4 passes, while "10, 20" or "1,,2" raises
// TUsageError naming the option and the bad item. A wrong number of items is found only after
// every item has parsed.
std::vector<std::int32_t> ParseIntList(const std::string& text, std::size_t count, const char* option) {
    std::vector<std::int32_t> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::int32_t v = 0;
        const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
        if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size())
            throw TUsageError(std::string(option) + ": \"" + item + "\" is not an integer");
        values.push_back(v);
    }
    if (values.size() != count)
        throw TUsageError(std::string(option) + " needs " + std::to_string(count) + " comma-separated integers");
    return values;
}

// "off" or a percentage 0..100, into a filter switch and its threshold.
void ApplyFilter(const std::string& text, const char* option, bool& on, std::int32_t& barrier) {
    // Empty text leaves both the switch and the threshold as stored. "off" clears only the switch
    // and keeps the stored threshold. A number such as "40" turns the switch on with threshold 40.
    if (text.empty()) return;
    if (text == "off") {
        on = false;
        return;
    }
    const auto v = ParseIntList(text, 1, option)[0];
    if (v < 0 || v > 100) throw TUsageError(std::string(option) + " must be 0..100 or off");
    on = true;
    barrier = v;
}

// "auto:METHOD" or "auto:METHOD:dark" (also ":bright", the default), without letter case.
// Bare "auto" asks for the method.
TAutoBandChoice ParseAutoBand(const std::string& text) {
    // substr(5) drops "auto:". Bare "auto" is four characters long, so spec stays empty, key is
    // empty and a method is demanded. For "auto:M:Dark", spec is "M:Dark", key is "M" and the part
    // after the colon is "dark" once lowercased.
    const std::string spec = text.size() > 5 ? text.substr(5) : std::string();  // after "auto:"
    const std::size_t colon = spec.find(':');
    const std::string key = spec.substr(0, colon);
    TAutoBandChoice choice;
    if (key.empty())
        throw TUsageError("--band auto needs a method: auto:METHOD or auto:METHOD:dark, METHOD one of " +
                          ThresholdMethodKeys());
    if (!ParseThresholdMethod(key, choice.Method))
        throw TUsageError("--band: unknown automatic threshold method \"" + key + "\"; use one of " +
                          ThresholdMethodKeys());
    // Without a second colon, choice keeps its default Dark value. Here only the feature word is
    // compared without regard to letter case.
    if (colon != std::string::npos) {
        std::string features = spec.substr(colon + 1);
        for (char& c : features) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (features == "dark")
            choice.Dark = true;
        else if (features != "bright")
            throw TUsageError("--band auto:" + key + ": \"" + spec.substr(colon + 1) +
                              "\" is neither dark nor bright");
    }
    return choice;
}

// True for "auto" or "auto:..." in any letter case, judged on the first four characters.
// "automatic" is false, so it falls through to the MIN,MAX integer parsing, which raises a usage
// error.
bool IsAutoBand(const std::string& text) {
    if (text.size() < 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != "auto"[i]) return false;
    return text.size() == 4 || text[4] == ':';
}

bool ParseOnOff(const std::string& text, const char* option) {
    if (text == "on") return true;
    if (text == "off") return false;
    throw TUsageError(std::string(option) + " must be on or off");
}

}  // namespace

void ApplyOptions(const TAnalyseOptions& o, TAnalysisSettings& settings) {
    TKernelSettings& kernel = settings.Setup.Kernel;
    TPicSettings& picture = settings.Setup.Picture;
    TScaleSettings& scale = settings.Setup.Scale;
    // Preload is switched off on every batch run, whatever the settings file stored.
    kernel.Preload = false;
    if (!o.Zone.empty()) {
        const auto z = ParseIntList(o.Zone, 4, "--zone");
        picture.Left = z[0];
        picture.Top = z[1];
        picture.Right = z[2];
        picture.Bottom = z[3];
    }
    if (IsAutoBand(o.Band)) {
        settings.AutoBand = ParseAutoBand(o.Band);
    } else if (!o.Band.empty()) {
        const auto b = ParseIntList(o.Band, 2, "--band");
        // MIN may equal MAX, as in 128,128; both 200,100 and 0,256 raise.
        if (b[0] < 0 || b[1] > 255 || b[0] > b[1]) throw TUsageError("--band must be MIN,MAX with 0 <= MIN <= MAX <= 255");
        picture.FilterMin = b[0];
        picture.FilterMax = b[1];
    }
    if (!o.Mark.empty()) {
        const auto m = ParseIntList(o.Mark, 4, "--mark");
        scale.LMX = m[0];
        scale.LMY = m[1];
        scale.RMX = m[2];
        scale.RMY = m[3];
    }
    if (o.Value >= 0) scale.Value = o.Value;
    // A mark or its worth given here decides the scale over a typed scale of the settings.
    if (!o.Mark.empty() || o.Value >= 0) scale.Pixels = scale.Length = 0.0;
    if (o.MaxPixels > 0) picture.MaxPixels = o.MaxPixels;
    if (!o.Unit.empty()) {
        // The position of the unit in nm, um, mm, cm, m is the value Dims stores. Matching is
        // case-sensitive, so "UM" raises.
        static const std::map<std::string, int> units{{"nm", 0}, {"um", 1}, {"mm", 2}, {"cm", 3}, {"m", 4}};
        const auto it = units.find(o.Unit);
        if (it == units.end()) throw TUsageError("--unit must be one of nm, um, mm, cm, m");
        scale.Dims = static_cast<std::uint8_t>(it->second);
    }
    if (o.ScaleFromFile) scale.FromFile = true;
    if (o.Vertical) scale.Vertical = true;
    // Horizontal is applied after Vertical, so when both flags are given, Horizontal wins.
    if (o.Horizontal) scale.Vertical = false;
    ApplyFilter(o.FillFilter, "--fill-filter", kernel.FFilter, kernel.FBarrier);
    ApplyFilter(o.RadialFilter, "--radial-filter", kernel.RFilter, kernel.RBarrier);
    if (!o.FillRadius.empty()) kernel.FillRad = ParseOnOff(o.FillRadius, "--fill-radius");
    if (!o.Containment.empty()) settings.Params.Flags[7] = ParseOnOff(o.Containment, "--containment");
    TSegmentOptions& segment = kernel.Segment;
    if (!o.FillHoles.empty()) segment.FillHoles = ParseOnOff(o.FillHoles, "--fill-holes");
    if (!o.SplitTouching.empty()) segment.SplitTouching = ParseOnOff(o.SplitTouching, "--split-touching");
    if (!o.ExcludeEdge.empty()) segment.ExcludeEdge = ParseOnOff(o.ExcludeEdge, "--exclude-edge");
    // Each segmentation override takes effect only past its sentinel: a depth above 0, a flood
    // limit of 0 or more, or any nonzero connectivity. The values themselves are not range-checked
    // here.
    if (o.SplitDepth > 0.0) segment.SplitDepth = o.SplitDepth;
    if (o.FloodLimit >= 0) segment.FloodLimit = static_cast<std::int32_t>(o.FloodLimit);
    if (o.Connectivity != 0) segment.Connectivity = o.Connectivity;
}

// A missing path is reported with Missing set, so BatchSettings can tell a mistyped --ini from a
// file it cannot read. The error_code form keeps is_regular_file from throwing on a path it cannot
// inspect.
void ReadSettingsFile(const std::string& path, TAnalysisSettings& settings) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw TSettingsFileError("settings file not found: " + path, true);
    const TProfileFile ini(path);
    if (!ini.IsReadable())
        throw TSettingsFileError("cannot read the settings file " + path + ": " + ini.LastError(), false);
    settings.Load(ini);
}

TAnalysisSettings BatchSettings(const TAnalyseOptions& o) {
    TAnalysisSettings settings;
    if (!o.IniFile.empty()) {
        try {
            ReadSettingsFile(o.IniFile, settings);
        } catch (const TSettingsFileError& e) {
            // Only an absent --ini file becomes a usage error; an unreadable one is rethrown
            // unchanged as TSettingsFileError.
            if (e.Missing) throw TUsageError(e.what());
            throw;
        }
    } else {
        // The desktop program's file when there is one; its defaults otherwise.
        const std::string source = DesktopSettingsFileName();
        std::error_code ec;
        // An absent desktop file silently leaves the defaults in place, but one that exists and
        // cannot be read still raises.
        if (fs::is_regular_file(source, ec)) ReadSettingsFile(source, settings);
    }
    ApplyOptions(o, settings);
    return settings;
}
