// morvex-cli analyse as a batch tool: settings read and never written, no fixed names in the
// temporary folder, outputs as they come, a stopped batch that keeps what it finished,
// and the outputs of the program's earlier versions, byte for byte.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/GrayTiff.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

const std::string Cli = MORVEX_BIN_DIR "/morvex-cli";
const std::string Source = MORVEX_SOURCE_DIR;

struct TResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs morvex-cli analyse in folder cwd with TMPDIR set to tmp.
TResult Analyse(const TTempDir& dir, const std::string& args, const std::string& cwd = ".",
                const std::string& tmp = "") {
    const std::string env = tmp.empty() ? "" : "TMPDIR='" + tmp + "' ";
    const std::string command = "cd '" + cwd + "' && " + env + "'" + Cli + "' analyse " + args + " > '" +
                                dir.File("out.txt") + "' 2> '" + dir.File("err.txt") + "' < /dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir.File("out.txt")), ReadFile(dir.File("err.txt"))};
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WritePgm(const std::string& path, int w, int h, int (*gray)(int, int)) {
    std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    data.reserve(data.size() + static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data += static_cast<char>(gray(x, y));
    WriteFile(path, data);
}

int Dots(int x, int y) { return (x % 9 < 4 && y % 7 < 3) ? 200 : 30; }

// The same 42 grains, 196..200 on a background of 30..36.
int NoisyDots(int x, int y) { return (x % 9 < 4 && y % 7 < 3) ? 200 - (x + y) % 5 : 30 + (x * y) % 7; }

// Replaces what follows each `marker` up to the first character of `stops` (or the end) by `with`.
std::string Mask(std::string text, const std::string& marker, const std::string& stops, const std::string& with) {
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t from = at + marker.size();
        const std::size_t to = std::min(text.find_first_of(stops, from), text.size());
        text.replace(from, to - from, with);
    }
    return text;
}

// What varies from run to run: the time taken (JSON, and the summary's last column) and
// the report's date. (No std::regex: GCC 12 warns inside it under the sanitizers.)
std::string Timeless(std::string text, bool summary) {
    text = Mask(text, "\"elapsed_ms\":", ",}", "0");
    if (summary) {
        std::string out;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            out += line.substr(0, line.rfind(',') + 1) + "0\n";
        }
        text = out + text.substr(start);
    }
    return Mask(text, " Date/Time     : ", "\r", "-");
}

}  // namespace

// The expected files were written by the program before its settings became values.
TEST(BatchCli, OutputsAreWhatThePreviousVersionWrote) {
    TTempDir dir;
    const std::string ini = "--ini samples/morvex.ini ";
    const std::string image = " samples/sample.png";
    struct TCase {
        const char* Expected;
        std::string Args;
    };
    const TCase cases[] = {
        {"plain.out", ini + "--json --csv - --features -" + image},
        {"options.out", ini + "--zone 10,20,500,400 --band 90,240 --mark 1,1,50,1 --value 3 --unit nm --vertical "
                              "--fill-filter 30 --radial-filter off --fill-radius off --containment off "
                              "--json --csv - --features -" + image},
        {"report.out", ini + "--report -" + image},
        {"summary.out", ini + "--summary -" + image + image},
    };
    for (const TCase& c : cases) {
        const auto r = Analyse(dir, c.Args, Source);
        ASSERT_EQ(r.ExitCode, 0) << c.Expected << "\n" << r.Err;
        const bool summary = std::string(c.Expected) == "summary.out";
        EXPECT_EQ(Timeless(r.Out, summary), Timeless(ReadFile(Source + "/tests/data/cli/" + c.Expected), summary))
            << c.Expected;
    }
}

TEST(BatchCli, AReadOnlySettingsFileInAReadOnlyFolderIsReadAndNothingIsWrittenBesideIt) {
    TTempDir dir;
    const std::string presets = dir.File("presets");
    fs::create_directory(presets);
    const std::string ini = presets + "/lab.ini";
    const std::string text = "[PICTURE]\nFilterMin=112\n[ZONE]\nLeft=0\nTop=0\nRight=1023\nBottom=703\n"
                             "[SCALE]\nValue=2\nLMX=800\nLMY=733\nRMX=999\nRMY=733\n";
    WriteFile(ini, text);
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(presets, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = fs::last_write_time(ini);

    const auto r = Analyse(dir, "--ini '" + ini + "' --json '" + Source + "/samples/sample.png'");
    fs::permissions(presets, fs::perms::owner_all);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_THAT(r.Out, HasSubstr("\"band\":[112,245]"));
    EXPECT_EQ(Entries(presets), std::vector<std::string>{"lab.ini"});
    EXPECT_EQ(ReadFile(ini), text);
    EXPECT_EQ(fs::last_write_time(ini), before);
}

TEST(BatchCli, NothingIsLeftInTheTemporaryFolderAndNoProgressWithoutATerminal) {
    TTempDir dir;
    const std::string tmp = dir.File("tmp");
    fs::create_directory(tmp);
    for (const char* name : {"a.pgm", "b.pgm", "c.pgm"}) WritePgm(dir.File(name), 60, 40, Dots);
    const auto r = Analyse(dir,
                           "--fill-filter off --report '" + dir.File("reports") + "' --summary '" +
                               dir.File("summary.csv") + "' '" + dir.File("a.pgm") + "' '" + dir.File("b.pgm") +
                               "' '" + dir.File("c.pgm") + "'",
                           ".", tmp);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Entries(tmp).empty());
    EXPECT_EQ(Entries(dir.File("reports")), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_THAT(r.Err, ::testing::Not(HasSubstr("images")));
}

TEST(BatchCli, EachImagesMessagesComeInInputOrder) {
    TTempDir dir;
    std::string images;
    for (const char* name : {"a.pgm", "b.pgm", "c.pgm", "d.pgm"}) {
        WritePgm(dir.File(name), 200, 200, Dots);
        images += " '" + dir.File(name) + "'";
    }
    WriteFile(dir.File("empty.ini"), "");
    // No scale mark in these settings: every image warns.
    const auto r = Analyse(dir, "-j 4 --ini '" + dir.File("empty.ini") + "' --summary -" + images);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::string expected;
    for (const char* name : {"a.pgm", "b.pgm", "c.pgm", "d.pgm"})
        expected += "morvex-cli: warning: " + dir.File(name) + ": the scale mark is not placed; lengths use the stored scale\n";
    EXPECT_EQ(r.Err, expected);
}

TEST(BatchCli, OnATerminalOneProgressLineIsRedrawnInPlace) {
    TTempDir dir;
    for (const char* name : {"a.pgm", "b.pgm"}) WritePgm(dir.File(name), 60, 40, Dots);
    // script(1) gives the command a terminal; standard output goes elsewhere.
    const std::string inner = "'" + Cli + "' analyse --summary '" + dir.File("s.csv") + "' '" + dir.File("a.pgm") +
                              "' '" + dir.File("b.pgm") + "' > /dev/null";
    const std::string command = "script -qec \"" + inner + "\" '" + dir.File("typescript") + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = ReadFile(dir.File("typescript"));
    EXPECT_THAT(shown, HasSubstr("\r 0/2 images"));
    EXPECT_THAT(shown, ::testing::ContainsRegex("\r 2/2 images, [0-9.]+ images/s, 0:00 left"));
    EXPECT_THAT(shown, HasSubstr("\r\x1b[K"));  // taken away at the end
}

// A batch stopped by a signal keeps the outputs of every image it finished, whole, and
// leaves no partial or temporary file.
TEST(BatchCli, AStoppedBatchKeepsItsFinishedImagesAndNoPartialFile) {
    TTempDir dir;
    const std::string tmp = dir.File("tmp");
    fs::create_directory(tmp);
    WritePgm(dir.File("big.pgm"), 3000, 3000, Dots);
    std::vector<std::string> args = {Cli, "analyse", "-j", "1", "--fill-filter", "off", "--report",
                                     dir.File("reports"), "--summary", dir.File("summary.csv")};
    const int images = 8;
    for (int i = 0; i < images; ++i) {
        const std::string link = dir.File("img" + std::to_string(i) + ".pgm");
        fs::create_symlink(dir.File("big.pgm"), link);
        args.push_back(link);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TMPDIR", tmp.c_str(), 1);
        freopen("/dev/null", "w", stdout);
        freopen(dir.File("err.txt").c_str(), "w", stderr);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(Cli.c_str(), argv.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Stop it as soon as the first image's report is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(dir.File("reports/img0.txt")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Its working folder: one of its own, with a name no one could have made first.
    const auto working = Entries(tmp);
    kill(pid, SIGTERM);
    ASSERT_EQ(working.size(), 1u);
    EXPECT_EQ(working[0].rfind("morvex-cli-", 0), 0u);
    EXPECT_NE(working[0], "morvex-cli-" + std::to_string(pid));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_THAT(ReadFile(dir.File("err.txt")), HasSubstr("stopped by signal"));

    const auto reports = Entries(dir.File("reports"));
    ASSERT_GE(reports.size(), 1u);
    EXPECT_LT(reports.size(), static_cast<std::size_t>(images));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i], "img" + std::to_string(i) + ".txt");  // in input order, none skipped
        const std::string report = ReadFile(dir.File("reports/" + reports[i]));
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 24) << reports[i];
    }
    // One summary row per finished image, each whole.
    const std::string summary = ReadFile(dir.File("summary.csv"));
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), static_cast<long>(reports.size()) + 1);
    EXPECT_EQ(summary.back(), '\n');
    EXPECT_TRUE(Entries(tmp).empty());
}

// --band auto:METHOD[:dark]: the band from a threshold of the zone's histogram, shown in the
// JSON with its method and in the report; a zone without a threshold is that image's error,
// an unknown method a usage error. (scikit-image 0.19 gives this image threshold_otsu 36,
// threshold_li 69.90892718630863.)
TEST(BatchCli, AutomaticBandFromTheZonesThreshold) {
    TTempDir dir;
    const std::string grains = dir.File("grains.pgm"), flat = dir.File("flat.pgm");
    WritePgm(grains, 60, 40, NoisyDots);
    WritePgm(flat, 20, 20, [](int, int) { return 90; });
    WriteFile(dir.File("empty.ini"), "");
    const std::string ini = "--ini '" + dir.File("empty.ini") + "' ";

    auto r = Analyse(dir, ini + "--json --band auto:otsu '" + grains + "'");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    auto j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["band"], nlohmann::json({37, 200}));
    EXPECT_EQ(j["auto_band"], nlohmann::json({{"method", "otsu"}, {"features", "bright"}, {"threshold", 36.0}}));
    EXPECT_EQ(j["dots_found"], 42);

    r = Analyse(dir, ini + "--json --band AUTO:Otsu:dark '" + grains + "'");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["band"], nlohmann::json({30, 36}));
    EXPECT_EQ(j["auto_band"]["features"], "dark");
    EXPECT_EQ(j["dots_found"], 1);  // the background, all of one piece

    r = Analyse(dir, ini + "--report - --band auto:li '" + grains + "'");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr(" Min Pass      : 70\r\n Max Pass      : 200\r\n"));

    // The flat image fails alone; the other one is analysed.
    r = Analyse(dir, ini + "--summary - --band auto:triangle '" + flat + "' '" + grains + "'");
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_THAT(r.Err,
                HasSubstr("morvex-cli: " + flat + ": automatic threshold triangle: the zone has a single gray level\n"));
    EXPECT_THAT(r.Out, HasSubstr("\n" + grains + ",42,"));

    for (const std::string bad : {"auto:huang", "auto", "auto:", "auto:otsu:grey", "auto:otsu:dark:x"}) {
        r = Analyse(dir, ini + "--band " + bad + " '" + grains + "'");
        EXPECT_EQ(r.ExitCode, 2) << bad;
        EXPECT_THAT(r.Err, HasSubstr("morvex-cli analyse: --band")) << bad;
        EXPECT_EQ(r.Out, "") << bad;
    }
    r = Analyse(dir, ini + "--band auto:huang x.png");
    EXPECT_THAT(r.Err, HasSubstr("--band: unknown automatic threshold method \"huang\"; use one of otsu, triangle, li, "
                                 "isodata, mean, minimum\n"));
    r = Analyse(dir, "--help");
    EXPECT_THAT(r.Out, HasSubstr("auto:METHOD[:dark]"));
}

// A scale typed in the desktop program calibrates the batch; a mark or its worth given on
// the command line decides instead.
TEST(BatchCli, ATypedScaleOfTheSettingsIsUsedUnlessAMarkIsGiven) {
    TTempDir dir;
    const std::string grains = dir.File("grains.pgm");
    WritePgm(grains, 60, 40, Dots);
    WriteFile(dir.File("typed.ini"), "[SCALE]\nDims=2\nLMX=0\nRMX=9\nLMY=5\nRMY=5\nPixels=123.5\nLength=10\n");
    const std::string ini = "--ini '" + dir.File("typed.ini") + "' --json --band 100,255 ";
    auto r = Analyse(dir, ini + "'" + grains + "'");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    auto j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["factor"].get<double>(), 10.0 / 123.5);
    EXPECT_EQ(j["unit"], "mm");
    for (const std::string given : {"--mark 0,5,9,5", "--value 0"}) {
        r = Analyse(dir, ini + given + " '" + grains + "'");
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        j = nlohmann::json::parse(r.Out);
        EXPECT_EQ(j["factor"].get<double>(), 0.1) << given;
    }
}

// Every page of a TIFF is an analysis of its own, named after its page; the summary gets a
// page column; one page alone keeps the plain names.
TEST(BatchCli, PagesOfATiffAreAnalysedOneByOne) {
    TTempDir dir;
    const std::string stack = dir.File("stack.tif");
    // Pages with 1, 2 and 3 rows of grains.
    std::vector<TGrayPage> pages;
    for (int rows = 1; rows <= 3; ++rows)
        pages.push_back({40, 30, [rows](int x, int y) { return (x % 8 < 3 && y % 8 < 3 && y / 8 < rows) ? 200 : 20; }});
    WriteGrayTiff(stack, pages);
    WriteFile(dir.File("empty.ini"), "");
    const std::string ini = "--ini '" + dir.File("empty.ini") + "' --band 100,255 ";

    auto r = Analyse(dir, ini + "--page all --json --summary - --report '" + dir.File("out") + "' '" + stack + "'");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<nlohmann::json> lines;
    std::istringstream out(r.Out);
    std::string header;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("{", 0) == 0) lines.push_back(nlohmann::json::parse(line));
        else if (line.rfind("image,", 0) == 0) header = line;
    }
    ASSERT_EQ(lines.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(lines[p]["page"], p + 1);
        EXPECT_EQ(lines[p]["pages"], 3);
        EXPECT_EQ(lines[p]["dots_found"], 5 * (p + 1));
        EXPECT_TRUE(std::filesystem::exists(dir.File("out/stack-p" + std::to_string(p + 1) + ".txt")));
    }
    EXPECT_EQ(header.rfind("image,page,dots_found,", 0), 0u);
    EXPECT_THAT(r.Out, HasSubstr("\n" + stack + ",2,10,"));

    r = Analyse(dir, ini + "--page 3 --json '" + stack + "'");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(nlohmann::json::parse(r.Out)["dots_found"], 15);
    r = Analyse(dir, ini + "--page 4 --json '" + stack + "'");
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_THAT(r.Err, HasSubstr(stack + ": page 4 of 3 does not exist"));
    r = Analyse(dir, ini + "--page 0 '" + stack + "'");
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_THAT(r.Err, HasSubstr("--page must be a page number from 1, or all"));
}

// With --scale-from-file the pixel size an OME-TIFF records is the scale; a file without
// one keeps the stored scale, with a warning.
TEST(BatchCli, TheScaleFromTheFile) {
    TTempDir dir;
    const std::string ome = dir.File("cells.ome.tif"), plain = dir.File("plain.pgm");
    const std::string description =
        "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\"><Image ID=\"Image:0\">"
        "<Pixels ID=\"Pixels:0\" DimensionOrder=\"XYZCT\" Type=\"uint8\" SizeX=\"40\" SizeY=\"30\" SizeZ=\"1\" "
        "SizeC=\"1\" SizeT=\"1\" PhysicalSizeX=\"0.325\" PhysicalSizeXUnit=\"\xC2\xB5m\" PhysicalSizeY=\"0.325\" "
        "PhysicalSizeYUnit=\"\xC2\xB5m\"/></Image></OME>";
    WriteGrayTiff(ome, {{40, 30, [](int x, int y) { return (x % 8 < 3 && y % 8 < 3) ? 200 : 20; }}}, description);
    WritePgm(plain, 60, 40, Dots);
    WriteFile(dir.File("marked.ini"), "[SCALE]\nDims=1\nValue=1\nLMX=0\nRMX=9\nLMY=5\nRMY=5\n");
    const std::string ini = "--ini '" + dir.File("marked.ini") + "' --band 100,255 --json ";

    auto r = Analyse(dir, ini + "--scale-from-file '" + ome + "'");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    auto j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["scale_source"], "file");
    EXPECT_EQ(j["unit"], "um");
    EXPECT_EQ(j["factor"].get<double>(), 0.325e-6 / 1e-6);

    r = Analyse(dir, ini + "'" + ome + "'");  // not asked for: the mark
    j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["scale_source"], "mark");
    EXPECT_EQ(j["factor"].get<double>(), 1.0);

    r = Analyse(dir, ini + "--scale-from-file '" + plain + "'");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["scale_source"], "mark");
    EXPECT_EQ(j["factor"].get<double>(), 1.0);
    EXPECT_THAT(r.Err, HasSubstr("the file records no pixel size; the stored scale applies"));
}
