#pragma once
// The settings of a morvex-cli analyse run: the settings file read (never written), the
// command-line options applied over it as if they were stored there.
#include <stdexcept>
#include <string>

#include "app/xAnalysis.h"
#include "cli/AnalyseCommand.h"

// A command line that cannot be run: exit code 2 with the message.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file that is not there (Missing) or cannot be read.
class TSettingsFileError : public std::runtime_error {
public:
    TSettingsFileError(const std::string& message, bool missing) : std::runtime_error(message), Missing(missing) {}
    bool Missing;
};

// The options over the stored settings; raises TUsageError for a malformed option.
void ApplyOptions(const TAnalyseOptions& o, TAnalysisSettings& settings);
// Every section of the settings file at path into settings; the file is only read. Raises
// TSettingsFileError when path is no regular file or cannot be read.
void ReadSettingsFile(const std::string& path, TAnalysisSettings& settings);
// The settings file (--ini, or the desktop program's), then the options. Raises
// TUsageError when --ini names no file, std::runtime_error when it cannot be read.
TAnalysisSettings BatchSettings(const TAnalyseOptions& o);
