// The chart pages' context menu: Copy As bitmap or vector picture, Save to File in four
// formats; the active page decides the chart. Every picture has the same size, whatever the
// shape of the chart on the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QChart>
#include <QClipboard>
#include <QGraphicsLayout>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QSvgRenderer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>

#include "AnalysedMain.h"
#include "console/uConsole.h"
#include "ui/ChartPicture.h"
#include "ui/ChartSeries.h"
#include "ui/uMain.h"

namespace {

QStringList Texts(const QList<QAction*>& actions) {
    QStringList t;
    for (QAction* a : actions) t << a->text();
    return t;
}

}  // namespace

TEST(TChartCopyTest, TheMenuOffersCopyAsBitmapOrVectorAndSaveToFile) {
    TAnalysedMain w;
    TfrmMain& main = *w.Main;
    EXPECT_EQ(Texts(main.PopupMenu->actions()), QStringList({QStringLiteral("Copy As"), QStringLiteral("&Save to File ...")}));
    EXPECT_EQ(Texts(main.CopyAs1->actions()),
              QStringList({QStringLiteral("&Bitmap (bmp)"), QStringLiteral("&Vector (svg)")}));
    EXPECT_EQ(main.Bitmap1->data().toInt(), 1);
    EXPECT_EQ(main.Vector1->data().toInt(), 2);
    EXPECT_EQ(main.PageControl1->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(main.Series2->View()->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST(TChartCopyTest, CopyAsBitmapTakesTheActivePagesChartOnWhite) {
    TAnalysedMain w;
    TfrmMain& main = *w.Main;
    ASSERT_FALSE(main.Series3->Points().empty());
    // SettleEvents lets the tab switch go through before the copy reads which page is active, so
    // the copy takes the area chart and not the page shown at start.
    main.PageControl1->setCurrentIndex(2);  // " Area "
    SettleEvents();
    main.Bitmap1->trigger();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasImage());
    const QImage copied = qvariant_cast<QImage>(data->imageData());
    // The picture's own size, not the view's (a wide, low strip in the window).
    EXPECT_EQ(copied.size(), ChartPictureSize);
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(Qt::white));
    // Both sides are turned into RGB32 so the equality rests on pixels alone, whatever format the
    // clipboard hands back its image in.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), ChartBitmap(*main.Series3->View()));
    EXPECT_NE(copied.convertToFormat(QImage::Format_RGB32), ChartBitmap(*main.Series1->View()))
        << "the area chart, not the radius chart";

    // A sender that is no menu item, or an item without tag, copies nothing.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // A null sender and an action with no data tag both copy nothing, so the clipboard still holds
    // the text "kept".
    main.actCopyImageExecute(nullptr);
    QAction untagged(QStringLiteral("x"));
    main.actCopyImageExecute(&untagged);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST(TChartCopyTest, CopyAsVectorGivesSvgWithAPngOfTheSameChart) {
    TAnalysedMain w;
    TfrmMain& main = *w.Main;
    main.PageControl1->setCurrentIndex(1);
    SettleEvents();
    main.Vector1->trigger();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // A vector copy puts the same chart on the clipboard twice: as SVG for programs that take
    // vectors and as PNG for those that only take images.
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/svg+xml")));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    QSvgRenderer svg(data->data(QStringLiteral("image/svg+xml")));
    EXPECT_TRUE(svg.isValid());
    // The SVG's viewBox follows the same size rule as the bitmap: ChartPictureSize, not the view's
    // size.
    EXPECT_EQ(svg.viewBox().size(), ChartPictureSize);
    const QImage png = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), ChartBitmap(*main.Series2->View()));
    EXPECT_TRUE(data->hasImage());
}

TEST(TChartCopyTest, SaveToFileWritesTheFormatOfTheChosenFilterAndReplacesAFile) {
    TAnalysedMain w;
    TfrmMain& main = *w.Main;
    const QString pics = QDir(QString::fromStdString(w.Env.Temp.File("pics"))).absolutePath();
    QStringList errors;
    // Errors are collected here instead of being shown, so the test runs with no one at the screen
    // and can check that the list stays empty.
    main.ShowError = [&](const QString& text) { errors << text; };

    // Filter is the index of the filter chosen in the dialog (0 bmp, 1 svg, 2 png, 3 pdf). Chosen
    // is the name typed in, Written is the file that must appear, and Header is the leading bytes
    // of that format.
    struct TCase {
        int Filter;
        const char* Chosen;
        const char* Written;
        QByteArray Header;
    };
    // Example: filter 2 with "chart.pdf" typed writes chart.png, because the filter decides both
    // the format and the extension.
    const TCase cases[] = {
        {0, "chart", "chart.bmp", "BM"},
        {1, "chart.bmp", "chart.svg", "<?xml"},  // the extension follows the filter
        {2, "chart.pdf", "chart.png", "\x89PNG\r\n\x1a\n"},
        {3, "chart", "chart.pdf", "%PDF-"},
    };
    // An existing chart.svg with other content is in place first; the SVG case's header and
    // renderer checks show that the save replaced it.
    WriteFile((pics + QStringLiteral("/chart.svg")).toStdString(), "an older file");
    bool first = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Written);
        QString openedIn;
        AnswerNextFileDialog(&openedIn, QString::fromLatin1(c.Chosen), c.Filter);
        main.SavetoFile1Click();
        if (first) {
            // Only the first save checks the folder the dialog opened in: the folder of the
            // picture. Later saves open where the dialog was left.
            EXPECT_EQ(openedIn, pics) << "first use: the picture's folder";
        }
        first = false;
        const std::string path = (pics + QLatin1Char('/') + QString::fromLatin1(c.Written)).toStdString();
        const std::string bytes = ReadFile(path);
        // Only the first Header.size() bytes are compared, for example the 2 bytes "BM" for a
        // bitmap or the 5 bytes "%PDF-" for a PDF.
        EXPECT_EQ(bytes.substr(0, c.Header.size()), c.Header.toStdString());
        if (c.Filter == 1) {
            QSvgRenderer renderer(QByteArray::fromStdString(bytes));
            EXPECT_TRUE(renderer.isValid());
        }
        // Only the raster formats, bmp and png, are loaded back to check their pixel size.
        if (c.Filter == 0 || c.Filter == 2) {
            EXPECT_EQ(QImage(QString::fromStdString(path)).size(), ChartPictureSize);
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // A name typed without an extension never leaves a bare "chart" file behind.
    EXPECT_FALSE(std::filesystem::exists((pics + QStringLiteral("/chart")).toStdString()));

    // Later uses open where the dialog was left.
    const QString other = QString::fromStdString(w.Env.Temp.File("other"));
    std::filesystem::create_directories(other.toStdString());
    // The save goes into another folder; nullptr means the folder the dialog opens in is not
    // recorded this time.
    AnswerNextFileDialog(nullptr, other + QStringLiteral("/moved"), 2);
    main.SavetoFile1Click();
    EXPECT_TRUE(std::filesystem::exists((other + QStringLiteral("/moved.png")).toStdString()));
    QString openedIn;
    AnswerNextFileDialog(&openedIn, QString());
    main.SavetoFile1Click();
    // absolutePath puts both sides in the same form before they are compared.
    EXPECT_EQ(openedIn, QDir(other).absolutePath());
}

TEST(TChartCopyTest, APictureOfAChartInAStripIsTheChartLaidOutAtThePicturesSize) {
    TAnalysedMain w;
    TfrmMain& main = *w.Main;
    // The results area as users saw it: a chart view far wider than high.
    main.resize(1400, 900);
    main.SetReportPanelHeight(190);
    SettleEvents();
    QChartView& view = *main.Series1->View();
    const QSize strip = view.size();
    ASSERT_GT(strip.width(), 4 * strip.height()) << strip.width() << "x" << strip.height();
    // The plot area is recorded so the test can show that saving a picture does not lay out the
    // chart on the screen again.
    const QRectF shownPlot = main.Series1->Chart()->plotArea();

    const QString path = QString::fromStdString(w.Env.Temp.File("pics/strip.png"));
    // SaveChartFile returns an empty string on success and the error text otherwise.
    ASSERT_TRUE(SaveChartFile(view, path, TChartFormat::Png).isEmpty());
    const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), ChartPictureSize);
    // The screen keeps its chart as it was.
    EXPECT_EQ(view.size(), strip);
    EXPECT_EQ(main.Series1->Chart()->plotArea(), shownPlot);

    // The picture is what a view of the picture's size shows: the chart laid out anew
    // (axes, labels and marks placed for that size), not the strip stretched. (The picture
    // is on white where the window shows its own background around the chart.)
    view.setBackgroundBrush(Qt::white);
    view.resize(ChartPictureSize);
    // The layout is activated so axes and labels are placed for the new size before the grab;
    // otherwise the grab could show the layout of the strip.
    view.chart()->layout()->activate();
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), ChartPictureSize);
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != saved.pixel(x, y);
    // Every pixel must match; zero differing pixels means the saved picture is the chart laid out
    // at ChartPictureSize.
    EXPECT_EQ(differing, 0);
}

TEST(TChartCopyTest, AFileThatCannotBeWrittenIsShownAsAnError) {
    TAnalysedMain w;
    TfrmMain& main = *w.Main;
    const std::string pics = w.Env.Temp.File("pics");
    // A folder with the target's name makes the write fail. The single error must name chart.png,
    // and the folder must still be there afterwards.
    std::filesystem::create_directories(pics + "/chart.png");  // a folder holds the name
    QStringList errors;
    main.ShowError = [&](const QString& text) { errors << text; };
    AnswerNextFileDialog(nullptr, QStringLiteral("chart"), 2);
    main.SavetoFile1Click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("chart.png"))) << errors[0].toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(pics + "/chart.png"));
}

// Without a chart page the copy and the save stop at their fatal checks (exit code 1, the
// check's identifier in the log).
TEST(TChartCopyDeathTest, NoActiveChartFailsTheFatalChecks) {
    // The threadsafe style runs the child by running the test binary again instead of forking the
    // process as it is, which suits a process with a GUI application.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each pair holds the identifier of the fatal check that is expected and whether that case
    // goes through Save (true) or through Copy As bitmap (false).
    const std::pair<const char*, bool> checks[] = {{"{BC2A01E0-E2D5-11D7-8030-000102960A47}", false},
                                                   {"{BC2A01E1-E2D5-11D7-8030-000102960A47}", true}};
    for (const auto& [id, save] : checks) {
        SCOPED_TRACE(id);
        EXPECT_EXIT(
            {
                TAnalysedMain w;
                TfrmMain& main = *w.Main;
                TfrmConsole* console = w.Env.ConsoleWindow.get();
                const QString expected = QStringLiteral(" FATAL: [%1] ").arg(QString::fromLatin1(id));
                auto* poll = new QTimer;
                int tries = 0;
                QObject::connect(poll, &QTimer::timeout, [console, expected, &tries] {
                    // Exit codes other than 1 mark each way the case can fail: 5 after 500 ticks
                    // of 10 ms (about 5 s) with no console shown, 3 for a log that does not end
                    // with the expected check, and 4 (below) when the call returns instead of
                    // ending the process.
                    if (++tries > 500) std::_Exit(5);
                    if (!console->isVisible()) return;
                    if (!console->RichEdit->toPlainText().endsWith(expected)) std::_Exit(3);
                    // Closing the console report lets the fatal check go on and end the process
                    // with code 1.
                    console->actCloseExecute();
                });
                poll->start(10);
                main.PageControl1->clear();
                if (save) {
                    AnswerNextFileDialog(nullptr, QStringLiteral("chart"), 0);
                    main.SavetoFile1Click();
                } else {
                    main.Bitmap1->trigger();
                }
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(1), "");
    }
}
