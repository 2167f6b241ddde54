/*
 * Reads and writes the colours as keys CL_1 to CL_8 in section COLORS and the flags as F_1 to F_7
 * in section FLAGS.
 */
#include "settings/xParamsSettings.h"

#include <string>

#include "platform/ProfileFile.h"

namespace {

const char* const ColorsSection = "COLORS";
const char* const FlagsSection = "FLAGS";

std::string ColorKey(int i) { return "CL_" + std::to_string(i); }
std::string FlagKey(int i) { return "F_" + std::to_string(i); }

}  // namespace

void TParamsSettings::Load(const TProfileFile& ini) {
    for (int i = 1; i <= 8; ++i) Colors[i] = ini.ReadInteger(ColorsSection, ColorKey(i), Colors[i]);
    for (int i = 1; i <= 7; ++i) Flags[i] = ini.ReadBool(FlagsSection, FlagKey(i), Flags[i]);
}

bool TParamsSettings::Save(TProfileFile& ini) const {
    bool ok = true;
    // &= does not stop at a failure, so every key is still written and a single failed write makes
    // the result false.
    for (int i = 1; i <= 8; ++i) ok &= ini.WriteInteger(ColorsSection, ColorKey(i), Colors[i]);
    for (int i = 1; i <= 7; ++i) ok &= ini.WriteBool(FlagsSection, FlagKey(i), Flags[i]);
    return ok;
}
