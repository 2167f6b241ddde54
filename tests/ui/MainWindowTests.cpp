// The main window: first start, the INTERFACE section, enabling rules, opening pictures,
// the console key, pointer events reaching the kernel, and analysis.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

#include "UiSupport.h"
#include "console/xConsole.h"
#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "platform/ProfileFile.h"
#include "ui/ImageView.h"
#include "ui/uMain.h"

namespace {

// Four passes of the event loop, so that events posted while earlier ones are handled are also
// delivered before the test checks anything.
void Settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Dark background with bright discs on a grid.
int Discs(int x, int y) {
    // Each 20-pixel cell has its centre at its corner plus 10; for example, x = 25 gives cx = 30.
    // So a 200 x 160 picture holds 10 x 8 discs.
    const int cx = (x / 20) * 20 + 10, cy = (y / 20) * 20 + 10;
    // Pixels within distance 5 of the centre (squared distance at most 25) are bright at 200, and
    // the rest are background at 30.
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 25 ? 200 : 30;
}

}  // namespace

TEST(TMainWindowTest, FirstStartWithoutSettings) {
    // No settings text, so the window starts from its built-in defaults.
    TUiEnv env;
    auto main = env.CreateMain();
    main->showMaximized();
    Settle();
    EXPECT_TRUE(main->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(main->ToolsShown);
    // With the tools shown, the panel is 177 wide; hidden, it narrows to 9, as the next test
    // checks.
    EXPECT_EQ(main->Panel2->width(), 177);
    EXPECT_EQ(main->btnSwitch->text(), QStringLiteral(">"));
    EXPECT_TRUE(main->ScrollMax->isVisible());
    EXPECT_EQ(main->Panel5->height(), 190);
    EXPECT_EQ(main->Panel6->width(), 201);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Morvex"));
    EXPECT_FALSE(main->actAnalyse->isEnabled());
    EXPECT_TRUE(main->actSave->isEnabled());
    EXPECT_TRUE(main->actFileOpen->isEnabled());
    // Captions, shortcuts and hints of the actions.
    EXPECT_EQ(main->actFileOpen->text(), QStringLiteral("&Open ..."));
    EXPECT_EQ(main->actFileOpen->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(main->actSave->toolTip(), QStringLiteral(" Save image report "));
    EXPECT_EQ(main->actAnalyse->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(main->actParams->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(main->actConsole->shortcut(), QKeySequence(Qt::Key_F2));
    // The zone read-outs are filled once at start.
    EXPECT_EQ(main->txtX->text(), QStringLiteral("100"));
    // The start-up fill of the read-outs leaves no pending zone change behind.
    EXPECT_FALSE(main->Kernel->ZoneChanged);
    // Finish ends the run and writes the settings file that the checks below read back.
    env.Finish(main);
    // Every INTERFACE key is written at the end.
    TProfileFile ini(env.Ini);
    EXPECT_TRUE(ini.ReadBool("INTERFACE", "ToolsPanel", false));
    EXPECT_EQ(ini.ReadInteger("INTERFACE", "ReportPanel", 0), 190);
    EXPECT_EQ(ini.ReadInteger("INTERFACE", "TextPanel", 0), 201);
    // And the sections of the kernel, picture, scale and display parameters after it.
    EXPECT_EQ(ini.ReadInteger("KERNEL", "FBarrier", 0), 50);
    EXPECT_EQ(ini.ReadInteger("PICTURE", "Zoom", -1), 2);
    EXPECT_EQ(ini.ReadInteger("ZONE", "Left", -1), 100);
    EXPECT_EQ(ini.ReadInteger("SCALE", "RMX", -1), 100);
    EXPECT_EQ(ini.ReadInteger("COLORS", "CL_8", -1), 255);
    EXPECT_TRUE(ini.ReadBool("FLAGS", "F_7", false));
}

TEST(TMainWindowTest, InterfaceSettingsRoundTrip) {
    std::string saved;
    {
        // The tools panel is hidden, the report height is out of range and the text width is a
        // plain value, so each load rule is exercised.
        TUiEnv env("[INTERFACE]\nToolsPanel=0\nReportPanel=-5\nTextPanel=150\n");
        auto main = env.CreateMain();
        main->showMaximized();
        Settle();
        EXPECT_FALSE(main->ToolsShown);
        EXPECT_EQ(main->Panel2->width(), 9);
        EXPECT_EQ(main->btnSwitch->text(), QStringLiteral("<"));
        EXPECT_FALSE(main->ScrollMax->isVisible());
        EXPECT_EQ(main->Panel5->height(), 1) << "values below 1 become 1";
        EXPECT_EQ(main->Panel6->width(), 150);
        // One click shows the panel again.
        QTest::mouseClick(main->btnSwitch, Qt::LeftButton);
        Settle();
        EXPECT_TRUE(main->ToolsShown);
        EXPECT_EQ(main->Panel2->width(), 177);
        EXPECT_EQ(main->btnSwitch->text(), QStringLiteral(">"));
        // Move both splitters and hide the panel again.
        main->SetReportPanelHeight(150);
        main->SetTextPanelWidth(180);
        main->btnSwitchClick();
        Settle();
        EXPECT_EQ(main->Panel5->height(), 150);
        EXPECT_EQ(main->Panel6->width(), 180);
        env.Finish(main);
        // The file left by the first run becomes the settings of the second, so the second half
        // checks what was actually written.
        saved = ReadFile(env.Ini);
    }
    TUiEnv env(saved);
    auto main = env.CreateMain();
    main->showMaximized();
    Settle();
    EXPECT_FALSE(main->ToolsShown);
    EXPECT_EQ(main->Panel2->width(), 9);
    EXPECT_EQ(main->Panel5->height(), 150);
    EXPECT_EQ(main->Panel6->width(), 180);
    env.Finish(main);
}

TEST(TMainWindowTest, AnalyseNeedsAPictureAndAPlacedMark) {
    // Zoom=3 and FilterMin=100; the bright discs at 200 pass this threshold and the background at
    // 30 does not.
    TUiEnv env("[PICTURE]\nZoom=3\nFilterMin=100\n");
    const std::string picture = env.Temp.File("discs.pgm");
    WriteTestPicture(picture, 200, 160, Discs);
    auto main = env.CreateMain();
    main->resize(900, 700);
    main->show();
    Settle();
    ASSERT_TRUE(main->OpenPicture(QString::fromStdString(picture)));
    Settle();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Morvex - discs.pgm"));
    EXPECT_FALSE(main->actAnalyse->isEnabled()) << "no scale mark yet";
    EXPECT_TRUE(main->actSave->isEnabled());

    // Ctrl-drag on the view places the mark; the window then enables Analyse.
    QWidget* view = main->ScrollBox->viewport();
    // Ctrl with the left button places the scale mark. A drag 40 view pixels across and 2 down is
    // expected to give a mark length of 41.
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 180));
    QTest::mouseMove(view, QPoint(60, 182));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 182));
    Settle();
    EXPECT_TRUE(main->Kernel->Scale->IsPlaced());
    EXPECT_EQ(main->Kernel->Scale->MarkLength(), 41);
    // The enabling state is refreshed by hand before it is checked.
    main->UpdateActions();
    EXPECT_TRUE(main->actAnalyse->isEnabled());

    main->actAnalyse->trigger();
    Settle();
    EXPECT_EQ(main->Kernel->Dots.size(), 80u);  // 10 x 8 discs
    EXPECT_TRUE(main->Kernel->Analysed);
    // After analysis, one status panel shows the time in seconds and another shows a size in KB.
    EXPECT_TRUE(main->StatusPanels[1]->text().endsWith(QStringLiteral(" s")));
    EXPECT_TRUE(main->StatusPanels[0]->text().endsWith(QStringLiteral(" KB")));
    // Analyse stays enabled after a run, since the picture and the mark are still there.
    EXPECT_TRUE(main->actAnalyse->isEnabled());
    env.Finish(main);
}

TEST(TMainWindowTest, EdgeDragOnTheViewUpdatesTheZoneReadOuts) {
    TUiEnv env("[PICTURE]\nZoom=3\n");
    const std::string picture = env.Temp.File("discs.pgm");
    WriteTestPicture(picture, 200, 160, Discs);
    auto main = env.CreateMain();
    main->resize(900, 700);
    main->show();
    Settle();
    ASSERT_TRUE(main->OpenPicture(QString::fromStdString(picture)));
    Settle();
    // Set by hand so the test can see the edge drag clear it.
    main->Kernel->Analysed = true;
    // Left handle of the whole-picture zone: (8, (8 + 167) / 2) = (8, 87).
    QWidget* view = main->ScrollBox->viewport();
    // The pointer hovers over the handle before the press, and the press must put the kernel in
    // pointer mode 1.
    QTest::mouseMove(view, QPoint(8, 87));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(8, 87));
    ASSERT_EQ(main->Kernel->PointerMode, 1);
    QTest::mouseMove(view, QPoint(30, 87));
    // The read-outs follow the drag while the button is still down; the 22 view pixels moved show
    // as X = 22.
    EXPECT_EQ(main->txtX->text(), QStringLiteral("22"));
    EXPECT_EQ(main->txtW->text(), QStringLiteral("177"));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 87));
    Settle();
    // On release the picture's zone takes the new left edge, and the earlier analysis no longer
    // holds.
    EXPECT_EQ(main->Kernel->Picture->Left, 22);
    EXPECT_FALSE(main->Kernel->Analysed);
    EXPECT_FALSE(main->Kernel->ZoneChanged) << "the read-outs took the change";
    env.Finish(main);
}

TEST(TMainWindowTest, UnreadablePictureShowsTheReadersErrorAndKeepsTheCaption) {
    TUiEnv env;
    const std::string bad = env.Temp.File("broken.png");
    // A .png name with text inside, so the reader fails on its content rather than on a missing
    // file.
    WriteFile(bad, "not a picture at all");
    auto main = env.CreateMain();
    QString shown;
    // The error hook is replaced so the message is captured instead of being shown to a user.
    main->ShowError = [&](const QString& text) { shown = text; };
    EXPECT_FALSE(main->OpenPicture(QString::fromStdString(bad)));
    EXPECT_TRUE(shown.contains(QStringLiteral("broken.png"))) << shown.toStdString();
    // A failed open leaves the caption and the picture as they were.
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Morvex"));
    EXPECT_FALSE(main->Kernel->Picture->HasImage());
    env.Finish(main);
}

TEST(TMainWindowTest, DroppingAPictureFileOpensIt) {
    TUiEnv env;
    const std::string picture = env.Temp.File("dropped.pgm");
    WriteTestPicture(picture, 64, 48, Discs);
    auto main = env.CreateMain();
    main->show();
    Settle();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(picture))});
    // The drag-enter must be accepted, or a real drop would never follow. sendEvent delivers it
    // synchronously.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The drop carries the same URL list; handling it opens the file at once.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.get(), &drop);
    EXPECT_TRUE(main->Kernel->Picture->HasImage());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Morvex - dropped.pgm"));
    env.Finish(main);
}

TEST(TMainWindowTest, F2ShowsAndHidesTheConsole) {
    TUiEnv env;
    auto main = env.CreateMain();
    main->show();
    // The window must be active for the F2 key click to reach its shortcut.
    QApplication::setActiveWindow(main.get());
    Settle();
    ASSERT_FALSE(env.ConsoleWindow->isVisible());
    QTest::keyClick(main.get(), Qt::Key_F2);
    Settle();
    EXPECT_TRUE(env.ConsoleWindow->isVisible());
    // Showing the console can take the activation, so the main window is made active again before
    // the second F2.
    QApplication::setActiveWindow(main.get());
    QTest::keyClick(main.get(), Qt::Key_F2);
    Settle();
    EXPECT_FALSE(env.ConsoleWindow->isVisible());
    env.Finish(main);
}

TEST(TMainWindowTest, ZoomChoiceRescalesAndTheViewFollows) {
    TUiEnv env("[PICTURE]\nZoom=3\n");
    const std::string picture = env.Temp.File("discs.pgm");
    WriteTestPicture(picture, 300, 200, Discs);
    auto main = env.CreateMain();
    main->resize(700, 600);
    main->show();
    Settle();
    ASSERT_TRUE(main->OpenPicture(QString::fromStdString(picture)));
    Settle();
    // The zoom handler is called directly with the new choice.
    main->cmbZoomChange(5);
    Settle();
    EXPECT_EQ(main->Kernel->Picture->Zoom, 5);
    EXPECT_EQ(main->Kernel->Picture->Display()->Width, 600);
    // The view's width is the display width plus 8 before it and 3 after it: 8 + 600 + 3 = 611.
    EXPECT_EQ(main->ScrollBox->ViewSize().width(), 8 + 600 + 3);
    env.Finish(main);
}

// The view makes the picture current only where it shows it: whatever the zoom, scroll
// position and band, every picture pixel on screen is the current display picture's.
TEST(TMainWindowTest, TheViewShowsTheCurrentPictureWhereverItIsScrolled) {
    TUiEnv env("[PICTURE]\nZoom=3\nFilter=1\nFilterMin=100\nFilterMax=180\n");
    const std::string picture = env.Temp.File("wide.pgm");
    // Grey levels vary from pixel to pixel, so a position shifted even by one would show a
    // different value.
    WriteTestPicture(picture, 1500, 1100, [](int x, int y) { return (x * 7 + y * 13 + (x * y) % 97) % 256; });
    env.Params().Flags[5] = env.Params().Flags[6] = false;  // no grid or labels over the picture
    auto main = env.CreateMain();
    main->resize(900, 700);
    main->show();
    Settle();
    ASSERT_TRUE(main->OpenPicture(QString::fromStdString(picture)));
    Settle();
    const TPic& p = *main->Kernel->Picture;
    auto check = [&](const char* what) {
        // Forces the painting now rather than waiting for a paint event.
        main->ScrollBox->RenderNow();
        // A deep copy, so later rendering cannot change the pixels under comparison.
        const QImage shown = main->ScrollBox->Surface().Image().copy();
        // The view coordinate of the surface's top-left pixel; adding it turns a surface position
        // into a view position.
        const QPoint origin = main->ScrollBox->Surface().GetOrigin();
        const TRgbBitmap& d = *p.Display();
        const TViewRect zone = p.ZoneInView();
        int compared = 0;
        for (int by = 0; by < shown.height(); by += 7)
            for (int bx = 0; bx < shown.width(); bx += 5) {
                const int vx = origin.x() + bx, vy = origin.y() + by;
                // Away from the zone's frame and handles, which are drawn over the picture.
                if (std::abs(vx - zone.Left) < 6 || std::abs(vx - zone.Right) < 6 || std::abs(vy - zone.Top) < 6 ||
                    std::abs(vy - zone.Bottom) < 6)
                    continue;
                // View coordinates minus the margin give display-picture coordinates.
                const int dx = vx - p.Margin, dy = vy - p.Margin;
                // Samples in the margin or beyond the display picture are skipped.
                if (dx < 0 || dy < 0 || dx >= d.Width || dy >= d.Height) continue;
                // ASSERT leaves the lambda at the first mismatch, so one bad frame reports one
                // position.
                ASSERT_EQ(shown.pixel(bx, by), d.Row(dy)[dx]) << what << " at display " << dx << "," << dy;
                ++compared;
            }
        // At least 1000 compared samples, so a frame that skipped everything cannot pass.
        EXPECT_GT(compared, 1000) << what;
    };
    // Zooms go up, down and back, so each change starts from a different previous zoom.
    for (const int zoom : {3, 5, 1, 4}) {
        main->cmbZoomChange(zoom);
        Settle();
        check("zoomed");
        // Scrolls to mid-width and to the very bottom, where the shown part lies far from the
        // origin.
        main->ScrollBox->ScrollTo(main->ScrollBox->horizontalScrollBar()->maximum() / 2,
                                  main->ScrollBox->verticalScrollBar()->maximum());
        Settle();
        check("scrolled");
        // A drag from 40 + zoom to 60 + zoom through the window's handlers, which the check labels
        // as moving the band.
        main->PaintBox1MouseDown(Qt::LeftButton, 40 + zoom);
        main->PaintBox1MouseMove(60 + zoom);
        main->PaintBox1MouseUp();
        Settle();
        check("band moved");
        // The zone is changed on the picture directly, so the refilter and the repaint that the
        // window would do are called by hand.
        main->Kernel->Picture->MoveZoneEdge(300, 0, 1);
        main->Kernel->Picture->RefilterIfOn(false);
        main->RepaintView();
        Settle();
        check("zone moved");
        main->ScrollBox->ScrollTo(0, 0);
        Settle();
        check("scrolled back");
    }
    env.Finish(main);
}

TEST(TMainWindowTest, ConsoleRefreshCommandPaintsTheView) {
    TUiEnv env("[PICTURE]\nZoom=3\n");
    const std::string picture = env.Temp.File("discs.pgm");
    WriteTestPicture(picture, 100, 80, Discs);
    auto main = env.CreateMain();
    main->resize(700, 600);
    main->show();
    Settle();
    ASSERT_TRUE(main->OpenPicture(QString::fromStdString(picture)));
    Settle();
    // Clearing first proves that the refresh command itself painted the pixel checked below.
    main->ScrollBox->Surface().Clear();
    // The console command is expected to return 0.
    EXPECT_EQ(Console->ExecuteLine("picture>refresh"), 0);
    // The picture's pixel (10, 10), a disc centre, is at view (18, 18) again.
    EXPECT_EQ(main->ScrollBox->Surface().Image().pixel(18, 18), qRgb(200, 200, 200));
    env.Finish(main);
}

// The desktop program's whole run on a settings file with every key in odd forms, unknown
// keys and sections and a remembered image: the file it leaves is what it always left.
TEST(TMainWindowTest, SettingsFileAfterARunIsUnchangedFromBefore) {
    TTempDir images;
    const std::string image = images.File("sample.png");
    // The sample is copied into a temporary folder, so its path can be written into the settings
    // text.
    std::filesystem::copy_file(SampleFolder() + "sample.png", image);
    auto withImage = [&](std::string text) {
        for (std::size_t at = text.find("@IMAGE@"); at != std::string::npos; at = text.find("@IMAGE@", at))
            text.replace(at, 7, image);
        return text;
    };
    TUiEnv env(withImage(ReadFile(MORVEX_SOURCE_DIR "/tests/data/settings/every.ini")));
    auto main = env.CreateMain();
    main->showMaximized();
    Settle();
    EXPECT_TRUE(main->Kernel->Picture->HasImage());
    env.Finish(main);
    // Both files get the same substitution, so only the text the program wrote can differ.
    EXPECT_EQ(ReadFile(env.Ini), withImage(ReadFile(MORVEX_SOURCE_DIR "/tests/data/settings/every-after-run.ini")));
}
