#pragma once
// `morvex-cli analyse`: batch analysis of image files with the desktop program's settings.
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

struct TAnalyseOptions {
    std::vector<std::string> Images;
    std::string IniFile;  // empty: the desktop program's settings file
    std::string Zone, Band, Mark, Unit, FillFilter, RadialFilter, FillRadius, Containment;
    // Segmentation options over the stored ones: on/off texts, empty to keep the stored.
    std::string FillHoles, SplitTouching, ExcludeEdge;
    double SplitDepth = 0.0;        // 0: the stored depth
    long long FloodLimit = -1;      // -1: the stored limit; 0: none
    int Connectivity = 0;           // 0: the stored one
    int Value = -1;
    long long MaxPixels = 0;  // 0: the settings' limit
    bool Vertical = false;
    bool Horizontal = false;
    std::string Report, Csv, Summary, Features;
    std::string Document;  // the export document (.odt); needs a build with Qt
    bool Json = false;
    std::string Page;            // empty: the first page; N (from 1) or "all"
    bool ScaleFromFile = false;  // the pixel size a file records decides the scale
    bool Verbose = false;
    int Jobs = 0;  // 0: all cores
};

// One analysis of a batch: an image file and its page (from 0). Paged: the file's pages are
// analysed one by one (outputs named <stem>-p<N>, N from 1).
struct TAnalyseJob {
    std::string Image;
    std::int32_t Page = 0;
    bool Paged = false;
};

// Adds the subcommand to app; its options are stored in options.
CLI::App* AddAnalyseCommand(CLI::App& app, TAnalyseOptions& options);

// Runs the analysis; returns the exit code (0 all analysed, 2 usage error, 3 some image
// could not be read).
int RunAnalyse(const TAnalyseOptions& options);
