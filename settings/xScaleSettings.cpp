#include "settings/xScaleSettings.h"

#include "platform/ProfileFile.h"

namespace {
const char* const Section = "SCALE";
}

void TScaleSettings::Load(const TProfileFile& ini) {
    Dims = static_cast<std::uint8_t>(ini.ReadInteger(Section, "Dims", Dims));
    Value = ini.ReadInteger(Section, "Value", Value);
    LMX = ini.ReadInteger(Section, "LMX", LMX);
    LMY = ini.ReadInteger(Section, "LMY", LMY);
    RMX = ini.ReadInteger(Section, "RMX", RMX);
    RMY = ini.ReadInteger(Section, "RMY", RMY);
    Vertical = ini.ReadBool(Section, "Vertical", Vertical);
}

bool TScaleSettings::Save(TProfileFile& ini) const {
    bool ok = ini.WriteInteger(Section, "Dims", Dims);
    ok &= ini.WriteInteger(Section, "Value", Value);
    ok &= ini.WriteInteger(Section, "LMX", LMX);
    ok &= ini.WriteInteger(Section, "LMY", LMY);
    ok &= ini.WriteInteger(Section, "RMX", RMX);
    ok &= ini.WriteInteger(Section, "RMY", RMY);
    ok &= ini.WriteBool(Section, "Vertical", Vertical);
    return ok;
}
