/*
 * Compares the segmentation options with their defaults, puts out-of-range values back, describes
 * them in one line, and reads and writes them in the KERNEL section of a profile file. IsPlain and
 * OnlyFloodLimit both compare against a default-constructed value with the defaulted equality, so
 * every field takes part. Load keeps the current value of a missing key and checks no range, so
 * Sanitize is needed after it before the options reach SegmentDots.
 */
#include "kernel/xSegmentOptions.h"

#include <cmath>

#include "platform/NumberFormat.h"
#include "platform/ProfileFile.h"

namespace {
const char* const Section = "KERNEL";
// The depth Sanitize puts back; equal to the struct's own default.
constexpr double DefaultSplitDepth = 1.0;
}  // namespace

bool TSegmentOptions::IsPlain() const { return *this == TSegmentOptions{}; }

bool TSegmentOptions::OnlyFloodLimit() const {
    // Starts from the defaults and copies in only the fields allowed to differ, so equality holds
    // only when all the others are at their defaults; FloodLimit 0 with Connectivity 8 is not
    // OnlyFloodLimit.
    TSegmentOptions plain;
    plain.FloodLimit = FloodLimit;
    plain.SplitDepth = SplitDepth;  // without the split the depth is not used
    return *this == plain;
}

// Each repair appends one message and fixes one field, so the vector is empty exactly when nothing
// was out of range.
std::vector<std::string> TSegmentOptions::Sanitize() {
    std::vector<std::string> changes;
    if (Connectivity != 4 && Connectivity != 8) {
        changes.push_back("connectivity " + std::to_string(Connectivity) + " is neither 4 nor 8; 4 is used");
        Connectivity = 4;
    }
    if (FloodLimit < 0) {
        changes.push_back("flood limit " + std::to_string(FloodLimit) + " is negative; 0 (no limit) is used");
        FloodLimit = 0;
    }
    // NaN and both infinities fail isfinite, so they go to the default along with zero and
    // negative depths.
    if (!std::isfinite(SplitDepth) || SplitDepth <= 0.0) {
        changes.push_back("split depth " + FormatGeneral(SplitDepth) + " is not a positive number; " +
                          FormatGeneral(DefaultSplitDepth) + " is used");
        SplitDepth = DefaultSplitDepth;
    }
    return changes;
}

std::string TSegmentOptions::Describe() const {
    std::string s;
    auto add = [&](const std::string& item) { s += (s.empty() ? "" : ", ") + item; };
    if (FillHoles) add("fill holes");
    if (SplitTouching) add("split touching (depth " + FormatGeneral(SplitDepth) + ")");
    if (ExcludeEdge) add("exclude edge");
    // The flood limit is reported against SpecifiedFloodLimit: 10000 adds nothing, 0 adds "no
    // flood limit", 500 adds "flood limit 500".
    if (FloodLimit != SpecifiedFloodLimit) add(FloodLimit == 0 ? "no flood limit" : "flood limit " + std::to_string(FloodLimit));
    if (Connectivity != 4) add(std::to_string(Connectivity) + "-connectivity");
    return s.empty() ? "none" : s;
}

void TSegmentOptions::Load(const TProfileFile& ini) {
    FillHoles = ini.ReadBool(Section, "FillHoles", FillHoles);
    SplitTouching = ini.ReadBool(Section, "SplitTouching", SplitTouching);
    double depth = 0.0;
    // The depth is read as a string and replaced only when ParseDouble succeeds; a missing key is
    // read as an empty string.
    if (ParseDouble(ini.ReadString(Section, "SplitDepth", ""), depth)) SplitDepth = depth;
    ExcludeEdge = ini.ReadBool(Section, "ExcludeEdge", ExcludeEdge);
    FloodLimit = ini.ReadInteger(Section, "FloodLimit", FloodLimit);
    Connectivity = ini.ReadInteger(Section, "Connectivity", Connectivity);
}

bool TSegmentOptions::Save(TProfileFile& ini) const {
    // A key is written once it differs from its default or the file already has it, so that
    // the settings file of someone who never used the options stays as it was, and an
    // option turned off again is stored off.
    const TSegmentOptions plain;
    // A key counts as present when reading it with the default "\x01" gives anything else.
    auto present = [&](const char* key) { return ini.ReadString(Section, key, "\x01") != "\x01"; };
    // Any failed write makes the result false, but the keys after it are still written.
    bool ok = true;
    if (FillHoles != plain.FillHoles || present("FillHoles")) ok &= ini.WriteBool(Section, "FillHoles", FillHoles);
    if (SplitTouching != plain.SplitTouching || present("SplitTouching"))
        ok &= ini.WriteBool(Section, "SplitTouching", SplitTouching);
    if (SplitDepth != plain.SplitDepth || present("SplitDepth"))
        ok &= ini.WriteString(Section, "SplitDepth", FormatGeneral(SplitDepth));
    if (ExcludeEdge != plain.ExcludeEdge || present("ExcludeEdge"))
        ok &= ini.WriteBool(Section, "ExcludeEdge", ExcludeEdge);
    if (FloodLimit != plain.FloodLimit || present("FloodLimit"))
        ok &= ini.WriteInteger(Section, "FloodLimit", FloodLimit);
    if (Connectivity != plain.Connectivity || present("Connectivity"))
        ok &= ini.WriteInteger(Section, "Connectivity", Connectivity);
    return ok;
}
