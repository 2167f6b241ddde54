#pragma once
// The main window's settings (section INTERFACE) as a value.
#include <cstdint>

class TProfileFile;

struct TInterfaceSettings {
    bool ToolsPanel = true;          // the tool panel shown
    std::int32_t ReportPanel = 190;  // height of the results area, pixels
    std::int32_t TextPanel = 201;    // width of the results list, pixels

    // Missing or unreadable keys keep the values already here.
    void Load(const TProfileFile& ini);
    // Writes ToolsPanel, ReportPanel, TextPanel; false when a write did not reach the file.
    bool Save(TProfileFile& ini) const;
};
