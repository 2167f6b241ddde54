/*
 * Reads and writes the three INTERFACE keys; each read passes the current member as its default
 * value.
 */
#include "ui/InterfaceSettings.h"

#include "platform/ProfileFile.h"

namespace {
const char* const Section = "INTERFACE";
}

void TInterfaceSettings::Load(const TProfileFile& ini) {
    ToolsPanel = ini.ReadBool(Section, "ToolsPanel", ToolsPanel);
    ReportPanel = ini.ReadInteger(Section, "ReportPanel", ReportPanel);
    TextPanel = ini.ReadInteger(Section, "TextPanel", TextPanel);
}

bool TInterfaceSettings::Save(TProfileFile& ini) const {
    bool ok = ini.WriteBool(Section, "ToolsPanel", ToolsPanel);
    // The &= keeps the later writes running after a failed one, and the result is false if any
    // write failed.
    ok &= ini.WriteInteger(Section, "ReportPanel", ReportPanel);
    ok &= ini.WriteInteger(Section, "TextPanel", TextPanel);
    return ok;
}
