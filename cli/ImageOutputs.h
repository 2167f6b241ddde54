#pragma once
// One image's analysis in a batch: its outputs (report, CSV, features file, document, JSON
// line, summary row) written as files into the batch's private folder, for the parent
// process to emit in input order.
#include <cstddef>
#include <filesystem>
#include <string>

#include "app/xAnalysis.h"
#include "cli/AnalyseCommand.h"

// The private files of image number index: <folder>/<index>.<what>.
struct TJobFiles {
    std::filesystem::path Dir;
    std::string Name(std::size_t index, const char* what) const {
        return (Dir / (std::to_string(index) + "." + what)).string();
    }
};

// Analyses one image and leaves what the options ask for in files: "txt", "csv", "odt",
// "dat", "json", "row"; or its error in "err". Returns the exit code (0, or 3 when the image
// cannot be read).
int AnalyseOne(const TAnalyseOptions& o, std::size_t index, const TAnalyseJob& job,
               const TAnalysisSettings& settings, const TJobFiles& files);

// The summary's first line; with --page the rows have a "page" column after the image.
extern const char* const SummaryHeader;
extern const char* const PagedSummaryHeader;

void WriteText(const std::string& path, const std::string& text);
// The file's bytes; empty when it is missing.
std::string ReadText(const std::string& path);
