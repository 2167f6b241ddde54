// One analysis as a library call: an image in memory with settings values, no settings
// file and no global; the same results as the file path, and two at once in two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "app/xAnalysis.h"
#include "picture/xPicture.h"
#include "platform/ImageFile.h"
#include "platform/ProfileFile.h"
#include "support/TestSupport.h"

namespace {

// Bright blobs of random sizes on a noisy dark background.
std::vector<std::uint8_t> Blobs(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(20 + rng() % 30);
    for (int n = 0; n < w * h / 300; ++n) {
        const int cx = static_cast<int>(rng() % w), cy = static_cast<int>(rng() % h);
        const int r = 1 + static_cast<int>(rng() % 6);
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(150 + rng() % 100);
    }
    return pixels;
}

void WritePgm(const std::string& path, int w, int h, const std::vector<std::uint8_t>& pixels) {
    std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    data.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    WriteFile(path, data);
}

TAnalysisSettings Settings() {
    TAnalysisSettings s;
    s.Setup.Picture.FilterMin = 120;
    s.Setup.Picture.FilterMax = 255;
    s.Setup.Scale.Value = 1;
    s.Setup.Scale.LMX = 10;
    s.Setup.Scale.LMY = 5;
    s.Setup.Scale.RMX = 29;
    s.Setup.Scale.RMY = 5;
    return s;
}

void ExpectSameSeries(const TSeriesData& a, const TSeriesData& b) {
    EXPECT_EQ(a.Points, b.Points);
    EXPECT_EQ(a.AreaColor, b.AreaColor);
}

// Bit for bit: every feature's measures, the totals and the distributions.
void ExpectSame(const TAnalysisOutput& a, const TAnalysisOutput& b) {
    ASSERT_EQ(a.Dots.size(), b.Dots.size());
    for (std::size_t i = 0; i < a.Dots.size(); ++i) {
        const TDot& f = a.Dots[i];
        const TDot& g = b.Dots[i];
        EXPECT_TRUE(f.X == g.X && f.Y == g.Y && f.Radius == g.Radius && f.FillRadius == g.FillRadius &&
                    f.Filling == g.Filling && f.PixelCount == g.PixelCount && f.Distance == g.Distance &&
                    f.Area == g.Area)
            << "feature " << i;
    }
    EXPECT_EQ(a.Passes, b.Passes);
    EXPECT_EQ(a.Results.Number, b.Results.Number);
    EXPECT_EQ(a.Results.MeanRadius, b.Results.MeanRadius);
    EXPECT_EQ(a.Results.Filling, b.Results.Filling);
    EXPECT_EQ(a.Results.MeanDistance, b.Results.MeanDistance);
    EXPECT_EQ(a.Results.ZoneArea, b.Results.ZoneArea);
    ExpectSameSeries(a.Radius, b.Radius);
    ExpectSameSeries(a.Distance, b.Distance);
    ExpectSameSeries(a.Area, b.Area);
}

}  // namespace

TEST(Analysis, MemoryImageGivesWhatTheFileGivesThroughTheKernel) {
    TTempDir dir;
    const int w = 157, h = 93;
    const auto pixels = Blobs(w, h, 7);
    const std::string path = dir.File("blobs.pgm");
    WritePgm(path, w, h, pixels);

    // The file as the program analyses it: its kernel, its results pass.
    TAnalysis fromFile(Settings());
    fromFile.LoadFile(path);
    fromFile.Analyse();
    TKernel& k = fromFile.Kernel;
    ASSERT_GT(k.Dots.size(), 10u);

    const TAnalysisOutput out = AnalyseGray({pixels.data(), w, h}, Settings());
    EXPECT_EQ(out.Width, w);
    EXPECT_EQ(out.Height, h);
    EXPECT_EQ(out.Picture.Left, 0);  // the unset zone became the whole image
    EXPECT_EQ(out.Picture.Right, w - 1);
    EXPECT_EQ(out.Picture.Bottom, h - 1);
    EXPECT_EQ(out.Picture.FilterMin, 120);
    EXPECT_EQ(out.Picture.FilterMax, out.GrayMax);  // narrowed to the image
    EXPECT_EQ(out.Factor, k.Scale->Factor);
    EXPECT_EQ(out.Unit, "um");
    ASSERT_EQ(out.Dots.size(), k.Dots.size());
    std::int32_t passing = 0;
    for (std::size_t i = 0; i < k.Dots.size(); ++i) {
        EXPECT_EQ(out.Passes[i], k.DotPasses(k.Dots[i]) ? 1 : 0);
        passing += out.Passes[i];
        EXPECT_EQ(out.Dots[i].X, k.Dots[i].X);
        EXPECT_EQ(out.Dots[i].Area, k.Dots[i].Area);
        EXPECT_EQ(out.Dots[i].Distance, k.Dots[i].Distance);
    }
    EXPECT_EQ(out.Results.Number, passing);
    EXPECT_EQ(out.Results.Number, fromFile.Results.Number);
    EXPECT_EQ(out.Results.MeanDistance, fromFile.Results.MeanDistance);
    EXPECT_EQ(out.Area.Points, fromFile.AreaSeries.Points);
}

// Nothing shows a headless analysis's picture, so it makes none; an output that needs one
// (the document) asks for it and gets what the desktop program shows.
TEST(Analysis, AHeadlessAnalysisMakesNoDisplayPictureYetFindsWhatTheDesktopFinds) {
    TTempDir dir;
    const int w = 157, h = 93;
    const std::string path = dir.File("blobs.pgm");
    WritePgm(path, w, h, Blobs(w, h, 11));

    TAnalysis headless(Settings());
    headless.LoadFile(path);
    headless.Analyse();
    const TPic& pic = *headless.Kernel.Picture;
    EXPECT_TRUE(pic.HasImage());
    EXPECT_EQ(pic.ImageWidth(), w);
    EXPECT_EQ(pic.Zoomed(), nullptr);
    EXPECT_EQ(pic.Display(), nullptr);

    TParams params(Settings().Params);
    TKernel desktop(Settings().Setup, params);
    desktop.LoadPicture(path);
    desktop.Analyse();
    ASSERT_NE(desktop.Picture->Display(), nullptr);
    ASSERT_EQ(headless.Kernel.Dots.size(), desktop.Dots.size());
    for (std::size_t i = 0; i < desktop.Dots.size(); ++i) {
        EXPECT_EQ(headless.Kernel.Dots[i].X, desktop.Dots[i].X);
        EXPECT_EQ(headless.Kernel.Dots[i].Y, desktop.Dots[i].Y);
        EXPECT_EQ(headless.Kernel.Dots[i].Radius, desktop.Dots[i].Radius);
    }

    headless.Kernel.Picture->ShowPictures();
    ASSERT_NE(pic.Zoomed(), nullptr);
    ASSERT_NE(pic.Display(), nullptr);
    EXPECT_TRUE(std::equal(pic.Zoomed()->Pixels.begin(), pic.Zoomed()->Pixels.end(),
                           desktop.Picture->Zoomed()->Pixels.begin(), desktop.Picture->Zoomed()->Pixels.end()));
    EXPECT_TRUE(std::equal(pic.Display()->Pixels.begin(), pic.Display()->Pixels.end(),
                           desktop.Picture->Display()->Pixels.begin(), desktop.Picture->Display()->Pixels.end()));
}

TEST(Analysis, StridesAreFollowed) {
    const int w = 120, h = 80;
    const auto pixels = Blobs(w, h, 11);
    const TAnalysisOutput plain = AnalyseGray({pixels.data(), w, h}, Settings());
    ASSERT_GT(plain.Dots.size(), 5u);

    // Rows padded to 128 bytes.
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(128) * h, 0xAB);
    for (int y = 0; y < h; ++y) std::memcpy(&padded[static_cast<std::size_t>(y) * 128], &pixels[y * w], w);
    ExpectSame(AnalyseGray({padded.data(), w, h, 128, 1}, Settings()), plain);

    // Rows stored bottom up, read through a negative row stride.
    std::vector<std::uint8_t> flipped(pixels.size());
    for (int y = 0; y < h; ++y) std::memcpy(&flipped[static_cast<std::size_t>(h - 1 - y) * w], &pixels[y * w], w);
    ExpectSame(AnalyseGray({flipped.data() + static_cast<std::size_t>(h - 1) * w, w, h, -w, 1}, Settings()), plain);

    // Every other byte (one channel of an interleaved two-channel image).
    std::vector<std::uint8_t> interleaved(pixels.size() * 2, 0xFF);
    for (std::size_t i = 0; i < pixels.size(); ++i) interleaved[2 * i] = pixels[i];
    ExpectSame(AnalyseGray({interleaved.data(), w, h, 0, 2}, Settings()), plain);
}

TEST(Analysis, SettingsValuesDecide) {
    const int w = 120, h = 80;
    const auto pixels = Blobs(w, h, 13);
    TAnalysisSettings s = Settings();
    s.Setup.Picture.Left = 10;
    s.Setup.Picture.Top = 12;
    s.Setup.Picture.Right = 70;
    s.Setup.Picture.Bottom = 60;
    s.Setup.Kernel.FFilter = false;
    s.Setup.Kernel.RFilter = false;
    const TAnalysisOutput out = AnalyseGray({pixels.data(), w, h}, s);
    EXPECT_EQ(out.Picture.Left, 10);
    EXPECT_EQ(out.Picture.Bottom, 60);
    for (const TDot& f : out.Dots) {
        EXPECT_GE(f.X, 10.0);
        EXPECT_LE(f.X, 71.0);
    }
    // With both filters off every feature passes.
    EXPECT_EQ(out.Results.Number, static_cast<std::int32_t>(out.Dots.size()));
}

TEST(Analysis, SettingsComeFromAFileWhenWanted) {
    TTempDir dir;
    WriteFile(dir.File("a.ini"), "[PICTURE]\nFilterMin=77\n[KERNEL]\nFBarrier=12\n[SCALE]\nDims=3\n[FLAGS]\nF_7=0\n");
    TAnalysisSettings s;
    s.Load(TProfileFile(dir.File("a.ini")));
    EXPECT_EQ(s.Setup.Picture.FilterMin, 77);
    EXPECT_EQ(s.Setup.Kernel.FBarrier, 12);
    EXPECT_EQ(s.Setup.Scale.Dims, 3);
    EXPECT_FALSE(s.Params.Flags[7]);
    EXPECT_TRUE(s.Params.Flags[6]);
    EXPECT_EQ(s.Setup.Kernel.RBarrier, 25);
}

// An automatic band replaces the stored one once the image is loaded and the zone fitted.
// Blobs has no level between 50 and 149: Otsu splits at 49 (the first level of the largest
// between-class variance), so the bright band 50..max finds what the band 120..max finds.
TEST(Analysis, AnAutomaticBandIsSetAfterLoading) {
    const int w = 157, h = 93;
    const auto pixels = Blobs(w, h, 7);
    const TAnalysisOutput plain = AnalyseGray({pixels.data(), w, h}, Settings());
    EXPECT_FALSE(plain.AutoThreshold);
    TAnalysisSettings s = Settings();
    s.Setup.Picture.FilterMin = 0;
    s.Setup.Picture.FilterMax = 10;
    s.AutoBand = TAutoBandChoice{TThresholdMethod::Otsu, false};
    const TAnalysisOutput out = AnalyseGray({pixels.data(), w, h}, s);
    ASSERT_TRUE(out.AutoThreshold);
    EXPECT_EQ(*out.AutoThreshold, 49.0);
    EXPECT_EQ(out.Picture.FilterMin, 50);
    EXPECT_EQ(out.Picture.FilterMax, out.GrayMax);
    ExpectSame(out, plain);

    // From a file, dark features in a zone: the darkest level of the image up to the threshold.
    TTempDir dir;
    const std::string path = dir.File("blobs.pgm");
    WritePgm(path, w, h, pixels);
    s.AutoBand = TAutoBandChoice{TThresholdMethod::Isodata, true};
    s.Setup.Picture.Left = 20;
    s.Setup.Picture.Top = 10;
    s.Setup.Picture.Right = 120;
    s.Setup.Picture.Bottom = 80;
    TAnalysis a(s);
    a.LoadFile(path);
    const TPic& pic = *a.Kernel.Picture;
    ASSERT_TRUE(a.AutoThreshold);
    EXPECT_EQ(pic.FilterMin, pic.GrayMin);
    EXPECT_EQ(pic.FilterMax, static_cast<std::int32_t>(std::floor(*a.AutoThreshold)));
    EXPECT_GE(pic.FilterMax, 49);
    EXPECT_LT(pic.FilterMax, 150);

    // No threshold: a clear error, the image loaded and its band as stored.
    const std::vector<std::uint8_t> flat(100, 77);
    try {
        AnalyseGray({flat.data(), 10, 10}, s);
        FAIL() << "no error";
    } catch (const TAutoBandError& e) {
        EXPECT_STREQ(e.what(), "automatic threshold isodata: the zone has a single gray level");
    }
    // Two levels: the smoothed histogram has a single maximum, Minimum no threshold.
    std::vector<std::uint8_t> checks(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < checks.size(); ++i) checks[i] = static_cast<std::uint8_t>(100 + i % 2);
    s.AutoBand->Method = TThresholdMethod::Minimum;
    s.Setup.Picture.FilterMin = 0;
    s.Setup.Picture.FilterMax = 255;
    TAnalysis b(s);
    try {
        b.LoadGray({checks.data(), w, h});
        FAIL() << "no error";
    } catch (const TAutoBandError& e) {
        EXPECT_STREQ(e.what(), "automatic threshold minimum: the zone has no two maxima, however smoothed");
    }
    EXPECT_TRUE(b.Kernel.Picture->HasImage());
    EXPECT_EQ(b.Kernel.Picture->FilterMin, 100);  // as stored, narrowed to the image
    EXPECT_EQ(b.Kernel.Picture->FilterMax, 101);
    EXPECT_FALSE(b.AutoThreshold);
}

TEST(Analysis, BadImagesAreClearErrors) {
    TAnalysis a(Settings());
    try {
        a.LoadFile("/nonexistent/x.png");
        FAIL() << "no error";
    } catch (const TImageError& e) {
        EXPECT_STREQ(e.what(), "/nonexistent/x.png: file not found");
    }
    EXPECT_THROW(a.LoadGray({nullptr, 10, 10}, "empty"), TImageError);
    const std::uint8_t one = 0;
    EXPECT_THROW(a.LoadGray({&one, 0, 10}, "empty"), TImageError);
    EXPECT_FALSE(a.Kernel.Picture->HasImage());
}

// Two analyses in two threads share nothing but the console's log; each gives exactly
// what it gives alone. Run with and without a console.
TEST(Analysis, TwoThreadsAnalyseTwoImagesAtOnce) {
    const int w = 300, h = 200;
    const auto first = Blobs(w, h, 21);
    const auto second = Blobs(w, h, 22);
    const TAnalysisOutput alone1 = AnalyseGray({first.data(), w, h}, Settings());
    const TAnalysisOutput alone2 = AnalyseGray({second.data(), w, h}, Settings());
    ASSERT_NE(alone1.Dots.size(), alone2.Dots.size());

    for (const bool withConsole : {true, false}) {
        std::unique_ptr<TConsoleScope> scope;
        if (withConsole) scope = std::make_unique<TConsoleScope>();
        std::vector<TAnalysisOutput> out1, out2;
        std::thread t1([&] {
            for (int i = 0; i < 4; ++i) out1.push_back(AnalyseGray({first.data(), w, h}, Settings()));
        });
        std::thread t2([&] {
            for (int i = 0; i < 4; ++i) out2.push_back(AnalyseGray({second.data(), w, h}, Settings()));
        });
        t1.join();
        t2.join();
        for (const auto& o : out1) ExpectSame(o, alone1);
        for (const auto& o : out2) ExpectSame(o, alone2);
        if (scope) {
            // Both threads logged whole lines; none was lost.
            const auto found = std::count_if(scope->Sink.Lines.begin(), scope->Sink.Lines.end(),
                                             [](const std::string& l) { return l.find(" dots found") != std::string::npos; });
            EXPECT_EQ(found, 8);
            EXPECT_EQ(scope->Sink.PendingCalls, 0) << "no other thread lets the window's messages run";
        }
    }
}

// Reading files in two threads at once: the readers keep no state between calls.
TEST(Analysis, TwoThreadsReadAndAnalyseFilesAtOnce) {
    TTempDir dir;
    const std::string png = MORVEX_SOURCE_DIR "/samples/sample.png";
    const std::string pgm = dir.File("blobs.pgm");
    WritePgm(pgm, 300, 200, Blobs(300, 200, 5));
    auto analyse = [](const std::string& path) {
        TAnalysis a(Settings());
        a.LoadFile(path);
        a.Analyse();
        return std::make_pair(a.Kernel.Dots.size(), a.Results.MeanRadius);
    };
    const auto alonePng = analyse(png);
    const auto alonePgm = analyse(pgm);
    std::vector<std::pair<std::size_t, double>> got1, got2;
    std::thread t1([&] {
        for (int i = 0; i < 3; ++i) got1.push_back(analyse(png));
    });
    std::thread t2([&] {
        for (int i = 0; i < 3; ++i) got2.push_back(analyse(pgm));
    });
    t1.join();
    t2.join();
    for (const auto& g : got1) EXPECT_EQ(g, alonePng);
    for (const auto& g : got2) EXPECT_EQ(g, alonePgm);
}

// Degenerate numbers from a hand-edited settings file: the analysis ends, at once, with
// finite results. The first case is the file that once made the distributions loop forever.
TEST(Analysis, DegenerateSettingsLeaveTheAnalysisFiniteAndBounded) {
    TTempDir dir;
    const int w = 120, h = 80;
    const auto pixels = Blobs(w, h, 17);
    const std::string mark = "LMX=0\nLMY=5\nRMX=9\nRMY=5\n";
    const std::string cases[] = {
        "[SCALE]\nValue=-322\n" + mark,
        "[SCALE]\nValue=-2147483648\n" + mark,
        "[SCALE]\nValue=2147483647\n" + mark,
        "[SCALE]\nValue=308\n" + mark,
        "[SCALE]\nValue=0\nLMX=-2147483648\nLMY=5\nRMX=2147483647\nRMY=5\n",
        "[SCALE]\nValue=0\nLMX=5\nLMY=5\nRMX=4\nRMY=5\nVertical=0\n",
        "[KERNEL]\nFBarrier=-2147483648\nRBarrier=2147483647\n",
        "[KERNEL]\nFBarrier=2147483647\nRBarrier=-2147483648\n",
        "[ZONE]\nLeft=-2147483648\nTop=2147483647\nRight=2147483647\nBottom=-2147483648\n",
        "[PICTURE]\nFilterMin=2147483647\nFilterMax=-2147483648\n",
        "[PICTURE]\nFilterMin=-2147483648\nFilterMax=2147483647\n",
    };
    for (const std::string& text : cases) {
        WriteFile(dir.File("odd.ini"), "[PICTURE]\nFilterMin=120\n" + text);
        TAnalysisSettings s;
        s.Load(TProfileFile(dir.File("odd.ini")));
        const auto t0 = std::chrono::steady_clock::now();
        const TAnalysisOutput out = AnalyseGray({pixels.data(), w, h}, s);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << text;
        EXPECT_TRUE(std::isfinite(out.Factor) && out.Factor > 0) << text;
        for (const double v : {out.Results.MeanRadius, out.Results.MeanDistance, out.Results.Filling,
                               out.Results.ZoneArea})
            EXPECT_TRUE(std::isfinite(v)) << text;
        for (const TSeriesData* series : {&out.Radius, &out.Distance, &out.Area}) {
            EXPECT_LE(series->Points.size(), 1000u) << text;
            for (const auto& [x, y] : series->Points) EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << text;
        }
    }
}
