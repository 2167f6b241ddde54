/*
 * Derives the desktop settings file name from the running program's folder, with the base name
 * morvex.
 */
#include "cli/DesktopSettings.h"

#include <filesystem>

#include "console/xConsole.h"
#include "platform/SystemInfo.h"

std::string DesktopSettingsFileName() {
    const std::filesystem::path folder = std::filesystem::path(ProgramPath()).parent_path();
    return DefaultSettingsFileName((folder / "morvex").string());
}
