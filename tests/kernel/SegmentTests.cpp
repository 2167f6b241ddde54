// The segmentation options on small scenes whose answers are checked by hand, and against
// scipy's binary_fill_holes and scikit-image's watershed on generated scenes (their results
// made once and kept in tests/data/segment/).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "kernel/KernelTestUtil.h"
#include "kernel/xMaskOps.h"
#include "kernel/xSegment.h"

namespace {

constexpr std::uint8_t In = 200;

std::vector<TDot> Segment(const TGrayImage& img, TZone z, const TSegmentOptions& o, bool containment = false,
                          TSegmentCounts* counts = nullptr, std::vector<TOutline>* outlines = nullptr) {
    std::vector<TDot> dots;
    SegmentDots(img.Pixels.data(), img.Width, img.Height, z.Left, z.Top, z.Right, z.Bottom, 100, 255, containment, o,
                dots, outlines, counts);
    return dots;
}

TSegmentOptions With(void (*set)(TSegmentOptions&)) {
    TSegmentOptions o;
    set(o);
    return o;
}

// The corners of loop k as (x, y) pairs.
std::vector<std::pair<std::int32_t, std::int32_t>> Corners(const TOutline& o, std::size_t k) {
    std::vector<std::pair<std::int32_t, std::int32_t>> c;
    for (std::size_t i = o.LoopBegin(k); i < o.LoopEnd(k); ++i) c.emplace_back(o.Points[i].x, o.Points[i].y);
    return c;
}
using TCorners = std::vector<std::pair<std::int32_t, std::int32_t>>;

// A square ring: outer 9 x 9 at (5, 5), wall 2 pixels, a 5 x 5 hole.
TGrayImage Ring() {
    TGrayImage img = MakeImage(20, 20, 0);
    FillRect(img, 5, 5, 13, 13, In);
    FillRect(img, 7, 7, 11, 11, 0);
    return img;
}

}  // namespace

TEST(Segment, FillHolesCountsTheHoleAndTakesWhatLiesInIt) {
    TGrayImage img = Ring();
    const TSegmentOptions fill = With([](TSegmentOptions& o) { o.FillHoles = true; });
    ASSERT_EQ(Segment(img, Whole(img), {}).size(), 1u);
    EXPECT_EQ(Segment(img, Whole(img), {})[0].PixelCount, 81 - 25);
    std::vector<TDot> filled = Segment(img, Whole(img), fill);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].PixelCount, 81);
    EXPECT_EQ(filled[0].X, 9.5);
    EXPECT_EQ(filled[0].Y, 9.5);

    // A grain and a speck inside the hole become part of the filled ring.
    FillRect(img, 8, 8, 9, 9, In);
    SetPixel(img, 11, 11, In);
    TSegmentCounts counts;
    filled = Segment(img, Whole(img), fill, false, &counts);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].PixelCount, 81);
    EXPECT_EQ(counts.Enclosed, 1);
    EXPECT_EQ(Segment(img, Whole(img), {}).size(), 2u);

    // A ring closed only through a corner is no wall for 4-connected features: the
    // background leaks in through the corner. With 8-connectivity the hole is closed.
    img = Ring();
    SetPixel(img, 5, 5, 0);
    SetPixel(img, 6, 5, 0);
    SetPixel(img, 5, 6, 0);
    SetPixel(img, 6, 6, 0);
    FillRect(img, 7, 7, 7, 7, In);  // the inner corner: the ring is 4-closed but for (6, 6)
    SetPixel(img, 7, 7, 0);
    const std::int32_t ringPixels = Segment(img, Whole(img), {})[0].PixelCount;
    EXPECT_EQ(Segment(img, Whole(img), fill)[0].PixelCount, ringPixels);
    const TSegmentOptions fill8 = With([](TSegmentOptions& o) {
        o.FillHoles = true;
        o.Connectivity = 8;
    });
    EXPECT_EQ(Segment(img, Whole(img), fill8)[0].PixelCount, ringPixels + 25);
}

TEST(Segment, SplitTouchingDiscsIntoTwoFeaturesInRowMajorOrder) {
    TGrayImage img = MakeImage(60, 40, 0);
    FillRing(img, 20.0, 16.0, 0, 9.5, In);
    FillRing(img, 37.0, 24.0, 0, 9.5, In);
    const std::vector<TDot> whole = Segment(img, Whole(img), {});
    ASSERT_EQ(whole.size(), 1u);
    TSegmentCounts counts;
    const std::vector<TDot> parts =
        Segment(img, Whole(img), With([](TSegmentOptions& o) { o.SplitTouching = true; }), false, &counts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(counts.SplitParts, 1);
    EXPECT_EQ(parts[0].PixelCount + parts[1].PixelCount, whole[0].PixelCount);
    // The upper-left disc first; each part centred near its disc.
    EXPECT_NEAR(parts[0].X, 20.0, 1.0);
    EXPECT_NEAR(parts[0].Y, 16.0, 1.0);
    EXPECT_NEAR(parts[1].X, 37.0, 1.0);
    EXPECT_NEAR(parts[1].Y, 24.0, 1.0);
    // A depth beyond the dip from the discs' centres (distance 9.5) to the neck (about
    // 1.4) keeps them together.
    EXPECT_EQ(Segment(img, Whole(img), With([](TSegmentOptions& o) {
                  o.SplitTouching = true;
                  o.SplitDepth = 8.5;
              })).size(),
              1u);
    // A lone disc does not split.
    TGrayImage one = MakeImage(30, 30, 0);
    FillRing(one, 15.0, 15.0, 0, 10.0, In);
    EXPECT_EQ(Segment(one, Whole(one), With([](TSegmentOptions& o) { o.SplitTouching = true; })).size(), 1u);
}

TEST(Segment, ExcludeEdgeDropsFeaturesOnTheZoneBorder) {
    TGrayImage img = MakeImage(30, 20, 0);
    FillRect(img, 2, 2, 5, 5, In);     // inside
    FillRect(img, 10, 8, 14, 12, In);  // crossed by the zone's left edge at x = 12
    FillRect(img, 20, 3, 23, 6, In);   // touches the zone's top row y = 3 from inside
    const TZone zone{0, 3, 29, 19};
    const TZone narrow{12, 0, 29, 19};
    const TSegmentOptions edge = With([](TSegmentOptions& o) { o.ExcludeEdge = true; });
    EXPECT_EQ(Segment(img, zone, {}).size(), 3u);  // the first square is cut to rows 3..5
    TSegmentCounts counts;
    std::vector<TDot> kept = Segment(img, zone, edge, false, &counts);
    ASSERT_EQ(kept.size(), 1u);  // the first and last touch row 3; the middle one is kept
    EXPECT_EQ(kept[0].PixelCount, 25);
    EXPECT_EQ(counts.EdgeDropped, 2);
    kept = Segment(img, narrow, edge, false, &counts);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].X, 22.0);
    EXPECT_EQ(counts.EdgeDropped, 1);
    // A feature whose part touching the border was merged into it goes as a whole.
    const TGrayImage ring = Ring();
    EXPECT_EQ(Segment(ring, TZone{5, 0, 19, 19}, edge).size(), 0u);
}

TEST(Segment, FloodLimitLiftedKeepsALargeSquareWhole) {
    TGrayImage img = MakeImage(170, 170, 0);
    FillRect(img, 10, 10, 159, 159, In);
    const std::vector<TDot> cut = Segment(img, Whole(img), {});
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].PixelCount, 10000);
    EXPECT_EQ(cut[1].PixelCount, 10000);
    EXPECT_EQ(cut[2].PixelCount, 2500);
    for (const std::int32_t limit : {0, 22500, 100000}) {
        TSegmentOptions o;
        o.FloodLimit = limit;
        const std::vector<TDot> whole = Segment(img, Whole(img), o);
        ASSERT_EQ(whole.size(), 1u) << limit;
        EXPECT_EQ(whole[0].PixelCount, 150 * 150);
        EXPECT_EQ(whole[0].X, 85.0);
        EXPECT_EQ(whole[0].Radius, std::sqrt(2.0 * 74.5 * 74.5));
    }
    // One pixel short of the limit cuts a 1-pixel piece, dropped as a speck.
    TSegmentOptions o;
    o.FloodLimit = 22499;
    const std::vector<TDot> almost = Segment(img, Whole(img), o);
    ASSERT_EQ(almost.size(), 1u);
    EXPECT_EQ(almost[0].PixelCount, 22499);
}

TEST(Segment, EightConnectivityJoinsCornerNeighbours) {
    TGrayImage img = MakeImage(10, 10, 0);
    FillRect(img, 1, 1, 2, 2, In);
    FillRect(img, 3, 3, 4, 4, In);
    EXPECT_EQ(Segment(img, Whole(img), {}).size(), 2u);
    const std::vector<TDot> joined = Segment(img, Whole(img), With([](TSegmentOptions& o) { o.Connectivity = 8; }));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].PixelCount, 8);
    EXPECT_EQ(joined[0].X, 3.0);
}

TEST(Segment, OutlinesFollowTheBoundaryOfEachFeature) {
    TGrayImage img = MakeImage(24, 20, 0);
    FillRect(img, 1, 1, 2, 2, In);   // a 2 x 2 square
    FillRect(img, 3, 3, 4, 4, In);   // touching it at a corner
    const TGrayImage ring = Ring();
    for (std::int32_t y = 5; y <= 13; ++y)
        for (std::int32_t x = 5; x <= 13; ++x) SetPixel(img, x + 8, y, ring.At(x, y));
    std::vector<TOutline> outlines;
    const std::vector<TDot> dots = Segment(img, Whole(img), {}, false, nullptr, &outlines);
    ASSERT_EQ(dots.size(), 3u);
    ASSERT_EQ(outlines.size(), 3u);
    ASSERT_EQ(outlines[0].LoopCount(), 1u);
    EXPECT_EQ(Corners(outlines[0], 0), (TCorners{{3, 1}, {3, 3}, {1, 3}, {1, 1}}));
    // The ring: its outer boundary and its hole's.
    ASSERT_EQ(outlines[2].LoopCount(), 2u);
    EXPECT_EQ(outlines[2].LoopEnd(0) - outlines[2].LoopBegin(0), 4u);
    EXPECT_EQ(Corners(outlines[2], 0), (TCorners{{22, 5}, {22, 14}, {13, 14}, {13, 5}}));
    EXPECT_EQ(Corners(outlines[2], 1), (TCorners{{20, 12}, {20, 7}, {15, 7}, {15, 12}}));
    // With 8-connectivity the two squares are one feature with one loop through the shared
    // corner (8 corners where it turns, the shared one twice).
    const std::vector<TDot> joined =
        Segment(img, Whole(img), With([](TSegmentOptions& o) { o.Connectivity = 8; }), false, nullptr, &outlines);
    ASSERT_EQ(joined.size(), 2u);
    ASSERT_EQ(outlines[0].LoopCount(), 1u);
    EXPECT_EQ(outlines[0].Points.size(), 8u);
}

namespace {

struct TFixtureFeature {
    std::int64_t N;
    double X, Y;
};

struct TFixtureScene {
    std::string Name, Operation;
    std::int32_t Connectivity = 4;
    double Depth = 0.0;
    TGrayImage Image;
    std::vector<TFixtureFeature> Features;
};

std::vector<TFixtureScene> ReadFixtures() {
    std::ifstream in(std::string(MORVEX_TEST_DATA) + "/segment/segment_fixtures.txt");
    std::vector<TFixtureScene> scenes;
    std::string word;
    while (in >> word) {
        if (word != "scene") break;
        TFixtureScene s;
        std::int32_t w = 0, h = 0;
        in >> s.Name >> w >> h >> s.Operation >> s.Connectivity >> s.Depth;
        s.Image = MakeImage(w, h, 0);
        for (std::int32_t y = 0; y < h; ++y) {
            std::string row;
            in >> row;
            for (std::int32_t x = 0; x < w && x < static_cast<std::int32_t>(row.size()); ++x)
                if (row[static_cast<std::size_t>(x)] == '#') SetPixel(s.Image, x, y, In);
        }
        std::size_t count = 0;
        in >> word >> count;
        for (std::size_t i = 0; i < count; ++i) {
            TFixtureFeature f{};
            in >> f.N >> f.X >> f.Y;
            // Groups under 4 pixels are no features here.
            if (f.N >= 4) s.Features.push_back(f);
        }
        scenes.push_back(std::move(s));
    }
    return scenes;
}

}  // namespace

TEST(Segment, AgreesWithScipyFillHolesAndScikitImageWatershed) {
    const std::vector<TFixtureScene> scenes = ReadFixtures();
    ASSERT_EQ(scenes.size(), 20u);
    std::int32_t splits = 0;
    for (const TFixtureScene& s : scenes) {
        TSegmentOptions o;
        o.Connectivity = s.Connectivity;
        if (s.Operation == "fill") {
            o.FillHoles = true;
        } else {
            o.SplitTouching = true;
            o.SplitDepth = s.Depth;
        }
        const std::vector<TDot> dots = Segment(s.Image, Whole(s.Image), o);
        ASSERT_EQ(dots.size(), s.Features.size()) << s.Name << " " << s.Operation << " " << s.Connectivity;
        for (std::size_t i = 0; i < dots.size(); ++i) {
            EXPECT_EQ(dots[i].PixelCount, s.Features[i].N) << s.Name << " feature " << i;
            EXPECT_NEAR(dots[i].X, s.Features[i].X, 1e-9 * s.Features[i].X) << s.Name << " feature " << i;
            EXPECT_NEAR(dots[i].Y, s.Features[i].Y, 1e-9 * s.Features[i].Y) << s.Name << " feature " << i;
        }
        if (s.Operation == "split") splits += static_cast<std::int32_t>(dots.size()) - 2;
    }
    EXPECT_GT(splits, 0);  // the scenes do hold touching features
}

TEST(Segment, OptionsSanitizeValuesOutOfRange) {
    TSegmentOptions o;
    EXPECT_TRUE(o.Sanitize().empty());
    EXPECT_TRUE(o.IsPlain());
    o.Connectivity = 6;
    o.FloodLimit = -5;
    o.SplitDepth = std::nan("");
    EXPECT_EQ(o.Sanitize().size(), 3u);
    EXPECT_EQ(o.Connectivity, 4);
    EXPECT_EQ(o.FloodLimit, 0);
    EXPECT_EQ(o.SplitDepth, 1.0);
    EXPECT_TRUE(o.OnlyFloodLimit());
    EXPECT_EQ(o.Describe(), "no flood limit");
}

namespace {

// Twice the area the loops enclose (clockwise on screen counts positive): a feature's
// outline encloses exactly its pixels.
std::int64_t TwiceEnclosedArea(const TOutline& o) {
    std::int64_t a = 0;
    for (std::size_t k = 0; k < o.LoopCount(); ++k)
        for (std::size_t i = o.LoopBegin(k); i < o.LoopEnd(k); ++i) {
            const TPoint& p = o.Points[i];
            const TPoint& q = o.Points[i + 1 < o.LoopEnd(k) ? i + 1 : o.LoopBegin(k)];
            a += std::int64_t{p.x} * q.y - std::int64_t{q.x} * p.y;
        }
    return a;
}

}  // namespace

TEST(Segment, EveryOptionTogetherOnRandomScenesKeepsItsInvariants) {
    std::mt19937 rng(77);
    std::int32_t splitSeen = 0, holesSeen = 0;
    for (std::int32_t run = 0; run < 60; ++run) {
        const std::int32_t w = std::uniform_int_distribution<std::int32_t>(8, 90)(rng);
        const std::int32_t h = std::uniform_int_distribution<std::int32_t>(8, 70)(rng);
        TGrayImage img = MakeImage(w, h, 0);
        for (std::int32_t k = std::uniform_int_distribution<std::int32_t>(1, 25)(rng); k > 0; --k) {
            const double cx = std::uniform_real_distribution<double>(0, w)(rng);
            const double cy = std::uniform_real_distribution<double>(0, h)(rng);
            const double r = std::uniform_real_distribution<double>(1, 12)(rng);
            FillRing(img, cx, cy, std::bernoulli_distribution(0.3)(rng) ? r / 2 : 0, r, In);
        }
        {
            // A ring with a grain in its hole.
            const double r = std::uniform_real_distribution<double>(6, 12)(rng);
            const double cx = std::uniform_real_distribution<double>(0, w)(rng);
            const double cy = std::uniform_real_distribution<double>(0, h)(rng);
            FillRing(img, cx, cy, 0, r, 0);
            FillRing(img, cx, cy, 0.6 * r, r, In);
            FillRing(img, cx, cy, 0, 0.3 * r, In);
        }
        for (auto& p : img.Pixels)
            if (std::bernoulli_distribution(0.05)(rng)) p = static_cast<std::uint8_t>(In - p);
        const TZone zone{std::uniform_int_distribution<std::int32_t>(0, w / 3)(rng),
                         std::uniform_int_distribution<std::int32_t>(0, h / 3)(rng), w - 1, h - 1};
        for (std::int32_t combo = 0; combo < 32; ++combo) {
            TSegmentOptions o;
            o.FillHoles = combo & 1;
            o.SplitTouching = combo & 2;
            o.ExcludeEdge = combo & 4;
            o.Connectivity = combo & 8 ? 8 : 4;
            o.FloodLimit = combo & 16 ? 0 : 150;
            const bool containment = combo % 3 == 0;
            std::vector<TOutline> outlines;
            TSegmentCounts counts;
            const std::vector<TDot> dots = Segment(img, zone, o, containment, &counts, &outlines);
            ASSERT_EQ(outlines.size(), dots.size());
            std::int64_t pixels = 0;
            for (std::size_t i = 0; i < dots.size(); ++i) {
                ASSERT_GE(dots[i].PixelCount, 4);
                EXPECT_EQ(TwiceEnclosedArea(outlines[i]), 2 * std::int64_t{dots[i].PixelCount})
                    << "run " << run << " combo " << combo << " feature " << i;
                pixels += dots[i].PixelCount;
            }
            // Without holes filled no feature takes a pixel outside the band or the zone.
            if (!o.FillHoles) {
                std::int64_t band = 0;
                for (std::int32_t y = zone.Top; y <= zone.Bottom; ++y)
                    for (std::int32_t x = zone.Left; x <= zone.Right; ++x) band += img.At(x, y) >= 100;
                EXPECT_LE(pixels, band);
            }
            splitSeen += counts.SplitParts;
            holesSeen += counts.Enclosed;
        }
    }
    EXPECT_GT(splitSeen, 0);
    EXPECT_GT(holesSeen, 0);
}
