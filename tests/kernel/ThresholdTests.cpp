// Automatic thresholds against scikit-image's values, the band of a threshold, the zone's
// histogram, and the console's "auto" command.
#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/xKernel.h"
#include "kernel/xThreshold.h"
#include "picture/xHistogram.h"
#include "picture/xPicture.h"
#include "support/TestSupport.h"

namespace {

constexpr auto Otsu = TThresholdMethod::Otsu;
constexpr auto Triangle = TThresholdMethod::Triangle;
constexpr auto Li = TThresholdMethod::Li;
constexpr auto Isodata = TThresholdMethod::Isodata;
constexpr auto Mean = TThresholdMethod::Mean;
constexpr auto Minimum = TThresholdMethod::Minimum;

// skimage.data.camera() and skimage.data.coins() (scikit-image 0.19.3), counts per level.
constexpr THistogram Camera{
    1,    1,    20,   608,  2680, 2944, 2217, 1299, 966,  878,  782,  697,  731,  696,  717,  747,  735,  870,  1064,
    1208, 1378, 1723, 2129, 2826, 3500, 3951, 4627, 4957, 4825, 4366, 3501, 2618, 2082, 1672, 1376, 1076, 951,  726,
    686,  602,  499,  489,  431,  454,  454,  447,  418,  419,  414,  382,  313,  327,  314,  288,  299,  267,  299,
    283,  250,  230,  239,  217,  203,  201,  208,  174,  220,  178,  183,  169,  167,  149,  184,  159,  170,  180,
    155,  159,  159,  153,  153,  136,  155,  169,  155,  153,  158,  156,  134,  162,  150,  170,  156,  148,  174,
    141,  173,  170,  186,  213,  196,  214,  201,  223,  196,  218,  210,  202,  237,  247,  233,  262,  286,  287,
    302,  330,  408,  369,  400,  461,  469,  471,  548,  485,  603,  610,  663,  705,  700,  792,  906,  877,  978,
    973,  1038, 1126, 1168, 1224, 1265, 1345, 1417, 1584, 1608, 1730, 1842, 2069, 2074, 2159, 2143, 2197, 2359, 2400,
    2556, 2640, 2652, 2689, 2735, 2663, 2754, 2674, 2563, 2541, 2469, 2339, 2103, 1948, 1795, 1565, 1381, 1207, 1091,
    976,  823,  759,  710,  642,  600,  586,  497,  500,  455,  405,  409,  364,  374,  332,  279,  287,  279,  290,
    576,  1301, 1359, 1350, 1650, 2330, 3149, 3643, 3141, 3177, 3865, 3612, 3389, 2828, 2919, 2494, 3452, 4701, 3780,
    3245, 3571, 2969, 2816, 2643, 2300, 1223, 1095, 730,  559,  515,  666,  1047, 574,  136,  148,  168,  149,  181,
    238,  234,  210,  202,  174,  150,  156,  119,  85,   72,   74,   61,   89,   112,  43,   23,   35,   38,   41,
    54,   53,   49,   59,   69,   97,   101,  293,  271};
constexpr THistogram Coins{
    0,    1,    2,    7,    10,   7,    10,   27,   16,   14,   17,   13,   13,   19,   13,   18,   29,   48,   68,
    96,   120,  173,  239,  319,  446,  556,  640,  756,  786,  877,  965,  1069, 1061, 1149, 1186, 1147, 1264, 1195,
    1160, 1179, 1142, 1197, 1154, 1163, 1089, 1085, 1100, 1061, 1026, 1110, 1028, 1022, 1031, 970,  1003, 1023, 971,
    956,  988,  901,  938,  853,  850,  839,  789,  846,  805,  829,  828,  847,  857,  822,  769,  790,  716,  705,
    695,  664,  664,  621,  600,  658,  702,  658,  686,  707,  746,  781,  743,  747,  718,  743,  735,  667,  697,
    667,  570,  572,  536,  563,  530,  500,  555,  566,  550,  561,  511,  504,  519,  521,  508,  478,  480,  488,
    541,  557,  530,  519,  520,  570,  550,  524,  569,  588,  556,  532,  534,  564,  550,  567,  558,  508,  479,
    444,  468,  416,  423,  385,  410,  450,  420,  460,  422,  453,  448,  464,  456,  463,  475,  508,  477,  466,
    479,  463,  467,  516,  465,  450,  501,  504,  461,  538,  468,  511,  466,  517,  498,  481,  467,  488,  478,
    448,  494,  455,  441,  426,  438,  440,  446,  435,  446,  414,  392,  372,  405,  349,  389,  344,  375,  345,
    342,  280,  300,  270,  306,  285,  238,  233,  237,  208,  197,  194,  224,  193,  180,  172,  128,  152,  140,
    155,  117,  93,   107,  112,  97,   84,   79,   85,   78,   60,   79,   79,   64,   73,   57,   54,   68,   46,
    52,   39,   37,   41,   29,   33,   20,   17,   16,   11,   16,   12,   4,    6,    4,    9,    3,    4,    0,
    2,    2,    2,    1,    0,    1,    0,    0,    0};

// k * max(0, w - |v - c|) at every level v: a triangular peak.
THistogram Peak(int c, int w, std::uint64_t k, THistogram h = {}) {
    for (int v = 0; v < 256; ++v) h[v] += k * static_cast<std::uint64_t>(std::max(0, w - std::abs(v - c)));
    return h;
}

// 20000 div (v - 15) on 20..200: a long bright tail.
THistogram Skewed() {
    THistogram h{};
    for (int v = 20; v <= 200; ++v) h[v] = 20000 / (v - 15);
    return h;
}

THistogram Levels(std::initializer_list<std::pair<int, std::uint64_t>> counts) {
    THistogram h{};
    for (const auto& [v, n] : counts) h[v] = n;
    return h;
}

// The thresholds scikit-image 0.19.3 gives (numpy 1.24, scipy 1.10; Debian's python3-skimage,
// not a dependency of the project) for an integer image of exactly these counts, e.g.
//   img = np.repeat(np.arange(256, dtype=np.uint8), counts)
//   [float(f(img)) for f in (threshold_otsu, threshold_triangle, threshold_li,
//                            threshold_isodata, threshold_mean, threshold_minimum)]
// nullopt where threshold_minimum raises RuntimeError ("Unable to find two maxima").
// Every value but Li's is compared exactly; Li's iterations take logarithms, and numpy's
// vectorised log may differ from the C library's by an ulp. (A one-off comparison over 2400
// random histograms of every kind below, not kept, agreed in the same way.)
struct TExpected {
    const char* Name;
    THistogram Hist;
    std::array<std::optional<double>, 6> T;  // Otsu, Triangle, Li, Isodata, Mean, Minimum
};

const std::vector<TExpected>& Table() {
    static const std::vector<TExpected> table = {
        {"camera", Camera, {102.0, 42.0, 78.91288426606151, 102.0, 129.06072616577148, 85.0}},
        {"coins", Coins, {107.0, 80.0, 94.63159073954759, 107.0, 96.85551602035204, 143.0}},
        {"bimodal", Peak(170, 30, 2, Peak(60, 40, 3)), {99.0, 100.0, 103.0659944102281, 115.0, 90.0, 101.0}},
        {"skewed", Skewed(), {87.0, 45.0, 61.34447294382984, 86.0, 63.6354992929769, std::nullopt}},
        {"unimodal", Peak(128, 50, 1), {127.0, 127.0, 123.00101137419594, 127.0, 128.0, std::nullopt}},
        {"three levels", Levels({{10, 5}, {11, 3}, {200, 7}}),
         {11.0, 199.0, 40.44789112703718, 105.0, 98.86666666666666, std::nullopt}},
        {"two levels", Levels({{20, 30}, {200, 10}}), {20.0, 21.0, 20.0, 110.0, 65.0, std::nullopt}},
        {"adjacent levels", Levels({{100, 4}, {101, 4}}), {100.0, 101.0, 100.0, 100.0, 100.5, std::nullopt}},
    };
    return table;
}

}  // namespace

TEST(Threshold, MethodsGiveScikitImagesValues) {
    for (const TExpected& e : Table()) {
        for (std::size_t m = 0; m < ThresholdMethods().size(); ++m) {
            const TThresholdMethod method = ThresholdMethods()[m].Method;
            const std::optional<double> t = Threshold(method, e.Hist);
            const std::string where = std::string(e.Name) + " " + ThresholdMethods()[m].Key;
            ASSERT_EQ(t.has_value(), e.T[m].has_value()) << where;
            if (!t) {
                EXPECT_EQ(NoThresholdReason(method, e.Hist), "no two maxima, however smoothed") << where;
                continue;
            }
            if (method == Li)
                EXPECT_NEAR(*t, *e.T[m], 1e-12 * *e.T[m]) << where;
            else
                EXPECT_EQ(*t, *e.T[m]) << where;
        }
    }
}

TEST(Threshold, EmptyAndSingleLevelHistogramsGiveNoThreshold) {
    const THistogram empty{};
    const THistogram single = Levels({{77, 1000}});
    for (const TThresholdMethodInfo& m : ThresholdMethods()) {
        EXPECT_FALSE(Threshold(m.Method, empty)) << m.Key;
        EXPECT_FALSE(Threshold(m.Method, single)) << m.Key;
        EXPECT_EQ(NoThresholdReason(m.Method, empty), "no pixels");
        EXPECT_EQ(NoThresholdReason(m.Method, single), "a single gray level");
    }
}

// Where the histogram lies does not matter, only its shape: the same counts shifted by d
// levels give thresholds shifted by d (exactly so for the integer-valued methods).
TEST(Threshold, ShiftedHistogramsGiveShiftedThresholds) {
    const THistogram base = Peak(40, 12, 5, Peak(80, 20, 2));
    for (int d : {-15, 37, 150}) {
        THistogram shifted{};
        for (int v = 0; v < 256; ++v)
            if (base[v]) shifted[v + d] = base[v];
        for (TThresholdMethod m : {Otsu, Triangle, Isodata, Minimum}) {
            ASSERT_TRUE(Threshold(m, base)) << ThresholdMethodInfo(m).Key;
            EXPECT_EQ(Threshold(m, shifted), *Threshold(m, base) + d) << ThresholdMethodInfo(m).Key << " " << d;
        }
        EXPECT_NEAR(*Threshold(Li, shifted), *Threshold(Li, base) + d, 1e-9);
        EXPECT_NEAR(*Threshold(Mean, shifted), *Threshold(Mean, base) + d, 1e-9);
    }
}

TEST(Threshold, TheTableNamesEveryMethodOnceAndKeysParseWithoutCase) {
    const auto& methods = ThresholdMethods();
    const char* const keys[] = {"otsu", "triangle", "li", "isodata", "mean", "minimum"};
    const char* const names[] = {"Otsu", "Triangle", "Li", "Isodata", "Mean", "Minimum"};
    for (std::size_t i = 0; i < methods.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(methods[i].Method), i);
        EXPECT_STREQ(methods[i].Key, keys[i]);
        EXPECT_STREQ(methods[i].Name, names[i]);
        EXPECT_EQ(&ThresholdMethodInfo(methods[i].Method), &methods[i]);
        TThresholdMethod m = TThresholdMethod::Otsu;
        EXPECT_TRUE(ParseThresholdMethod(names[i], m));
        EXPECT_EQ(m, methods[i].Method);
    }
    TThresholdMethod m = Minimum;
    EXPECT_TRUE(ParseThresholdMethod("ISODATA", m));
    EXPECT_EQ(m, Isodata);
    for (const char* bad : {"", "otsu ", "otsux", "ots", "huang", "auto"}) {
        EXPECT_FALSE(ParseThresholdMethod(bad, m)) << bad;
        EXPECT_EQ(m, Isodata);
    }
    EXPECT_EQ(ThresholdMethodKeys(), "otsu, triangle, li, isodata, mean, minimum");
}

TEST(Threshold, BandOfAThreshold) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase {
        double T;
        std::int32_t Bottom, Top;
        TAutoBand Bright, Dark;
    };
    const TCase cases[] = {
        {102.0, 0, 255, {103, 255}, {0, 102}},
        {78.91, 3, 250, {79, 250}, {3, 78}},
        {99.999, 20, 200, {100, 200}, {20, 99}},
        {20.0, 20, 200, {21, 200}, {20, 20}},      // the bottom level alone is dark
        {199.5, 20, 200, {200, 200}, {20, 199}},   // the top level alone is bright
        {200.0, 20, 200, {200, 200}, {20, 199}},   // at the top: clamped to top - 1
        {5.0, 20, 200, {21, 200}, {20, 20}},       // below the bottom: clamped to bottom
        {-0.5, 0, 10, {1, 10}, {0, 0}},
        {-inf, 0, 10, {1, 10}, {0, 0}},
        {inf, 0, 10, {10, 10}, {0, 9}},
        {nan, 0, 10, {1, 10}, {0, 0}},
        {7.0, 50, 50, {50, 50}, {50, 50}},         // a single level
        {100.0, 200, 20, {101, 200}, {20, 100}},   // limits in the wrong order
    };
    for (const TCase& c : cases) {
        const TAutoBand bright = BandFromThreshold(c.T, false, c.Bottom, c.Top);
        const TAutoBand dark = BandFromThreshold(c.T, true, c.Bottom, c.Top);
        EXPECT_EQ(bright.Min, c.Bright.Min) << c.T;
        EXPECT_EQ(bright.Max, c.Bright.Max) << c.T;
        EXPECT_EQ(dark.Min, c.Dark.Min) << c.T;
        EXPECT_EQ(dark.Max, c.Dark.Max) << c.T;
    }
}

namespace {

// A picture made directly from gray levels, without a console.
std::unique_ptr<TPic> Picture(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& levels,
                              const TPicSettings& settings = {}) {
    auto pic = std::make_unique<TPic>(settings, nullptr, nullptr);
    TGrayBitmap image(w, h);
    image.Pixels.assign(levels.begin(), levels.end());
    pic->LoadGray(std::move(image), "test");
    return pic;
}

// Level (x * 7 + y * 13) mod 256 at (x, y).
std::vector<std::uint8_t> Ramp(std::int32_t w, std::int32_t h) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            v[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    return v;
}

}  // namespace

TEST(ZoneHistogram, CountsTheZoneEdgesIncludedAndCutToTheImage) {
    const std::int32_t w = 37, h = 23;  // rows not a multiple of four pixels
    const auto levels = Ramp(w, h);
    auto pic = Picture(w, h, levels);
    struct TZone {
        std::int32_t Left, Top, Right, Bottom;
    };
    for (const TZone z : {TZone{0, 0, w - 1, h - 1}, TZone{3, 2, 3, 2}, TZone{5, 4, 11, 20}, TZone{-10, -3, 500, 7},
                          TZone{30, 5, 60, 40}, TZone{10, 5, 9, 8}, TZone{40, 0, 50, 5}}) {
        pic->Left = z.Left;
        pic->Top = z.Top;
        pic->Right = z.Right;
        pic->Bottom = z.Bottom;
        THistogram expected{};
        for (std::int32_t y = std::max(z.Top, 0); y <= std::min(z.Bottom, h - 1); ++y)
            for (std::int32_t x = std::max(z.Left, 0); x <= std::min(z.Right, w - 1); ++x)
                ++expected[levels[y * w + x]];
        EXPECT_EQ(ZoneHistogram(*pic), expected) << z.Left << "," << z.Top << "," << z.Right << "," << z.Bottom;
    }
    const TPic none(TPicSettings{}, nullptr, nullptr);
    EXPECT_EQ(ZoneHistogram(none), THistogram{});
}

// A zone moved edge by edge, shifted, grown past the image, emptied or disjoint from the
// last: the histogram kept up to date from the swept strips is always the one counted anew.
TEST(ZoneHistogram, MovingTheZoneCountsOnlyWhatChangedAndGivesTheSameHistogram) {
    const std::int32_t w = 53, h = 41;
    std::mt19937 rng(2026);
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(w) * h);
    for (auto& v : levels) v = static_cast<std::uint8_t>(rng() % 256);
    auto pic = Picture(w, h, levels);
    std::uniform_int_distribution<std::int32_t> coord(-8, 60), step(-6, 6);
    std::array<std::int32_t, 4> zone{pic->Left, pic->Top, pic->Right, pic->Bottom};
    THistogram hist = ZoneHistogram(*pic);
    for (int i = 0; i < 400; ++i) {
        const int kind = static_cast<int>(rng() % 4);
        if (kind == 0) {  // anywhere (possibly empty, disjoint or beyond the image)
            for (auto& v : zone) v = coord(rng);
        } else if (kind == 1) {  // one edge
            zone[rng() % 4] += step(rng);
        } else if (kind == 2) {  // the whole zone shifted
            const std::int32_t dx = step(rng), dy = step(rng);
            zone = {zone[0] + dx, zone[1] + dy, zone[2] + dx, zone[3] + dy};
        } else {  // the whole image
            zone = {0, 0, w - 1, h - 1};
        }
        const std::array<std::int32_t, 4> from{pic->Left, pic->Top, pic->Right, pic->Bottom};
        pic->Left = zone[0];
        pic->Top = zone[1];
        pic->Right = zone[2];
        pic->Bottom = zone[3];
        MoveZoneHistogram(hist, *pic, from);
        ASSERT_EQ(hist, ZoneHistogram(*pic)) << "step " << i << ": " << zone[0] << "," << zone[1] << ","
                                             << zone[2] << "," << zone[3];
    }
}

// The band is set whatever the old one was: below, above, a single level, in the wrong
// order; the setters never clamp the new band against the old one.
TEST(ZoneHistogram, SetBandGivesExactlyTheBandWhateverTheOldOne) {
    const auto levels = Ramp(64, 16);  // levels 0 .. 255
    auto pic = Picture(64, 16, levels);
    ASSERT_EQ(pic->GrayMin, 0);
    ASSERT_EQ(pic->GrayMax, 255);
    const TAutoBand olds[] = {{0, 50}, {200, 255}, {90, 120}, {120, 90}, {70, 70}, {0, 255}};
    const TAutoBand news[] = {{100, 255}, {0, 60}, {210, 230}, {7, 7}, {255, 255}, {0, 0}, {0, 255}};
    for (const TAutoBand o : olds) {
        for (const TAutoBand n : news) {
            pic->FilterMin = o.Min;
            pic->FilterMax = o.Max;
            SetBand(*pic, n);
            EXPECT_EQ(pic->FilterMin, n.Min) << o.Min << ".." << o.Max << " to " << n.Min << ".." << n.Max;
            EXPECT_EQ(pic->FilterMax, n.Max) << o.Min << ".." << o.Max << " to " << n.Min << ".." << n.Max;
        }
    }
}

TEST(ZoneHistogram, AutoBandOfTheZone) {
    // Left half: levels 10 and 12; right half: 30 and 200. Otsu over the left zone only.
    const std::int32_t w = 8, h = 4;
    std::vector<std::uint8_t> levels(w * h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) levels[y * w + x] = x < 4 ? (y % 2 ? 12 : 10) : (x % 2 ? 30 : 200);
    TPicSettings s;
    s.Left = 0;
    s.Top = 0;
    s.Right = 3;
    s.Bottom = 3;
    auto pic = Picture(w, h, levels, s);
    TAutoBandResult r = ApplyAutoBand(*pic, Otsu, false);
    ASSERT_TRUE(r.Threshold);
    EXPECT_EQ(*r.Threshold, 10.0);
    EXPECT_EQ(r.Band.Min, 11);  // up to the image's brightest level, not the zone's
    EXPECT_EQ(r.Band.Max, 200);
    EXPECT_EQ(pic->FilterMin, 11);
    EXPECT_EQ(pic->FilterMax, 200);
    r = ApplyAutoBand(*pic, Otsu, true);
    EXPECT_EQ(pic->FilterMin, 10);
    EXPECT_EQ(pic->FilterMax, 10);

    pic->Right = 0;
    pic->Bottom = 0;  // one pixel: a single level
    r = ApplyAutoBand(*pic, Li, false);
    EXPECT_FALSE(r.Threshold);
    EXPECT_EQ(r.Error, "automatic threshold li: the zone has a single gray level");
    EXPECT_EQ(pic->FilterMin, 10);  // unchanged
    EXPECT_EQ(pic->FilterMax, 10);

    TPic none(TPicSettings{}, nullptr, nullptr);
    EXPECT_EQ(ApplyAutoBand(none, Otsu, false).Error, "automatic threshold otsu: there is no picture");
}

namespace {

class AutoCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        Kernel = &Scope.CreateKernel();
        // Dark 20 background, bright 200 grains on the left, 120 ones on the right.
        TGrayBitmap image(40, 10);
        for (std::int32_t y = 0; y < 10; ++y)
            for (std::int32_t x = 0; x < 40; ++x)
                image.Row(y)[x] = (y % 4 < 2 && x % 5 < 2) ? (x < 20 ? 200 : 120) : 20;
        Kernel->LoadGray(std::move(image), "grains");
        Kernel->Picture->FilterMin = 0;
        Kernel->Picture->FilterMax = 30;
        Scope.Sink.Lines.clear();
    }
    void TearDown() override { Scope.Close(); }
    std::vector<std::string> Run(const std::string& line) {
        Scope.Sink.Lines.clear();
        EXPECT_EQ(Console->ExecuteLine(line), 0) << line;
        return Scope.Sink.Lines;
    }
    TAppScope Scope;
    TKernel* Kernel = nullptr;
};

}  // namespace

TEST_F(AutoCommandTest, SetsTheBandAndSaysSo) {
    // 304 pixels of 20, 48 of 120, 48 of 200. scikit-image: Otsu 20, Mean 53.6, Isodata 90.
    TPic& pic = *Kernel->Picture;
    EXPECT_EQ(Run("picture>auto otsu"),
              std::vector<std::string>{" > automatic threshold otsu: 20, band 21 to 200 (bright features)"});
    EXPECT_EQ(pic.FilterMin, 21);
    EXPECT_EQ(pic.FilterMax, 200);
    Kernel->Analyse();
    EXPECT_EQ(Kernel->Dots.size(), 24u);  // every grain, of either level

    EXPECT_EQ(Run("picture>AUTO Mean Dark"),
              std::vector<std::string>{" > automatic threshold mean: 53.6, band 20 to 53 (dark features)"});
    EXPECT_EQ(pic.FilterMin, 20);
    EXPECT_EQ(pic.FilterMax, 53);
    Run("picture>auto isodata bright");
    EXPECT_EQ(pic.FilterMin, 91);
    EXPECT_EQ(pic.FilterMax, 200);
}

TEST_F(AutoCommandTest, BadArgumentsAndNoThresholdAreOneErrorLineAndKeepTheBand) {
    TPic& pic = *Kernel->Picture;
    const std::string usage = " ERROR: auto needs a method (otsu, triangle, li, isodata, mean, minimum), then dark or "
                              "bright (the default)";
    for (const char* line : {"picture>auto", "picture>auto huang", "picture>auto otsu darker", "picture>auto 3",
                             "picture>auto otsu dark 1"})
        EXPECT_EQ(Run(line), std::vector<std::string>{usage}) << line;
    pic.Left = pic.Right = 0;
    pic.Top = pic.Bottom = 0;
    EXPECT_EQ(Run("picture>auto mean"),
              std::vector<std::string>{" ERROR: automatic threshold mean: the zone has a single gray level"});
    EXPECT_EQ(pic.FilterMin, 0);
    EXPECT_EQ(pic.FilterMax, 30);
}
