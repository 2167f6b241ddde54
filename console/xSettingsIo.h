#pragma once
// Reading and writing a settings value (a struct with Load and Save) through the console's
// settings file: one open-read-close or open-write-close pair per value, as every section
// owner of the desktop program does it. The console variable "IniFile" switched off means
// no access at all; a read-only console reads but never writes.
#include "console/xConsole.h"
#include "platform/ProfileFile.h"

// The value as the settings file holds it; keys the file lacks keep the values of start.
template <class TSettings>
TSettings ReadSettings(TConsole* console, TSettings start = {}) {
    if (IniOpen(console)) {
        start.Load(*console->SettingsObject);
        IniClose(console);
    }
    return start;
}

// Writes every key of the value; a failed write is one error line in the log.
template <class TSettings>
void WriteSettings(TConsole* console, const TSettings& settings) {
    if (!IniOpen(console)) return;
    if (!console->SettingsReadOnly)
        ReportedSettingsWrite(console, [&](TProfileFile& ini) { return settings.Save(ini); });
    IniClose(console);
}
