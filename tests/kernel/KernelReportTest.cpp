// The kernel's life cycle, settings and console entries, and the text report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "kernel/xKernel.h"
#include "kernel/xReport.h"
#include "picture/xPicture.h"
#include "settings/IniText.h"
#include "settings/xParams.h"
#include "support/TestSupport.h"

namespace {

// A binary PGM with the given rows of gray levels.
void WritePgm(const std::string& path, const std::vector<std::string>& rows, char on = '#') {
    // The width comes from the first row, so every row must be non-empty and equally long. Each
    // character becomes one byte: the on character gives 200 and any other gives 20.
    std::string data = "P5\n" + std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + "\n255\n";
    for (const auto& row : rows)
        for (char c : row) data += static_cast<char>(c == on ? 200 : 20);
    WriteFile(path, data);
}

// Only CRLF splits lines. A final CRLF adds no empty entry, so 24 CRLF-ended lines give 24
// entries, and blank report lines come back as empty strings.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class KernelTest : public ::testing::Test {
protected:
    // The scope owns the kernel that Create points at, so the pointer is cleared once the scope
    // has been closed.
    void TearDown() override {
        Scope.Close();
        Kernel = nullptr;
    }
    void Create() { Kernel = &Scope.CreateKernel(); }
    // Only an exact match of a whole sink line counts.
    bool Logged(const std::string& line) const {
        return std::find(Scope.Sink.Lines.begin(), Scope.Sink.Lines.end(), line) != Scope.Sink.Lines.end();
    }
    TAppScope Scope;
    TKernel* Kernel = nullptr;
};

// A 10 x 4 image with two 2 x 2 grains of level 200 at columns 1..2 and 7..8, rows 1..2.
const std::vector<std::string> TwoGrains = {
    "..........",
    ".##....##.",
    ".##....##.",
    "..........",
};

TEST_F(KernelTest, FirstStartTakesDefaultsAndWritesEveryKernelKey) {
    Create();
    EXPECT_EQ(Kernel->FileName, "");
    EXPECT_TRUE(Kernel->Preload && Kernel->ShowDots && Kernel->FFilter && Kernel->RFilter && Kernel->FillRad);
    EXPECT_EQ(Kernel->FBarrier, 50);
    EXPECT_EQ(Kernel->RBarrier, 25);
    EXPECT_FALSE(Kernel->Picture->HasImage());
    EXPECT_TRUE(Logged(" > creating Kernel"));
    Scope.App->EndKernel();
    // Ending the kernel must write exactly these eight keys in the kernel section, plus the scale,
    // picture and zone sections.
    const auto ini = ParseIni(ReadFile(Scope.SettingsFile));
    const std::map<std::string, std::string> expected{{"filename", ""}, {"preload", "1"}, {"showdots", "1"},
                                                      {"ffilter", "1"},  {"fbarrier", "50"}, {"rfilter", "1"},
                                                      {"rbarrier", "25"}, {"fillrad", "1"}};
    EXPECT_EQ(ini.at("kernel"), expected);
    for (const char* section : {"scale", "picture", "zone"}) EXPECT_TRUE(ini.count(section)) << section;
}

TEST_F(KernelTest, RemembersTheImageAndReloadsItOnlyWhenAskedTo) {
    const std::string image = Scope.Temp.File("grains.pgm");
    WritePgm(image, TwoGrains);
    Create();
    Kernel->LoadPicture(image);
    EXPECT_EQ(Kernel->PictureName, "grains.pgm");
    EXPECT_TRUE(Logged(" > picture \"grains.pgm\" loaded"));
    Scope.App->EndKernel();

    Create();  // Preload on: loaded again
    EXPECT_TRUE(Kernel->Picture->HasImage());
    EXPECT_EQ(Kernel->FileName, image);
    // The second kernel's entries replaced the first one's: the variable reaches it.
    EXPECT_FALSE(std::any_of(Scope.Sink.Lines.begin(), Scope.Sink.Lines.end(),
                             [](const std::string& l) { return l.find("already exists") != std::string::npos; }));
    // The preload variable is switched through the console, and the kernel field follows.
    Console->ExecuteLine("picture>preload off");
    EXPECT_FALSE(Kernel->Preload);
    Scope.App->EndKernel();

    Create();  // Preload off: the remembered name is dropped
    EXPECT_FALSE(Kernel->Picture->HasImage());
    EXPECT_EQ(Kernel->FileName, "");
}

TEST_F(KernelTest, ForgetsARememberedImageThatIsGoneOrUnreadable) {
    const std::string image = Scope.Temp.File("grains.pgm");
    WritePgm(image, TwoGrains);
    Create();
    Kernel->LoadPicture(image);
    Scope.App->EndKernel();

    // The header promises 10 x 4 = 40 pixel bytes, but five follow. The file exists yet fails to
    // load, so the kernel logs an error line starting with the path and forgets the name, which is
    // then stored empty.
    WriteFile(image, "P5\n10 4\n255\nshort");  // exists but truncated
    Create();
    EXPECT_FALSE(Kernel->Picture->HasImage());
    EXPECT_EQ(Kernel->FileName, "");
    EXPECT_TRUE(std::any_of(Scope.Sink.Lines.begin(), Scope.Sink.Lines.end(),
                            [&](const std::string& l) { return l.rfind(" ERROR: " + image, 0) == 0; }));
    Scope.App->EndKernel();
    EXPECT_EQ(ParseIni(ReadFile(Scope.SettingsFile)).at("kernel").at("filename"), "");

    Create();
    // A failed load of a missing file leaves FileName as it was.
    Kernel->LoadPicture(image + ".missing");  // missing file: nothing changes in the kernel
    EXPECT_EQ(Kernel->FileName, "");
}

TEST_F(KernelTest, AnalyseFindsTheSameFeaturesTwiceAndALoadEmptiesThem) {
    const std::string image = Scope.Temp.File("grains.pgm");
    WritePgm(image, TwoGrains);
    Create();
    Kernel->LoadPicture(image);
    // A minimum of 100 keeps the grains at 200 in band and the background at 20 out. The centres
    // of columns 1..2 and 7..8 give X 2.0 and 8.0.
    Kernel->Picture->SetFilterMin(100);
    Kernel->Analyse();
    ASSERT_EQ(Kernel->Dots.size(), 2u);
    EXPECT_TRUE(Kernel->Analysed);
    EXPECT_TRUE(Logged(" > 2 dots found"));
    EXPECT_DOUBLE_EQ(Kernel->Dots[0].X, 2.0);
    EXPECT_DOUBLE_EQ(Kernel->Dots[1].X, 8.0);
    const double firstY = Kernel->Dots[0].Y;
    Kernel->Analyse();
    ASSERT_EQ(Kernel->Dots.size(), 2u);
    // A second analysis must give bit-identical results.
    EXPECT_EQ(Kernel->Dots[0].Y, firstY);

    Kernel->LoadPicture(image);
    EXPECT_TRUE(Kernel->Dots.empty());
    EXPECT_TRUE(Kernel->Analysed);  // a load leaves the flag alone

    // No pixel of the image exceeds 200, so this band holds none of them.
    Kernel->Picture->FilterMin = 201;  // above every level of the image
    Kernel->Picture->FilterMax = 255;
    Kernel->Analyse();
    EXPECT_TRUE(Logged(" > 0 dots found"));
}

TEST_F(KernelTest, PictureRootOffersRefreshAndPreload) {
    Create();
    EXPECT_EQ(Console->ExecuteLine("picture>refresh"), 0);
    Scope.Sink.Lines.clear();
    Console->ExecuteLine("picture>preload");
    // The sink was cleared just before, so the query's answer must be the only line.
    EXPECT_EQ(Scope.Sink.Lines, std::vector<std::string>{" preload = ON (TRUE)"});
}

TEST_F(KernelTest, SegmentationOptionsAreConsoleVariablesStoredOnceUsed) {
    const std::string image = Scope.Temp.File("touching.pgm");
    // Two 2 x 2 squares, at columns 1..2, rows 1..2 and columns 3..4, rows 3..4, meet only at a
    // corner. They form two features by default and one of 8 pixels with connectivity 8.
    WritePgm(image, {"..........", ".##.......", ".##.......", "...##.....", "...##....."});
    Create();
    Kernel->LoadPicture(image);
    Kernel->Picture->SetFilterMin(100);
    Kernel->Analyse();
    EXPECT_EQ(Kernel->Dots.size(), 2u);
    EXPECT_FALSE(Kernel->ResultsStale());
    // Corner neighbours join with 8-connectivity; a changed option makes the features stale.
    EXPECT_EQ(Console->ExecuteLine("picture>connectivity 8"), 0);
    EXPECT_EQ(Kernel->Segment.Connectivity, 8);
    EXPECT_TRUE(Kernel->ResultsStale());
    Kernel->Analyse();
    ASSERT_EQ(Kernel->Dots.size(), 1u);
    EXPECT_EQ(Kernel->Dots[0].PixelCount, 8);
    // Out of range from the console: a warning, and the sane value at the next analysis.
    Console->ExecuteLine("picture>floodlimit -3");
    // The negative limit is accepted by the console. The warning and the replacement by 0 come at
    // the next analysis.
    Kernel->Analyse();
    EXPECT_TRUE(Logged(" WARNING: flood limit -3 is negative; 0 (no limit) is used"));
    EXPECT_EQ(Kernel->Segment.FloodLimit, 0);
    Console->ExecuteLine("picture>contours on");
    Scope.App->EndKernel();
    auto kernel = ParseIni(ReadFile(Scope.SettingsFile)).at("kernel");
    EXPECT_EQ(kernel["connectivity"], "8");
    EXPECT_EQ(kernel["floodlimit"], "0");
    EXPECT_EQ(kernel["showcontours"], "1");
    // fillholes was never touched, so it is not written; connectivity, floodlimit and showcontours
    // were.
    EXPECT_FALSE(kernel.count("fillholes"));

    Create();  // read back; an option turned off again is stored off
    EXPECT_EQ(Kernel->Segment.Connectivity, 8);
    EXPECT_TRUE(Kernel->ShowContours);
    // The option is set back in code, not through the console, and it is still stored on the next
    // end.
    Kernel->Segment.Connectivity = 4;
    Scope.App->EndKernel();
    kernel = ParseIni(ReadFile(Scope.SettingsFile)).at("kernel");
    EXPECT_EQ(kernel["connectivity"], "4");
}

TEST_F(KernelTest, AFeatureIsPickedByItsContourWhenContoursAreShown) {
    const std::string image = Scope.Temp.File("bar.pgm");
    // The bar is 20 x 2 at columns 1..20, rows 1..2, and the square is 2 x 2 at columns 22..23,
    // rows 4..5. Both filters are switched off so neither feature is dropped.
    WritePgm(image, {"........................", ".####################...", ".####################...",
                     "........................", "......................##", "......................##"});
    Create();
    Kernel->LoadPicture(image);
    Kernel->Picture->SetFilterMin(100);
    Kernel->FFilter = Kernel->RFilter = false;
    Kernel->Analyse();
    ASSERT_EQ(Kernel->Dots.size(), 2u);
    EXPECT_TRUE(Kernel->Outlines.empty());
    // The bar's end lies outside its fill-radius circle: no pick by circles.
    EXPECT_EQ(Kernel->DotAt(19.5, 2.5), -1);
    // The bar's centre is (11, 2) and its fill radius is sqrt(40 / pi), about 3.57. The point
    // (19.5, 2.5) lies about 8.5 away, outside the circle, while (10.5, 2.0) lies 0.5 away, inside
    // it.
    EXPECT_EQ(Kernel->DotAt(10.5, 2.0), 0);
    Kernel->ShowContours = true;
    ASSERT_TRUE(Kernel->EnsureOutlines());
    ASSERT_EQ(Kernel->Outlines.size(), 2u);
    EXPECT_EQ(Kernel->DotAt(19.5, 2.5), 0);
    EXPECT_EQ(Kernel->DotAt(22.5, 5.5), 1);
    EXPECT_EQ(Kernel->DotAt(21.5, 1.5), -1);  // beside the bar, in no outline nor circle
    // A changed band makes the features stale: no outlines can be made for them.
    Kernel->Outlines.clear();
    Kernel->Picture->SetFilterMin(150);
    // After the band changes, EnsureOutlines refuses and reports false.
    EXPECT_FALSE(Kernel->EnsureOutlines());
}

TEST(KernelDeathTest, AnalyseWithoutAnImageIsAFatalCheck) {
    // The threadsafe style re-executes the test binary for the death test rather than forking the
    // running process. The child must exit with code 1, and any message is accepted.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TAppScope scope;
            scope.CreateKernel().Analyse();
        },
        ::testing::ExitedWithCode(1), "");
}

class ReportTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        Create();
        // Each report test gets a fresh kernel with a scale of one micrometre per pixel, so
        // reported lengths equal pixel counts.
        Kernel->Scale->SetMark({0, 5}, {0, 5});  // one pixel long: Factor 10^0 = 1 um per pixel
    }
    // One feature of the given fill radius and filling, centred at (x, y).
    static TDot Dot(double x, double y, double radius, double filling, double fillRadius) {
        TDot d;
        d.X = x;
        d.Y = y;
        d.Radius = radius;
        d.Filling = filling;
        d.FillRadius = fillRadius;
        // PixelCount is 1 so each feature counts as a real one.
        d.PixelCount = 1;
        return d;
    }
    std::vector<std::string> Report() {
        // The three series are left empty.
        TSeriesData r, d, a;
        return SplitLines(TReport(*Kernel, r, d, a).ReportText());
    }
};

TEST_F(ReportTest, BothSectionsMakeTwentyFourLinesWithZerosWhenThereAreNoFeatures) {
    const auto lines = Report();
    // The General section takes 14 lines and Statistics 10. Date/Time varies, so only its prefix
    // is checked.
    ASSERT_EQ(lines.size(), 24u);
    const std::string sep(64, '-');
    EXPECT_EQ(lines[0], sep);
    EXPECT_EQ(lines[1], " General ");
    EXPECT_EQ(lines[2], sep);
    EXPECT_EQ(lines[3], " File Name     : ");
    EXPECT_THAT(lines[4], ::testing::StartsWith(" Date/Time     : "));
    const std::vector<std::string> rest(lines.begin() + 5, lines.end());
    // With no features every statistic is 0. The defaults show the zone with Left 100 and Width
    // -100.
    const std::vector<std::string> expected = {
        " Min Pass      : 0",       " Max Pass      : 255",       " Fill Filter   : 50 %",
        " Radius Filter : 25 %",    " Zone Left     : 100",       " Zone Top      : 0",
        " Zone Width    : -100",    " Zone Height   : 0",         "",
        sep,                        " Statistics ",               sep,
        " Number        : 0",       " Radius        : 0 um",      " Distance      : 0 um",
        " Filling       : 0 %",     " Zone Area     : 0 um^2",    " Filled Area   : 0 um^2",
        ""};
    EXPECT_EQ(rest, expected);
}

TEST_F(ReportTest, ValuesRoundHalvesToEvenAndShowTheRatio) {
    Kernel->FFilter = false;
    Kernel->RFilter = true;
    Kernel->RBarrier = 25;
    // The zone is 10..109 by 0..9. Width is printed as Right - Left = 99, while the zone area
    // counts pixels inclusively, 100 x 10 = 1000 um^2 at one micrometre per pixel.
    Kernel->Picture->Left = 10;
    Kernel->Picture->Right = 109;
    Kernel->Picture->Top = 0;
    Kernel->Picture->Bottom = 9;
    // Two features 10 pixels apart, fill radii 0.0625 and 0.0625: mean radius 0.0625 -> 0.062.
    Kernel->Dots = {Dot(20, 5, 1, 0.5, 0.0625), Dot(30, 5, 1, 0.5, 0.0625)};
    auto lines = Report();
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[7], " Fill Filter   : off");
    EXPECT_EQ(lines[8], " Radius Filter : 25 %");
    EXPECT_EQ(lines[11], " Zone Width    : 99");
    EXPECT_EQ(lines[17], " Number        : 2");
    // 0.0625 is exact in binary and a true half at the third decimal, so rounding to even gives
    // 0.062.
    EXPECT_EQ(lines[18], " Radius        : 0.062 um");
    EXPECT_EQ(lines[19], " Distance      : 10 um  ( 160 )");
    // Each feature covers pi * 0.5 * 1 * 1 pixels of the 1000-pixel zone.
    EXPECT_EQ(lines[20], " Filling       : 0.3 %");
    EXPECT_EQ(lines[21], " Zone Area     : 1000 um^2");
    // The two features cover pi * 0.5 each, pi in all, which is 3.142 and 0.31 % of 1000, shown as
    // 0.3.
    EXPECT_EQ(lines[22], " Filled Area   : 3.142 um^2");

    // Here 0.1875 is again an exact half, and rounding to even goes up to 0.188.
    Kernel->Dots = {Dot(20, 5, 1, 0.5, 0.1875), Dot(30, 5, 1, 0.5, 0.1875)};
    lines = Report();
    EXPECT_EQ(lines[18], " Radius        : 0.188 um");
}

TEST_F(ReportTest, ExportFlagsChooseTheSections) {
    Kernel->Params.Flags[1] = false;
    auto lines = Report();
    // With Flags[1] off the General section is gone, leaving Statistics' 10 lines.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], std::string(64, '-'));
    EXPECT_EQ(lines[1], " Statistics ");
    Kernel->Params.Flags[2] = false;
    TSeriesData r, d, a;
    const std::string path = Scope.Temp.File("empty.txt");
    WriteFile(path, "old content");
    EXPECT_TRUE(TReport(*Kernel, r, d, a).SaveReportFile(path));
    // With both sections off, the save still succeeds and truncates the old file to nothing.
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(ReportTest, SavedFileEndsEveryLineWithCrLfAndAnUnwritableFileIsLogged) {
    TSeriesData r, d, a;
    TReport report(*Kernel, r, d, a);
    const std::string path = Scope.Temp.File("report.txt");
    ASSERT_TRUE(report.SaveReportFile(path));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Each of the 24 line ends is a CR LF pair, and the text ends with one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 24);
    EXPECT_EQ(report.OutputMode, 0);

    // The folders on this path do not exist, so the write fails. OutputMode stays 0 after both
    // success and failure.
    const std::string bad = Scope.Temp.File("no/such/folder/report.txt");
    EXPECT_FALSE(report.SaveReportFile(bad));
    EXPECT_EQ(report.OutputMode, 0);
    EXPECT_TRUE(std::any_of(Scope.Sink.Lines.begin(), Scope.Sink.Lines.end(), [&](const std::string& l) {
        return l.rfind(" ERROR: cannot write report \"" + bad + "\"", 0) == 0;
    }));
}

TEST_F(ReportTest, NumbersKeepThePointWhateverTheLocale) {
    Kernel->Dots = {Dot(20, 5, 1, 0.5, 1.25), Dot(30, 5, 1, 0.5, 1.25)};
    std::locale::global(std::locale::classic());
    // The name is copied before the next setlocale call, which may overwrite the buffer that the
    // returned pointer refers to.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string savedName = saved ? saved : "C";
    // This locale writes decimals with a comma. Where it is missing, the fallback to C means only
    // the C locale is checked.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) std::setlocale(LC_NUMERIC, "C");
    const auto lines = Report();
    std::setlocale(LC_NUMERIC, savedName.c_str());
    // The locale is restored before the check, so a failure does not leave it changed for later
    // tests.
    EXPECT_EQ(lines[18], " Radius        : 1.25 um");
}

}  // namespace
