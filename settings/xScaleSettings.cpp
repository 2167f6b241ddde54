/*
 * Moves a TScaleSettings value to and from the SCALE section of a profile file. Load reads each
 * key with the field's current value as its default, so an absent key leaves the field as it was.
 * The typed scale is accepted only as a pair of finite positive numbers. Save always writes the
 * mark's keys, writes the typed-scale and FromFile keys only when they are in force or already in
 * the file, and folds every write's result into one flag.
 */
#include "settings/xScaleSettings.h"

#include <cmath>
#include <string>

#include "platform/NumberFormat.h"
#include "platform/ProfileFile.h"

namespace {

const char* const Section = "SCALE";

// A typed length from the file: a finite positive number, else 0 (no typed scale).
double ReadLength(const TProfileFile& ini, const char* key) {
    double v = 0.0;
    // Text that does not parse, or that parses to NaN, an infinity, zero or a negative number, all
    // give 0; for example "-3" reads as 0.
    if (!ParseDouble(ini.ReadString(Section, key, ""), v) || !std::isfinite(v) || v <= 0.0) return 0.0;
    return v;
}

}  // namespace

void TScaleSettings::Load(const TProfileFile& ini) {
    Dims = static_cast<std::uint8_t>(ini.ReadInteger(Section, "Dims", Dims));
    Value = ini.ReadInteger(Section, "Value", Value);
    LMX = ini.ReadInteger(Section, "LMX", LMX);
    LMY = ini.ReadInteger(Section, "LMY", LMY);
    RMX = ini.ReadInteger(Section, "RMX", RMX);
    RMY = ini.ReadInteger(Section, "RMY", RMY);
    Vertical = ini.ReadBool(Section, "Vertical", Vertical);
    Pixels = ReadLength(ini, "Pixels");
    Length = ReadLength(ini, "Length");
    // A typed scale needs both halves. Pixels=40 with Length missing ends with both at 0, so half
    // a scale never takes the mark's place.
    if (Pixels == 0.0 || Length == 0.0) Pixels = Length = 0.0;
    FromFile = ini.ReadBool(Section, "FromFile", FromFile);
}

bool TScaleSettings::Save(TProfileFile& ini) const {
    // Each later write uses &=, which still runs the call after an earlier failure, so every key
    // is tried; any single failure makes the result false.
    bool ok = ini.WriteInteger(Section, "Dims", Dims);
    ok &= ini.WriteInteger(Section, "Value", Value);
    ok &= ini.WriteInteger(Section, "LMX", LMX);
    ok &= ini.WriteInteger(Section, "LMY", LMY);
    ok &= ini.WriteInteger(Section, "RMX", RMX);
    ok &= ini.WriteInteger(Section, "RMY", RMY);
    ok &= ini.WriteBool(Section, "Vertical", Vertical);
    const bool typed = Pixels > 0.0 && Length > 0.0;
    // With no typed scale in force but a Pixels key in the file, both keys are written as "0", and
    // Load reads that back as no typed scale.
    if (typed || !ini.ReadString(Section, "Pixels", "").empty()) {
        ok &= ini.WriteString(Section, "Pixels", typed ? FormatShortest(Pixels) : "0");
        ok &= ini.WriteString(Section, "Length", typed ? FormatShortest(Length) : "0");
    }
    if (FromFile || !ini.ReadString(Section, "FromFile", "").empty()) ok &= ini.WriteBool(Section, "FromFile", FromFile);
    return ok;
}
