// The feature table linked to the picture: its rows and units, a row chosen picks and shows
// the feature, a feature clicked on the picture selects its row, sorting and the CSV file;
// the preferences for contours, numbers and segmentation; the document's picture following
// the screen's contours.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "AnalysedMain.h"
#include "export/ReportDocument.h"
#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "platform/NumberFormat.h"
#include "settings/uParams.h"
#include "settings/xParams.h"
#include "settings/xScale.h"
#include "ui/ChartSeries.h"
#include "ui/FeatureTable.h"
#include "ui/ImageView.h"
#include "ui/uMain.h"

namespace {

constexpr QRgb Magenta = 0xFFFF00FFu;  // the picked feature on the screen

using TCol = TFeatureModel;

// The analysed discs picture with the feature table shown.
struct TTableMain {
    TAnalysedMain W;
    TfrmMain& Main = *W.Main;
    TKernel& Kernel = *W.Main->Kernel;
    TFeatureTable& Table = *W.Main->FeatureTable;

    TTableMain() {
        Main.actFeatureTable->trigger();
        SettleEvents();
    }
    QString Cell(int shownRow, int column) const {
        return Table.Proxy->index(shownRow, column).data().toString();
    }
    // The Dots index of a shown row.
    int FeatureOf(int shownRow) const { return Table.Proxy->mapToSource(Table.Proxy->index(shownRow, 0)).row(); }
    // The view's centre of a feature, in the scroll box's viewport (at whatever zoom).
    QPoint OnScreen(int dot) const {
        const TPic& p = *Kernel.Picture;
        const TDot& f = Kernel.Dots[static_cast<std::size_t>(dot)];
        return QPoint(p.ToView(RoundToInt32(f.X)) + Main.ScrollBox->ViewLeft(),
                      p.ToView(RoundToInt32(f.Y)) + Main.ScrollBox->ViewTop());
    }
    int CountOnScreen(QRgb colour) {
        Main.ScrollBox->RenderNow();
        const QImage& image = Main.ScrollBox->Surface().Image();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
        return n;
    }
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

}  // namespace

TEST(TFeatureTableTest, TheViewMenuShowsATableWithOneRowPerFeatureAndUnitsInTheHeader) {
    TAnalysedMain w;
    TfrmMain& main = *w.Main;
    ASSERT_NE(main.FeatureTable, nullptr);
    EXPECT_FALSE(main.FeatureTable->isVisible()) << "hidden until asked for";
    EXPECT_TRUE(main.mnuView->actions().contains(main.actFeatureTable));
    EXPECT_EQ(main.actFeatureTable->text(), QStringLiteral("&Feature table"));
    main.actFeatureTable->trigger();
    SettleEvents();
    ASSERT_TRUE(main.FeatureTable->isVisible());

    TKernel& k = *main.Kernel;
    TFeatureTable& t = *main.FeatureTable;
    ASSERT_GT(k.Dots.size(), 10u);
    ASSERT_EQ(t.Proxy->rowCount(), static_cast<int>(k.Dots.size()));
    const QStringList titles = [&] {
        QStringList l;
        for (int c = 0; c < TCol::ColumnCount; ++c) l << t.Proxy->headerData(c, Qt::Horizontal).toString();
        return l;
    }();
    EXPECT_EQ(titles, QStringList({"No.", "X (px)", "Y (px)", "Radius (µm)", "Fill radius (µm)", "Filling",
                                   "Distance (µm)", "Area (µm²)", "Passing"}));

    // The first feature is the radius-4 disc around pixel (24, 8), whose top row comes first
    // in raster order: 49 pixels, centre 24.5, 8.5 (pixel centres), radius 4 pixels, in
    // micrometres through the scale's factor.
    EXPECT_EQ(t.Proxy->index(0, TCol::ColNumber).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(t.Proxy->index(0, TCol::ColX).data().toString(), QStringLiteral("24.5"));
    EXPECT_EQ(t.Proxy->index(0, TCol::ColY).data().toString(), QStringLiteral("8.5"));
    const double factor = k.Scale->Factor;
    ASSERT_GT(factor, 0.0);
    EXPECT_DOUBLE_EQ(t.Proxy->index(0, TCol::ColRadius).data(TCol::SortRole).toDouble(), 4 * factor);
    EXPECT_DOUBLE_EQ(t.Proxy->index(0, TCol::ColFilling).data(TCol::SortRole).toDouble(), 49 / (M_PI * 16));

    // As many passing rows as the results count; a feature that fails has no distance and
    // no area, one that passes has both.
    int passing = 0, blanks = 0;
    for (int r = 0; r < t.Proxy->rowCount(); ++r) {
        const bool yes = t.Proxy->index(r, TCol::ColPassing).data().toString() == QStringLiteral("yes");
        passing += yes;
        const QString distance = t.Proxy->index(r, TCol::ColDistance).data().toString();
        const QString area = t.Proxy->index(r, TCol::ColArea).data().toString();
        EXPECT_EQ(distance.isEmpty(), !yes) << r;
        EXPECT_EQ(area.isEmpty(), !yes) << r;
        blanks += distance.isEmpty();
        if (yes) {
            EXPECT_FALSE(distance.contains(QLatin1Char(','))) << "\".\" decimals";
        }
    }
    EXPECT_GT(blanks, 0) << "the fixture has features that fail the radial filter";
    EXPECT_EQ(QString::number(passing), main.vleStats->item(0, 1)->text().trimmed());

    // A filter change reaches the table at the next results pass.
    main.chkRFilter->click();
    SettleEvents();
    int passingNow = 0;
    for (int r = 0; r < t.Proxy->rowCount(); ++r)
        passingNow += t.Proxy->index(r, TCol::ColPassing).data().toString() == QStringLiteral("yes");
    EXPECT_GT(passingNow, passing);
    EXPECT_EQ(QString::number(passingNow), main.vleStats->item(0, 1)->text().trimmed());
}

TEST(TFeatureTableTest, ChoosingARowPicksTheFeatureAndScrollsTheViewToIt) {
    TTableMain m;
    m.Main.resize(520, 420);
    SettleEvents();
    m.Main.ApplyZoom(5);  // 200 %: the picture is larger than the view
    SettleEvents();
    EXPECT_EQ(m.CountOnScreen(Magenta), 0) << "nothing picked yet";

    // The last feature lies at the bottom right of the picture, out of sight.
    const int last = m.Table.Proxy->rowCount() - 1;
    const int dot = m.FeatureOf(last);
    const QPoint before = m.OnScreen(dot);
    ASSERT_FALSE(m.Main.ScrollBox->viewport()->rect().contains(before));
    m.Table.Table->scrollTo(m.Table.Proxy->index(last, 0));
    const QRect row = m.Table.Table->visualRect(m.Table.Proxy->index(last, TCol::ColX));
    QTest::mouseClick(m.Table.Table->viewport(), Qt::LeftButton, {}, row.center());
    SettleEvents();

    EXPECT_EQ(m.Kernel.SelectedDot, dot);
    const QPoint after = m.OnScreen(dot);
    EXPECT_TRUE(m.Main.ScrollBox->viewport()->rect().contains(after))
        << after.x() << "," << after.y() << " in " << m.Main.ScrollBox->ClientWidth() << "x"
        << m.Main.ScrollBox->ClientHeight();
    EXPECT_GT(m.CountOnScreen(Magenta), 10) << "the picked feature is highlighted on the screen";

    // The keyboard moves the pick along the rows as well.
    QTest::keyClick(m.Table.Table, Qt::Key_Up);
    SettleEvents();
    EXPECT_EQ(m.Kernel.SelectedDot, m.FeatureOf(last - 1));
}

TEST(TFeatureTableTest, ClickingAFeatureOnThePictureSelectsItsRowAndADragDoesNot) {
    TTableMain m;
    QWidget* view = m.Main.ScrollBox->viewport();
    // Sorted by radius, largest first: the row is found through the sorting.
    m.Table.Table->sortByColumn(TCol::ColRadius, Qt::DescendingOrder);
    const int target = 1;  // the second feature: a passing disc (radius 4)
    ASSERT_TRUE(m.Kernel.DotPasses(m.Kernel.Dots[target]));

    QTest::mouseClick(view, Qt::LeftButton, {}, m.OnScreen(target));
    SettleEvents();
    EXPECT_EQ(m.Kernel.SelectedDot, target);
    EXPECT_EQ(m.Table.SelectedFeature(), target);
    const QModelIndexList rows = m.Table.Table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].data().toString(), QString::number(target + 1)) << "the row shows the feature's number";

    // A press that moves away before the release is a drag, not a pick.
    const QPoint other = m.OnScreen(0);
    QTest::mousePress(view, Qt::LeftButton, {}, other);
    QMouseEvent move(QEvent::MouseMove, QPointF(other + QPoint(12, 0)), view->mapToGlobal(QPointF(other + QPoint(12, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, other + QPoint(12, 0));
    SettleEvents();
    EXPECT_EQ(m.Kernel.SelectedDot, target);

    // A click on the background picks nothing and clears the row.
    // Picture point (16, 16) lies between four discs of the grid, more than 11 pixels from
    // each centre.
    const TPic& p = *m.Kernel.Picture;
    const QPoint between(p.ToView(16) + m.Main.ScrollBox->ViewLeft(), p.ToView(16) + m.Main.ScrollBox->ViewTop());
    QTest::mouseClick(view, Qt::LeftButton, {}, between);
    SettleEvents();
    EXPECT_EQ(m.Kernel.SelectedDot, -1);
    EXPECT_EQ(m.Table.SelectedFeature(), -1);
    EXPECT_TRUE(m.Table.Table->selectionModel()->selectedRows().isEmpty());
}

TEST(TFeatureTableTest, EveryColumnSortsBothWaysAndBlankCellsComeLastGoingUp) {
    TTableMain m;
    const QSortFilterProxyModel& p = *m.Table.Proxy;
    for (int column = 0; column < TCol::ColumnCount; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (order == Qt::AscendingOrder ? " up" : " down"));
            m.Table.Table->sortByColumn(column, order);
            bool blankSeen = false;
            for (int r = 1; r < p.rowCount(); ++r) {
                const QVariant a = p.index(r - 1, column).data(TCol::SortRole);
                const QVariant b = p.index(r, column).data(TCol::SortRole);
                if (!b.isValid()) {
                    blankSeen = true;
                    continue;
                }
                ASSERT_TRUE(a.isValid() || order == Qt::DescendingOrder) << "a blank before a value at row " << r;
                if (!a.isValid()) continue;
                if (order == Qt::AscendingOrder) {
                    ASSERT_LE(a.toDouble(), b.toDouble()) << r;
                } else {
                    ASSERT_GE(a.toDouble(), b.toDouble()) << r;
                }
            }
            if (column == TCol::ColDistance && order == Qt::AscendingOrder) {
                EXPECT_TRUE(blankSeen);
            }
        }
    }
}

TEST(TFeatureTableTest, SavesTheTableAsCsvInTheOrderShownWithUnitsAndPointDecimals) {
    TTableMain m;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // "," decimals if they leaked
    m.Table.Table->sortByColumn(TCol::ColY, Qt::DescendingOrder);

    // Through the button and its file dialog, which suggests the picture's folder.
    QString openedIn;
    AnswerNextFileDialog(&openedIn, QStringLiteral("discs.csv"));
    m.Table.btnSaveCsv->click();
    SettleEvents();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(openedIn.toStdString(), m.W.Env.Temp.File("pics"));
    const std::string text = ReadAll(m.W.Env.Temp.File("pics/discs.csv"));
    ASSERT_FALSE(text.empty());

    const std::vector<std::string> lines = Split(text, "\r\n");
    ASSERT_EQ(lines.size(), m.Kernel.Dots.size() + 2) << "header, a line per feature, and the final line end";
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[0], "No.,X (px),Y (px),Radius (um),Fill radius (um),Filling,Distance (um),Area (um^2),Passing");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> cells = Split(lines[i], ",");
        ASSERT_EQ(cells.size(), 9u) << lines[i];
        // The rows as the table shows them, each value to 15 significant digits.
        const int dot = m.FeatureOf(static_cast<int>(i) - 1);
        EXPECT_EQ(cells[0], std::to_string(dot + 1));
        const TDot& f = m.Kernel.Dots[static_cast<std::size_t>(dot)];
        double v = 0;
        ASSERT_TRUE(ParseDouble(cells[2], v)) << cells[2];
        EXPECT_EQ(v, f.Y);
        ASSERT_TRUE(ParseDouble(cells[3], v)) << cells[3];
        EXPECT_NEAR(v, m.Kernel.Scale->Factor * f.Radius, 1e-14 * v);
        const bool passes = m.Kernel.DotPasses(f);
        EXPECT_EQ(cells[8], passes ? "1" : "0");
        EXPECT_EQ(cells[6].empty(), !passes);
        if (passes) {
            ASSERT_TRUE(ParseDouble(cells[6], v)) << cells[6];
            EXPECT_NEAR(v, f.Distance, 1e-14 * v);
        }
    }
    // Sorted by Y, largest first.
    double lastY = 1e9;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        double y = 0;
        ASSERT_TRUE(ParseDouble(Split(lines[i], ",")[2], y));
        EXPECT_LE(y, lastY);
        lastY = y;
    }
    // The first disc's line in full precision: x 24.5, y 8.5.
    bool found = false;
    for (const std::string& line : lines) found |= line.rfind("1,24.5,8.5,", 0) == 0;
    EXPECT_TRUE(found);
}

TEST(TFeatureTableTest, PreferencesSetContoursNumbersAndSegmentation) {
    TTableMain m;
    TdlgParams dlg;
    m.Main.SetParamsDialog(&dlg);
    ASSERT_TRUE(m.Kernel.Outlines.empty()) << "circles: no contours traced by the analysis";
    EXPECT_FALSE(m.Kernel.ResultsStale());
    const int before = m.CountOnScreen(0xFF00FF00u);  // feature border green

    // Shown as the kernel has them: all off, the flood limit 10000, 4-connectivity.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(dlg.chkContours->isChecked());
        EXPECT_FALSE(dlg.chkNumbers->isChecked());
        EXPECT_FALSE(dlg.chkFillHoles->isChecked());
        EXPECT_FALSE(dlg.chkSplit->isChecked());
        EXPECT_FALSE(dlg.spnSplitDepth->isEnabled());
        EXPECT_EQ(dlg.spnFloodLimit->value(), 10000);
        EXPECT_EQ(dlg.cmbConnectivity->currentText(), QStringLiteral("4"));
        dlg.chkContours->setChecked(true);
        dlg.chkNumbers->setChecked(true);
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    });
    m.Main.actParamsExecute();
    SettleEvents();
    EXPECT_TRUE(m.Kernel.ShowContours);
    EXPECT_TRUE(m.Kernel.ShowNumbers);
    EXPECT_EQ(m.Kernel.Outlines.size(), m.Kernel.Dots.size()) << "traced for the features already found";
    EXPECT_FALSE(m.Kernel.ResultsStale()) << "a display choice keeps the results";
    EXPECT_NE(m.CountOnScreen(0xFF00FF00u), before) << "the picture shows contours and numbers now";

    // A segmentation option makes the results stale, Cancel changes nothing.
    QTimer::singleShot(0, [&] {
        dlg.chkSplit->setChecked(true);
        EXPECT_TRUE(dlg.spnSplitDepth->isEnabled());
        dlg.spnFloodLimit->setValue(0);
        dlg.reject();
    });
    m.Main.actParamsExecute();
    EXPECT_FALSE(m.Kernel.Segment.SplitTouching);
    EXPECT_EQ(m.Kernel.Segment.FloodLimit, 10000);
    QTimer::singleShot(0, [&] {
        dlg.chkFillHoles->setChecked(true);
        dlg.chkExcludeEdge->setChecked(true);
        dlg.chkSplit->setChecked(true);
        dlg.spnSplitDepth->setValue(2.5);
        dlg.spnFloodLimit->setValue(0);
        dlg.cmbConnectivity->setCurrentIndex(1);
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    });
    m.Main.actParamsExecute();
    const TSegmentOptions& o = m.Kernel.Segment;
    EXPECT_TRUE(o.FillHoles);
    EXPECT_TRUE(o.ExcludeEdge);
    EXPECT_TRUE(o.SplitTouching);
    EXPECT_EQ(o.SplitDepth, 2.5);
    EXPECT_EQ(o.FloodLimit, 0);
    EXPECT_EQ(o.Connectivity, 8);
    EXPECT_TRUE(m.Kernel.ResultsStale());
    EXPECT_EQ(dlg.spnSplitDepth->text(), QStringLiteral("2.5 px")) << "\".\" decimals";
}

TEST(TFeatureTableTest, TheDocumentsPictureCarriesTheContoursOnlyWhenTheScreenDoes) {
    TAnalysedMain w;
    TKernel& k = *w.Main->Kernel;
    w.Env.Params().Flags[4] = true;  // export the image
    auto picture = [&] {
        TChartSeries r(nullptr), d(nullptr), a(nullptr);
        const std::unique_ptr<QTextDocument> doc = BuildExportDocument(k, r, d, a);
        return QImage::fromData(doc->resource(QTextDocument::ImageResource, QUrl("morvex-picture-1.png")).toByteArray());
    };
    auto colours = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                n += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
            }
        return n;
    };
    const QImage plain = picture();
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(colours(plain), 0) << "circles on the screen: the specified gray picture";

    k.ShowContours = true;
    ASSERT_TRUE(k.EnsureOutlines());
    k.SelectedDot = 0;
    const QImage traced = picture();
    ASSERT_EQ(traced.size(), plain.size());
    EXPECT_GT(colours(traced), 0);
    // The first disc's outline starts at a corner of its top row, in the feature border
    // colour; the screen's pick is not the document's.
    const TPoint corner = k.Outlines[0].Points[0];
    const TPic& p = *k.Picture;
    EXPECT_EQ(traced.pixel(p.ToView(corner.x) - p.Margin, p.ToView(corner.y) - p.Margin), 0xFF00FF00u);
    EXPECT_EQ(k.SelectedDot, 0) << "the pick stays on the screen";
    int magenta = 0;
    for (int y = 0; y < traced.height(); ++y)
        for (int x = 0; x < traced.width(); ++x) magenta += traced.pixel(x, y) == Magenta;
    EXPECT_EQ(magenta, 0);
}
