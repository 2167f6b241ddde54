// What the view shows after the picture changes under it: the zone a new image gets, results
// marked stale by an edit, a mark from another image, labels that never overlap, and the
// grid of a typed scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "view/ViewFixture.h"

namespace {

std::int32_t Grain(int x, int y) {
    // Bright 3 x 3 squares every 10 pixels on a dark ground.
    return (x % 10 < 3 && y % 10 < 3) ? 200 : 20;
}

std::vector<std::int32_t> Zone(const TPic& p) { return {p.Left, p.Top, p.Right, p.Bottom}; }

std::size_t Errors(const TRecordingSink& sink) {
    return static_cast<std::size_t>(std::count_if(sink.Lines.begin(), sink.Lines.end(), [](const std::string& l) {
        return l.rfind(" ERROR: ", 0) == 0;
    }));
}

}  // namespace

TEST_F(TViewTest, AnImageOfAnotherSizeGetsTheWholeImageAsItsZoneAndOneOfTheSameSizeKeepsIt) {
    Start("[ZONE]\nLeft=10\nTop=20\nRight=99\nBottom=79\nImageWidth=384\nImageHeight=303\n");
    Load(800, 600, Grain);
    EXPECT_EQ(Zone(*Kernel->Picture), (std::vector<std::int32_t>{0, 0, 799, 599}));
    Kernel->Picture->Left = 10;
    Kernel->Picture->Right = 99;
    Load(800, 600, Grain);  // the next image of the series
    EXPECT_EQ(Zone(*Kernel->Picture), (std::vector<std::int32_t>{10, 0, 99, 599}));
    Load(102, 102, Grain);
    EXPECT_EQ(Zone(*Kernel->Picture), (std::vector<std::int32_t>{0, 0, 101, 101}));
    EXPECT_EQ(Kernel->Picture->Settings().ImageWidth, 102);
    EXPECT_EQ(Kernel->Picture->Settings().ImageHeight, 102);

    // A batch analysis keeps the stored zone, fitted into the image.
    Kernel->Picture->WholeZoneForNewSize = false;
    Kernel->Picture->Left = 10;
    Kernel->Picture->Right = 60;
    Load(800, 600, Grain);
    EXPECT_EQ(Zone(*Kernel->Picture), (std::vector<std::int32_t>{10, 0, 60, 101}));
}

TEST_F(TViewTest, ZoneOrBandEditsMarkTheResultsStaleAndFilterChangesDoNot) {
    Start("[PICTURE]\nZoom=3\nFilterMin=100\nFilterMax=255\n[KERNEL]\nFFilter=0\nRFilter=0\n");
    Load(60, 40, Grain);
    EXPECT_FALSE(Kernel->ResultsStale()) << "no features yet";
    Kernel->Analyse();
    ASSERT_FALSE(Kernel->Dots.empty());
    EXPECT_FALSE(Kernel->ResultsStale());

    Kernel->FFilter = true;  // recomputed from the same features
    Kernel->FBarrier = 80;
    EXPECT_FALSE(Kernel->ResultsStale());

    Kernel->Picture->SetFilterMin(150);
    EXPECT_TRUE(Kernel->ResultsStale());
    Clear();
    Kernel->DrawDots();
    ASSERT_FALSE(View.Of(TDrawOp::kEllipse).empty());
    EXPECT_EQ(View.Of(TDrawOp::kEllipse)[0].Style, TPenStyle::Dot) << "stale outlines dotted";
    Kernel->Picture->SetFilterMin(100);
    EXPECT_FALSE(Kernel->ResultsStale()) << "back to the band analysed";

    Kernel->Picture->MoveZoneEdge(5, 0, 1);
    EXPECT_TRUE(Kernel->ResultsStale());
    Kernel->Analyse();
    EXPECT_FALSE(Kernel->ResultsStale());

    Load(60, 40, Grain);  // a new image has no features until it is analysed
    EXPECT_TRUE(Kernel->Dots.empty());
    EXPECT_FALSE(Kernel->ResultsStale());
}

TEST_F(TViewTest, AMarkOutsideTheImageIsNotDrawnButItsScaleStillApplies) {
    Start("[PICTURE]\nZoom=3\n[SCALE]\nLMX=150\nRMX=249\nLMY=120\nRMY=120\nValue=1\n");
    Load(100, 80, Grain);
    EXPECT_TRUE(Kernel->Scale->IsPlaced());
    EXPECT_EQ(Kernel->Scale->Factor, 0.1);
    Kernel->DrawScaleMark();
    EXPECT_TRUE(View.Ops.empty());
    Load(400, 300, Grain);
    Kernel->DrawScaleMark();
    EXPECT_EQ(View.Count(TDrawOp::kLine), 3);
}

TEST_F(TViewTest, ZoneLabelsAreThinnedSoThatTheyNeverOverlap) {
    // At 10 % a 20-pixel mark is 2 view pixels: far less than a label is wide.
    Start("[PICTURE]\nZoom=0\n[ZONE]\nLeft=0\nRight=999\nTop=0\nBottom=999\n"
          "[SCALE]\nLMX=0\nRMX=19\nLMY=5\nRMY=5\nValue=2\n");
    Load(1000, 1000, [](int, int) { return 128; });
    Kernel->DrawZone(false);
    std::vector<TDrawOp> labels;
    for (const TDrawOp& o : View.Of(TDrawOp::kText))
        if (o.Color != 0) labels.push_back(o);  // not the shadows
    ASSERT_GT(labels.size(), 2u);
    std::size_t under = 0;
    for (std::size_t i = 1; i < labels.size(); ++i) {
        const TDrawOp& a = labels[i - 1];
        const TDrawOp& b = labels[i];
        if (a.A.y != b.A.y) continue;  // the left column starts
        ++under;
        EXPECT_GE(b.A.x, a.A.x + static_cast<int>(a.Text.size()) * 7) << a.Text << " runs into " << b.Text;
    }
    EXPECT_GT(under, 0u);
    // Every step keeps its tick: 49 under the zone (20 .. 980).
    const auto ticks = std::count_if(View.Ops.begin(), View.Ops.end(), [](const TDrawOp& o) {
        return o.Kind == TDrawOp::kLine && o.B.y == o.A.y + 6;
    });
    EXPECT_EQ(ticks, 49);
}

TEST_F(TViewTest, ATypedScaleDrawsItsGridAndLabelsAndNoMark) {
    Start("[PICTURE]\nZoom=3\n[ZONE]\nLeft=0\nRight=199\nTop=0\nBottom=49\n"
          "[SCALE]\nLMX=0\nRMX=9\nLMY=5\nRMY=5\nPixels=25\nLength=0.5\n");
    Load(200, 50, [](int, int) { return 128; });
    ASSERT_TRUE(Kernel->Scale->IsTyped());
    EXPECT_EQ(Kernel->Scale->Factor, 0.02);
    Kernel->DrawZone(false);
    std::vector<std::string> texts;
    for (const TDrawOp& o : View.Of(TDrawOp::kText))
        if (o.Color != 0 && o.A.y > 50) texts.push_back(o.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"0.5", "1", "1.5", "2", "2.5", "3", "3.5"}));
    Clear();
    Kernel->DrawScaleMark();
    EXPECT_TRUE(View.Ops.empty());
}

TEST_F(TViewTest, TheConsoleTypesAScaleAndRefusesBadOnes) {
    Start("[PICTURE]\nZoom=3\n");
    Load(100, 80, Grain);
    Console->ExecuteLine("picture>scale 123.5 10 mm");
    EXPECT_TRUE(Kernel->Scale->IsTyped());
    EXPECT_EQ(Kernel->Scale->Factor, 10.0 / 123.5);
    EXPECT_STREQ(Kernel->Scale->DimsName(true), "mm");
    EXPECT_EQ(View.Count(TDrawOp::kInvalidate), 1) << "the view and its results follow";
    for (const char* bad : {"picture>scale 0 10", "picture>scale 10", "picture>scale 10 5 inch", "picture>scale a b"}) {
        const std::size_t errors = Errors(Scope.Sink);
        Console->ExecuteLine(bad);
        EXPECT_EQ(Errors(Scope.Sink), errors + 1) << bad;
        EXPECT_EQ(Kernel->Scale->Factor, 10.0 / 123.5) << bad;
    }
}
