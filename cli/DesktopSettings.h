#pragma once
#include <string>

// The desktop program's settings file: morvex.ini beside it (it lives beside morvex-cli),
// or the user's configuration folder when that folder is not writable.
std::string DesktopSettingsFileName();
