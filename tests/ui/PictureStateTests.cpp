// The main window tells the truth about the picture it shows: panels refreshed on opening,
// the zone of a new image, stale results marked, the first-time hints, a typed scale, typed
// and automatic band limits, and the zoom by wheel and Fit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "UiSupport.h"
#include "support/GrayTiff.h"
#include "kernel/xKernel.h"
#include "kernel/xThreshold.h"
#include "picture/xHistogram.h"
#include "picture/xPicture.h"
#include "settings/xScale.h"
#include "ui/ImageView.h"
#include "ui/ScaleDialog.h"
#include "ui/uMain.h"

namespace {

// Three passes of the event loop let repaints and updates that handlers post during a pass land
// before the next check.
void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Levels 38..129: bright 4 x 4 grains every 12 pixels on a darker ground.
int Grains(int x, int y) { return (x % 12 < 4 && y % 12 < 4) ? 129 : 38 + (x + y) % 7; }

// Each test calls Make with its own settings text before it uses Picture, Open, Zone or Pic.
// TearDown checks Main, so a test that stopped before Make leaves the null Env alone.
class TPictureStateTest : public ::testing::Test {
protected:
    // The window is sized and shown so the scroll box and panels have real client sizes, which the
    // fitted zoom and the layout checks depend on.
    void Make(const std::string& settings) {
        Env = std::make_unique<TUiEnv>(settings);
        Main = Env->CreateMain();
        Main->resize(900, 700);
        Main->show();
        Settle();
    }
    // The picture goes into the environment's temporary folder; the gray function gives the level
    // at each (x, y), Grains by default.
    std::string Picture(const std::string& name, int w, int h, int (*gray)(int, int) = Grains) {
        const std::string path = Env->Temp.File(name);
        WriteTestPicture(path, w, h, gray);
        return path;
    }
    // ASSERT_TRUE here ends only this helper, not the calling test, so a failed open is reported
    // but the test's later checks still run.
    void Open(const std::string& path) {
        ASSERT_TRUE(Main->OpenPicture(QString::fromStdString(path)));
        Settle();
    }
    void TearDown() override {
        if (Main) Env->Finish(Main);
    }
    // The third and fourth fields measure from the zone's left and top edge to the last column and
    // row: a 300 x 200 picture with Left 20 reads 299 - 20 = 279.
    QString Zone() const {
        return Main->txtX->text() + " " + Main->txtY->text() + " " + Main->txtW->text() + " " + Main->txtH->text();
    }
    // Dereferences the kernel's picture, so it is valid only after Make.
    TPic& Pic() { return *Main->Kernel->Picture; }

    std::unique_ptr<TUiEnv> Env;
    std::unique_ptr<TfrmMain> Main;
};

}  // namespace

// The settings band 112..255 meets Grains' levels 38..129, so only the top is narrowed to 129 and
// the lower bound 112 stays as set.
TEST_F(TPictureStateTest, OpeningRefreshesTheBandZoneAndScaleReadOuts) {
    Make("[PICTURE]\nZoom=3\nFilterMin=112\nFilterMax=255\n");
    EXPECT_EQ(Main->StatusHint->text().left(13), QStringLiteral("Open an image"));
    Open(Picture("a.pgm", 102, 102));
    // The band as the analysis uses it: narrowed to the image's levels 38..129.
    EXPECT_EQ(Pic().FilterMax, 129);
    EXPECT_EQ(Main->txtBmin->value(), 112);
    EXPECT_EQ(Main->txtBmax->value(), 129);
    EXPECT_EQ(Zone(), QStringLiteral("0 0 101 101")) << "a first start gets the whole image";
    EXPECT_TRUE(Main->StatusHint->text().contains(QStringLiteral("scale")));
    EXPECT_TRUE(Main->actAnalyse->toolTip().contains(QStringLiteral("scale")));

    // Another size: the whole image again; the same size: the user's zone stays.
    Open(Picture("b.pgm", 300, 200));
    EXPECT_EQ(Zone(), QStringLiteral("0 0 299 199"));
    // Left is set on the picture directly, without the edit boxes, to stand for a zone the user
    // changed.
    Pic().Left = 20;
    Open(Picture("c.pgm", 300, 200));
    EXPECT_EQ(Zone(), QStringLiteral("20 0 279 199"));
}

TEST_F(TPictureStateTest, ZoneAndBandEditsGreyTheResultsUntilTheNextAnalysis) {
    // The scale marks in the settings make the analysis available without the scale dialog.
    Make("[PICTURE]\nZoom=3\nFilterMin=100\nFilterMax=255\n[SCALE]\nLMX=0\nRMX=9\nLMY=5\nRMY=5\n");
    Open(Picture("a.pgm", 120, 96));
    Main->actAnalyse->trigger();  // F9
    Settle();
    ASSERT_FALSE(Main->Kernel->Dots.empty());
    EXPECT_TRUE(Main->vleStats->isEnabled());
    // The first value cell is kept so the test can check later that greying leaves the old text in
    // place.
    const QString number = Main->vleStats->item(0, 1)->text();

    // Raising the lower bound from 100 to 120 changes which pixels form features, so the shown
    // results no longer match the picture.
    Main->txtBmin->setValue(120);  // typed (arrow or Enter)
    Settle();
    EXPECT_EQ(Pic().FilterMin, 120);
    EXPECT_FALSE(Main->vleStats->isEnabled());
    EXPECT_FALSE(Main->PageControl1->widget(0)->isEnabled());
    EXPECT_TRUE(Main->StatusHint->text().contains(QStringLiteral("press F9")));
    EXPECT_EQ(Main->vleStats->item(0, 1)->text(), number) << "the old numbers stay, greyed";

    // Filters recompute from the same features: nothing is stale.
    Main->txtBmin->setValue(100);
    Settle();
    EXPECT_TRUE(Main->vleStats->isEnabled());
    // Toggling the fill filter only re-selects among the features found, so the list stays
    // enabled.
    QTest::mouseClick(Main->chkDFilter, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Main->vleStats->isEnabled());
}

TEST_F(TPictureStateTest, ATypedScaleFromTheDialogEnablesTheAnalysis) {
    Make("[PICTURE]\nZoom=3\n");
    Open(Picture("a.pgm", 120, 96));
    // UpdateActions is called directly so the enabled state is checked at once, without waiting
    // for an idle update.
    Main->UpdateActions();
    EXPECT_FALSE(Main->actAnalyse->isEnabled());
    // The click below blocks in the dialog's modal loop; a zero-delay timer runs this lambda
    // inside that loop, where the dialog is the active modal widget. A failed ASSERT leaves only
    // the lambda.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TdlgScale*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->txtPixels->setText(QStringLiteral("123.5"));
        d->txtLength->setText(QStringLiteral("10"));
        d->cmbUnit->setCurrentIndex(1);
        d->accept();
    });
    QTest::mouseClick(Main->btnSetScale, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Main->Kernel->Scale->IsTyped());
    // Compared exactly, so the factor must come out as the double 10.0 / 123.5, length over
    // pixels.
    EXPECT_EQ(Main->Kernel->Scale->Factor, 10.0 / 123.5);
    Main->UpdateActions();
    EXPECT_TRUE(Main->actAnalyse->isEnabled());
    EXPECT_FALSE(Main->cmbValue->isEnabled()) << "the number of units belongs to a mark";
}

// The rejected cases cover a comma decimal, zero, a negative value, an empty length, text,
// infinity, and 1e300 / 1e-300, whose quotient overflows a double to infinity.
TEST(TScaleDialogTest, OnlyFinitePositiveNumbersWithAPointAreTaken) {
    TdlgScale d;
    struct TCase { const char* Pixels; const char* Length; bool Ok; };
    const TCase cases[] = {
        {"123.5", "10", true}, {" 100 ", "0.25", true}, {"1e3", "2", true},
        {"123,5", "10", false}, {"0", "10", false}, {"-4", "10", false},
        {"12", "", false}, {"abc", "1", false}, {"inf", "1", false}, {"1e-300", "1e300", false},
    };
    for (const TCase& c : cases) {
        d.txtPixels->setText(QString::fromLatin1(c.Pixels));
        d.txtLength->setText(QString::fromLatin1(c.Length));
        // All three read-outs must agree for each case: the parsed value, the OK button and an
        // empty problem label.
        EXPECT_EQ(d.Typed().has_value(), c.Ok) << c.Pixels << " " << c.Length;
        EXPECT_EQ(d.OKBtn->isEnabled(), c.Ok) << c.Pixels << " " << c.Length;
        EXPECT_EQ(d.lblProblem->text().isEmpty(), c.Ok);
    }
}

TEST_F(TPictureStateTest, AutomaticBandsFollowTheZonesHistogram) {
    Make("[PICTURE]\nZoom=3\n");
    Open(Picture("a.pgm", 120, 96));
    // The expected band is computed here from the zone's histogram, apart from the window, and
    // compared with what the combo produces.
    const THistogram hist = ZoneHistogram(Pic());
    const double t = *Threshold(TThresholdMethod::Otsu, hist);
    const TAutoBand bright = BandFromThreshold(t, false, Pic().GrayMin, Pic().GrayMax);
    // The combo's entries are offset by one from the threshold methods; after a choice is applied
    // it returns to index 0, as checked below.
    const int otsu = 1 + static_cast<int>(TThresholdMethod::Otsu);
    Main->cmbAutoChange(otsu);
    EXPECT_EQ(Pic().FilterMin, bright.Min);
    EXPECT_EQ(Pic().FilterMax, bright.Max);
    EXPECT_EQ(Main->txtBmin->value(), bright.Min);
    EXPECT_EQ(Main->cmbAuto->currentIndex(), 0);
    // The same threshold with the dark flag gives the band on the other side of it.
    Main->chkDark->setChecked(true);
    Main->cmbAutoChange(otsu);
    const TAutoBand dark = BandFromThreshold(t, true, Pic().GrayMin, Pic().GrayMax);
    EXPECT_EQ(Pic().FilterMin, dark.Min);
    EXPECT_EQ(Pic().FilterMax, dark.Max);

    // The top level can be typed: no need to hit the bar's last column.
    Main->chkDark->setChecked(false);
    // 129 is the brightest level in Grains, reached by typing rather than by the bar.
    Main->txtBmax->setValue(129);
    EXPECT_EQ(Pic().FilterMax, 129);
}

TEST_F(TPictureStateTest, LargeImagesOpenFittedAndCtrlWheelZoomsAroundThePointer) {
    Make("[PICTURE]\nZoom=3\n");
    Open(Picture("big.pgm", 2000, 1500));
    // A 2000 x 1500 picture does not fit the 900-pixel-wide window at zoom index 3, so opening
    // picks a smaller fitting index.
    const int fit = Main->FitZoomIndex();
    EXPECT_EQ(Pic().Zoom, fit);
    EXPECT_LT(fit, 3);
    EXPECT_LE(Main->Kernel->ViewSize().x, Main->ScrollBox->ClientWidth());
    EXPECT_EQ(Main->cmbZoom->currentIndex(), fit);

    // One notch in at a point of the view: that picture point stays under the pointer.
    const QPoint at(200, 150);
    // The picture column under the pointer: view x minus the view's left offset and the margin,
    // divided by the zoom factor.
    const double ix = (at.x() - Main->ScrollBox->ViewLeft() - Pic().Margin) / Pic().ZoomFactor;
    // An angle delta of (0, 120) is one notch forward; Ctrl turns the wheel into a zoom step.
    QWheelEvent wheel(QPointF(at), Main->ScrollBox->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Main->ScrollBox->viewport(), &wheel);
    Settle();
    EXPECT_EQ(Pic().Zoom, fit + 1);
    const double after = (at.x() - Main->ScrollBox->ViewLeft() - Pic().Margin) / Pic().ZoomFactor;
    // The tolerance allows one picture pixel at the new zoom plus half a pixel for the rounding of
    // the scroll position.
    EXPECT_NEAR(after, ix, 1.0 / Pic().ZoomFactor + 0.5);

    // "Fit" in the zoom list brings the whole picture back.
    Main->cmbZoomChange(static_cast<int>(TPic::ZoomFactors.size()));
    EXPECT_EQ(Pic().Zoom, fit);
}

TEST_F(TPictureStateTest, PageKeysTurnThePagesOfATiffAndTheStatusBarSaysWhichPage) {
    Make("[PICTURE]\nZoom=3\n");
    const std::string stack = Env->Temp.File("stack.tif");
    // Three 60 x 40 pages of uniform levels 50, 90 and 130 make each page recognisable by any
    // pixel.
    WriteGrayTiff(stack, {{60, 40, [](int, int) { return 50; }}, {60, 40, [](int, int) { return 90; }},
                          {60, 40, [](int, int) { return 130; }}});
    Open(stack);
    // isVisibleTo checks visibility relative to the window, independent of whether the window is
    // on screen.
    EXPECT_TRUE(Main->StatusPage->isVisibleTo(Main.get()));
    EXPECT_TRUE(Main->StatusPage->text().contains(QStringLiteral("page 1 of 3")));
    Pic().Left = 7;  // a zone of the stack's size stays from page to page
    Main->actPageDown->trigger();
    Settle();
    // Page is zero-based: index 1 is the second page, shown as "page 2 of 3".
    EXPECT_EQ(Pic().Page, 1);
    EXPECT_EQ(Pic().GrayAt(0, 0), 90);
    EXPECT_EQ(Pic().Left, 7);
    EXPECT_TRUE(Main->StatusPage->text().contains(QStringLiteral("page 2 of 3")));
    Main->actPageDown->trigger();
    // From index 1 the first press reaches the last page, index 2; the second press changes
    // nothing.
    Main->actPageDown->trigger();  // no page after the last
    EXPECT_EQ(Pic().Page, 2);
    Main->actPageUp->trigger();
    EXPECT_EQ(Pic().Page, 1);
    Open(Picture("single.pgm", 60, 40));
    EXPECT_FALSE(Main->StatusPage->isVisibleTo(Main.get()));
}

TEST_F(TPictureStateTest, FromFileTakesThePixelSizeTheImageRecords) {
    Make("[PICTURE]\nZoom=3\n");
    const std::string ij = Env->Temp.File("ij.tif");
    // ImageJ: 4 pixels per micron, so 0.25 um a pixel (resolution tags with unit=micron).
    {
        // The TIFF is written by hand so its description and resolution tags can be set; the
        // length unit comes from the description since the resolution unit is none.
        TIFF* tif = TIFFOpen(ij.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 20);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 10);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "ImageJ=1.54f\nunit=micron\n");
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 4.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 4.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        std::vector<unsigned char> row(20, 100);
        for (std::uint32_t y = 0; y < 10; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
        TIFFClose(tif);
    }
    Open(ij);
    // Opening alone does not place a scale; only the From File box takes the recorded pixel size.
    EXPECT_FALSE(Main->Kernel->Scale->IsPlaced());
    QTest::mouseClick(Main->chkScaleFile, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Main->Kernel->Scale->FromFile);
    EXPECT_TRUE(Main->Kernel->Scale->IsPlaced());
    // 1 / 4 is exact in binary, so the exact comparison holds.
    EXPECT_EQ(Main->Kernel->Scale->Factor, 0.25);
    EXPECT_EQ(Main->cmbDims->currentIndex(), 1);
    Main->UpdateActions();
    EXPECT_TRUE(Main->actAnalyse->isEnabled());
    // A second click unchecks the box and the file's scale is dropped again.
    QTest::mouseClick(Main->chkScaleFile, Qt::LeftButton);
    EXPECT_FALSE(Main->Kernel->Scale->IsPlaced());
}
