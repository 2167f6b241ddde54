// The distribution chart drawn without widgets: axis ticks and titles, units as readers
// write them, the stair area, the value marks, the SVG form.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <algorithm>

#include "export/DistributionChart.h"

namespace {

// A text of an SVG picture and whether it is drawn turned (its group's transform rotates).
struct TSvgText {
    QString Text;
    bool Turned = false;
};

std::vector<TSvgText> SvgTexts(const QByteArray& svg) {
    std::vector<TSvgText> texts;
    std::vector<bool> turned{false};
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            bool rotates = turned.back();
            const QString t = xml.attributes().value(QStringLiteral("transform")).toString();
            if (t.startsWith(QStringLiteral("matrix("))) {
                const QStringList m = t.mid(7, t.size() - 8).split(QLatin1Char(','));
                rotates = m.size() == 6 && (m[1].toDouble() != 0 || m[2].toDouble() != 0);
            }
            if (xml.name() == QStringLiteral("text")) {
                texts.push_back({xml.readElementText(), rotates});
                continue;  // readElementText consumed the end element
            }
            turned.push_back(rotates);
        } else if (xml.isEndElement()) {
            turned.pop_back();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return texts;
}

int Count(const std::vector<TSvgText>& texts, const QString& text) {
    return static_cast<int>(
        std::count_if(texts.begin(), texts.end(), [&](const TSvgText& t) { return t.Text == text; }));
}

}  // namespace

TEST(TNiceTicks, StepsOfOneTwoOrFiveCoverTheRange) {
    struct TCase {
        double Lo, Hi;
        int Count;
        double First, Step, Last;
    };
    // Steps of 2.5 are no longer offered: ticks read 1, 2, 5 times a power of ten.
    const TCase cases[] = {
        {0, 37.3, 8, 0, 5, 40},      {0, 1, 5, 0, 0.2, 1},      {0, 110, 5, 0, 20, 120},
        {0.05, 1.2, 8, 0, 0.1, 1.2}, {-1, 0, 8, -1, 0.1, 0},    {12, 3000, 6, 0, 500, 3000},
        {0, 14.52, 4, 0, 5, 15},     {0, 0.0033, 5, 0, 0.0005, 0.0035},
        {5, 5, 4, 5, 0.2, 6},  // an empty range becomes one unit wide
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Lo) + ".." + std::to_string(c.Hi));
        const TAxisTicks t = NiceTicks(c.Lo, c.Hi, c.Count);
        EXPECT_DOUBLE_EQ(t.First, c.First);
        EXPECT_DOUBLE_EQ(t.Step, c.Step);
        EXPECT_NEAR(t.Last(), c.Last, 1e-9);
        EXPECT_LE(t.First, c.Lo);
        EXPECT_GE(t.Last() + 1e-9, c.Hi);
    }
}

TEST(TNiceTicks, TickTextsShowEveryTickExactlyWithAPoint) {
    struct TCase {
        double Value, Step;
        const char* Text;
    };
    const TCase cases[] = {
        {3 * 0.1, 0.1, "0.3"},   // not 0.30000000000000004
        {0.15, 0.05, "0.15"},    {0.1, 0.05, "0.10"},  // every tick of a step alike
        {1500000, 500000, "1500000"},  // no exponent
        {40, 5, "40"},           {-1e-17, 0.1, "0.0"},  // no "-0.0" from rounding noise
        {-0.2, 0.1, "-0.2"},     {0.004, 0.001, "0.004"},
    };
    for (const TCase& c : cases) EXPECT_EQ(TickText(c.Value, c.Step).toStdString(), c.Text) << c.Value;
}

TEST(TReadableUnit, MicrometresAndSquaresAsReadersWriteThem) {
    EXPECT_EQ(ReadableUnit("um"), "\u00B5m");
    EXPECT_EQ(ReadableUnit("um", 2), "\u00B5m\u00B2");
    EXPECT_EQ(ReadableUnit("nm"), "nm");
    EXPECT_EQ(ReadableUnit("cm", 2), "cm\u00B2");
    EXPECT_EQ(ReadableUnit("unknown", 2), "unknown\u00B2");
    EXPECT_EQ(DistributionXTitle(TDistribution::Radius, "um"), QStringLiteral("Radius (\u00B5m)"));
    EXPECT_EQ(DistributionXTitle(TDistribution::Distance, "mm"), QStringLiteral("Distance (mm)"));
    EXPECT_EQ(DistributionXTitle(TDistribution::Area, "um"), QStringLiteral("Area (\u00B5m\u00B2)"));
    EXPECT_EQ(DistributionYTitle(), QStringLiteral("Features (%)"));
}

TEST(TDistributionChart, EachValueHoldsUntilTheNextPointAndTheAreaReachesDownToZero) {
    TDistributionChart chart;
    chart.Points = {{0, 50}, {1, 100}, {2, 0}};
    chart.AreaColor = QColor(255, 0, 0);
    chart.XTitle = QStringLiteral("Radius (\u00B5m)");
    chart.YTitle = DistributionYTitle();
    QImage image(400, 300, QImage::Format_RGB32);
    const QRectF box(0, 0, 400, 300);
    {
        QPainter p(&image);
        PaintDistributionChart(p, box, chart);
    }
    const TChartFrame f = DistributionChartFrame(&image, box, chart);
    auto at = [&](double x, double y) { return image.pixelColor(f.Map(x, y).toPoint()); };
    const QColor red(255, 0, 0), white(255, 255, 255);
    EXPECT_EQ(at(0.5, 30), red);
    EXPECT_EQ(at(0.5, 60), white) << "the first step is 50 high";
    EXPECT_EQ(at(1.5, 60), red);
    EXPECT_EQ(at(1.5, 90), red);
    EXPECT_EQ(at(0.5, 90), white);
    EXPECT_EQ(image.pixelColor(2, 2), white) << "white background";

    chart.AreaColor.reset();  // "no colour": the area stays unfilled
    {
        QPainter p(&image);
        PaintDistributionChart(p, box, chart);
    }
    EXPECT_EQ(at(0.5, 30), white);
}

TEST(TDistributionChart, AxisTitlesAndUprightMarksOnlyOverBinsWithFeatures) {
    TDistributionChart chart;
    // Bins of 2 from 0 to 10, three of them empty, and the closing point.
    chart.Points = {{0, 0}, {2, 0}, {4, 33.3}, {6, 0}, {8, 66.7}, {10, 0}};
    chart.XTitle = QStringLiteral("Area (\u00B5m\u00B2)");
    chart.YTitle = DistributionYTitle();
    const std::vector<TSvgText> texts = SvgTexts(DistributionChartSvg(chart, QSize(560, 240)));
    EXPECT_EQ(Count(texts, chart.XTitle), 1);
    EXPECT_EQ(Count(texts, chart.YTitle), 1);
    for (const TSvgText& t : texts) {
        SCOPED_TRACE(t.Text.toStdString());
        // The value axis's title reads upwards; every other text, the marks included, is upright.
        EXPECT_EQ(t.Turned, t.Text == chart.YTitle);
    }
    EXPECT_EQ(Count(texts, QStringLiteral("33.3")), 1);
    EXPECT_EQ(Count(texts, QStringLiteral("66.7")), 1);
    // "0" only as the first tick of each axis (both in whole steps): the four points with
    // no features carry no mark.
    EXPECT_EQ(Count(texts, QStringLiteral("0")), 2);

    // A mark stands over the middle of its bin.
    QImage image(560, 240, QImage::Format_RGB32);
    const QRectF box(0, 0, 560, 240);
    const TChartFrame frame = DistributionChartFrame(&image, box, chart);
    const std::vector<TChartMark> marks = DistributionChartMarks(&image, box, chart, frame);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NEAR(marks[0].Box.center().x(), frame.Map(5, 0).x(), 0.5);
    EXPECT_LT(marks[0].Box.bottom(), frame.Map(5, 33.3).y()) << "above its step";
    EXPECT_EQ(frame.X.Step, 1);
    EXPECT_EQ(TickDecimals(frame.Y.Step), 0);
}

TEST(TDistributionChart, CrowdedMarksAreLiftedApartAndStayInThePicture) {
    // Thirty narrow bins of the same height: side by side their marks would overlap.
    TDistributionChart chart;
    for (int i = 0; i < 30; ++i) chart.Points.emplace_back(i * 0.5, 3.3);
    chart.Points.emplace_back(15, 0);
    QImage image(560, 240, QImage::Format_RGB32);
    const QRectF box(0, 0, 560, 240);
    const TChartFrame frame = DistributionChartFrame(&image, box, chart);
    const std::vector<TChartMark> marks = DistributionChartMarks(&image, box, chart, frame);
    ASSERT_EQ(marks.size(), 30u);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_TRUE(box.contains(marks[i].Box)) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(marks[i].Box.intersects(marks[j].Box)) << i << " and " << j;
    }
}

TEST(TDistributionChart, BottomAxisLabelsHaveRoomSideBySide) {
    // Large areas: long labels in a narrow chart take fewer ticks.
    TDistributionChart chart;
    chart.Points = {{0, 10}, {1234567, 90}, {2469134, 0}};
    for (const int width : {300, 560, 1200}) {
        SCOPED_TRACE(width);
        QImage image(width, 240, QImage::Format_RGB32);
        const QRectF box(0, 0, width, 240);
        const TChartFrame f = DistributionChartFrame(&image, box, chart);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        const QFontMetricsF fm(font, &image);
        double widest = 0;
        for (int i = 0; i <= f.X.Count; ++i)
            widest = std::max(widest, fm.horizontalAdvance(TickText(f.X.At(i), f.X.Step)));
        EXPECT_GE(f.Plot.width() / f.X.Count, widest) << f.X.Count << " ticks of " << f.X.Step;
        EXPECT_GE(f.X.Count, 2);
    }
}

TEST(TDistributionChart, SvgOfAnEmptyAndOfAFullChart) {
    for (const auto& points : {std::vector<std::pair<double, double>>{},
                               std::vector<std::pair<double, double>>{{-1, 100}, {0, 0}}}) {
        TDistributionChart chart;
        chart.Points = points;
        const QByteArray svg = DistributionChartSvg(chart, QSize(560, 240));
        ASSERT_TRUE(svg.startsWith("<?xml")) << svg.left(40).toStdString();
        QSvgRenderer renderer(svg);
        EXPECT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 560, 240));
        // Its physical size at 96 pixels to the inch: 148.2 mm wide.
        const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("width=\"([0-9.]+)mm\"")).match(QString::fromUtf8(svg));
        ASSERT_TRUE(width.hasMatch());
        EXPECT_NEAR(width.captured(1).toDouble(), 560 / 96.0 * 25.4, 0.1);
    }
}
