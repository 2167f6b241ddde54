/*
 * Lays out and paints a distribution chart with QPainter and hands it out as SVG.
 * DistributionChartFrame works out the plot rectangle and both axes' ticks from the data range and
 * the fonts' metrics. DistributionChartMarks places the value labels within that frame.
 * PaintDistributionChart calls both and draws the grid, stair area, axes, titles and marks in that
 * order, so later parts lie over earlier ones. The fonts depend only on the box height, so each
 * function that needs metrics rebuilds the same fonts and gets the same sizes.
 */
#include "export/DistributionChart.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QSvgGenerator>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/NumberFormat.h"

namespace {

constexpr double MarkArrow = 8;  // length of the line from a bin to its value mark

QString MarkText(double v) { return QString::fromStdString(FormatGeneral(v)); }

// The pixel size is a twentieth of the box height, held to the range 8..12: a 300-pixel box gives
// 12 and a 200-pixel box gives 10.
QFont AxisFont(const QRectF& box) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(std::clamp(box.height() / 20, 8.0, 12.0)));
    return font;
}

// One pixel smaller than the axis font, but never below 7.
QFont MarkFont(const QFont& axis) {
    QFont font = axis;
    font.setPixelSize(std::max(7, axis.pixelSize() - 1));
    return font;
}

}  // namespace

// ---- units and titles ----

std::string ReadableUnit(const std::string& shortName, int power) {
    std::string unit = shortName == "um" ? std::string("\u00B5m") : shortName;
    if (power == 2) unit += "\u00B2";
    return unit;
}

QString DistributionXTitle(TDistribution which, const std::string& shortName) {
    auto title = [&](const char* quantity, int power) {
        const QString unit = QString::fromStdString(ReadableUnit(shortName, power));
        return QStringLiteral("%1 (%2)").arg(QLatin1String(quantity), unit);
    };
    switch (which) {
    case TDistribution::Radius: return title("Radius", 1);
    case TDistribution::Distance: return title("Distance", 1);
    case TDistribution::Area: return title("Area", 2);
    }
    return {};
}

QString DistributionYTitle() { return QStringLiteral("Features (%)"); }

// ---- axes ----

TAxisTicks NiceTicks(double lo, double hi, int count) {
    // An empty or reversed range becomes one unit wide, so raw is positive and log10 is defined.
    if (!(hi > lo)) hi = lo + 1;
    count = std::max(count, 1);
    const double raw = (hi - lo) / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    // The 1-2-5 step nearest the raw one.
    const double nice = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10;
    TAxisTicks t;
    t.Step = nice * magnitude;
    // A hair of slack so that a limit on a tick does not add a tick for rounding noise.
    const double first = std::floor(lo / t.Step + 1e-9);
    const double last = std::ceil(hi / t.Step - 1e-9);
    t.First = first * t.Step;
    // Example: lo 0, hi 11 and count 5 give raw 2.2, magnitude 1, fraction 2.2 and step 2. Then
    // first is 0 and last is ceil(5.5) = 6, so there are six steps with ticks 0 to 12.
    t.Count = std::max(1, static_cast<int>(last - first));
    return t;
}

int TickDecimals(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 0;
    // The small bias keeps log10 of steps like 0.1 from landing just under an integer. Step 0.2
    // gives k = -1 and one decimal; step 5 gives k = 0 and none.
    const int k = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    return std::clamp(-k, 0, 15);
}

QString TickText(double value, double step) {
    if (std::fabs(value) < std::fabs(step) * 1e-6) value = 0;  // no "-0.0" from rounding noise
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, TickDecimals(step));
    // The text is empty when to_chars fails, for instance when a value is too long for the buffer.
    return r.ec == std::errc() ? QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf)) : QString();
}

// Maps the axes' full tick range linearly onto Plot, with y growing upward. The divisor Last() -
// First is Count * Step, which NiceTicks keeps positive.
QPointF TChartFrame::Map(double x, double y) const {
    return {Plot.left() + (x - X.First) / (X.Last() - X.First) * Plot.width(),
            Plot.bottom() - (y - Y.First) / (Y.Last() - Y.First) * Plot.height()};
}

TChartFrame DistributionChartFrame(const QPaintDevice* device, const QRectF& box, const TDistributionChart& chart) {
    const QFont font = AxisFont(box);
    const QFontMetricsF fm(font, device);
    const QFontMetricsF mfm(MarkFont(font), device);
    const auto& pts = chart.Points;
    // Without points, the x range is 0..1 and the y range falls back to 0..10 below.
    double xmin = 0, xmax = 1, ymax = 0;
    if (!pts.empty()) {
        xmin = xmax = pts.front().first;
        for (const auto& [x, y] : pts) {
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymax = std::max(ymax, y);
        }
    }
    TChartFrame f;
    const double top = mfm.height() + MarkArrow + 4;  // room for a mark over the highest step
    const double xTitle = chart.XTitle.isEmpty() ? 0 : fm.height() + 2;
    const double yTitle = chart.YTitle.isEmpty() ? 0 : fm.height() + 4;
    // The space below the plot holds the tick length and gap, one line of tick labels, the title
    // line if any, and a small margin.
    const double bottom = 6 + fm.height() + xTitle + 4;
    const double plotHeight = box.height() - top - bottom;
    // Room above the highest bin for its mark; a tick every two and a half lines or more.
    const int yCount = std::clamp(static_cast<int>(plotHeight / (fm.height() * 2.5)), 2, 6);
    // The 1.1 factor leaves a tenth of headroom above the highest bin. A chart whose y values are
    // all zero gets the range 0..10.
    f.Y = NiceTicks(0, ymax > 0 ? ymax * 1.1 : 10, yCount);
    auto widestLabel = [&](const TAxisTicks& t) {
        double widest = 0;
        for (int i = 0; i <= t.Count; ++i) widest = std::max(widest, fm.horizontalAdvance(TickText(t.At(i), t.Step)));
        return widest;
    };
    const double yLabelWidth = widestLabel(f.Y);
    // The left margin fits the rotated title, the widest value label and its tick.
    const double left = 4 + yTitle + yLabelWidth + 8;
    // The bottom axis takes as many ticks as its labels have room for side by side.
    double right = 8;
    // Tries from ten steps down; the last try, with count 1, is kept even if its labels still do
    // not fit. The right margin is half the widest label, so the label centred on the last tick
    // stays inside the box.
    for (int count = 10; count >= 1; --count) {
        f.X = NiceTicks(xmin, xmax, count);
        const double widest = widestLabel(f.X);
        right = std::max(8.0, widest / 2 + 2);
        const double plotWidth = box.width() - left - right;
        if (plotWidth / f.X.Count >= widest + 10) break;
    }
    f.Plot = QRectF(box.left() + left, box.top() + top, box.width() - left - right, plotHeight);
    return f;
}

std::vector<TChartMark> DistributionChartMarks(const QPaintDevice* device, const QRectF& box,
                                               const TDistributionChart& chart, const TChartFrame& frame) {
    const QFontMetricsF mfm(MarkFont(AxisFont(box)), device);
    const auto& pts = chart.Points;
    std::vector<TChartMark> marks;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto [x, y] = pts[i];
        if (!(y > 0)) continue;  // an empty bin says nothing worth a mark
        // Over the middle of the bin, which reaches to the next point.
        const double middle = i + 1 < pts.size() ? (x + pts[i + 1].first) / 2 : x;
        TChartMark m;
        m.Text = MarkText(y);
        m.Point = frame.Map(middle, y);
        const double width = mfm.horizontalAdvance(m.Text);
        // The box is centred over Point, with its bottom MarkArrow above it, where the arrow line
        // ends.
        m.Box = QRectF(m.Point.x() - width / 2, m.Point.y() - MarkArrow - mfm.height(), width, mfm.height());
        // Lifted above any mark it would run into (each lift moves it strictly up, so it ends).
        for (bool lifted = true; lifted;) {
            lifted = false;
            for (const TChartMark& other : marks)
                if (m.Box.adjusted(-2, 0, 2, 0).intersects(other.Box)) {
                    m.Box.moveBottom(other.Box.top());
                    lifted = true;
                }
        }
        // A mark lifted past the top of the box is moved down so it starts at the box's top.
        if (m.Box.top() < box.top()) m.Box.moveTop(box.top());
        marks.push_back(m);
    }
    return marks;
}

void PaintDistributionChart(QPainter& painter, const QRectF& box, const TDistributionChart& chart) {
    painter.save();
    painter.fillRect(box, Qt::white);
    const QFont font = AxisFont(box);
    const QFont markFont = MarkFont(font);
    const QFontMetricsF fm(font, painter.device());
    const QFontMetricsF mfm(markFont, painter.device());
    const auto& pts = chart.Points;
    const TChartFrame frame = DistributionChartFrame(painter.device(), box, chart);
    const QRectF& plot = frame.Plot;
    const TAxisTicks& xt = frame.X;
    const TAxisTicks& yt = frame.Y;
    // A box this small gets only the white fill, and the painter state is restored on this path
    // too.
    if (plot.width() <= 1 || plot.height() <= 1) {
        painter.restore();
        return;
    }
    auto px = [&](double x) { return frame.Map(x, 0).x(); };
    auto py = [&](double y) { return frame.Map(0, y).y(); };

    // Grid lines of the value axis only.
    painter.setPen(QPen(QColor(210, 210, 210), 1));
    // Starts at 1 because the first value tick is 0, and its line would lie on the bottom axis.
    for (int i = 1; i <= yt.Count; ++i)
        painter.drawLine(QPointF(plot.left(), py(yt.At(i))), QPointF(plot.right(), py(yt.At(i))));

    // The stairs: each value holds until the next point; the area reaches down to 0.
    if (!pts.empty()) {
        QPolygonF area;
        // Example: points (0, 5) and (1, 3) give the vertices (0, 0), (0, 5), (1, 5), (1, 3) and
        // (1, 0). The last point adds only a vertical edge.
        area << QPointF(px(pts.front().first), py(0));
        for (std::size_t i = 0; i < pts.size(); ++i) {
            area << QPointF(px(pts[i].first), py(pts[i].second));
            if (i + 1 < pts.size()) area << QPointF(px(pts[i + 1].first), py(pts[i].second));
        }
        area << QPointF(px(pts.back().first), py(0));
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(chart.AreaColor ? QBrush(*chart.AreaColor) : QBrush(Qt::NoBrush));
        painter.drawPolygon(area);
        painter.setBrush(Qt::NoBrush);
    }

    // Axes with their ticks, labels and titles.
    painter.setPen(QPen(Qt::black, 1));
    painter.setFont(font);
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    for (int i = 0; i <= yt.Count; ++i) {
        const double y = py(yt.At(i));
        painter.drawLine(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
        const QString t = TickText(yt.At(i), yt.Step);
        // Each value label is right-aligned 6 pixels left of the axis, with the text's middle on
        // the tick's line.
        painter.drawText(QPointF(plot.left() - 6 - fm.horizontalAdvance(t), y + fm.ascent() / 2 - 1), t);
    }
    for (int i = 0; i <= xt.Count; ++i) {
        const double x = px(xt.At(i));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        const QString t = TickText(xt.At(i), xt.Step);
        // Each bottom label is centred under its tick.
        painter.drawText(QPointF(x - fm.horizontalAdvance(t) / 2, plot.bottom() + 6 + fm.ascent()), t);
    }
    if (!chart.XTitle.isEmpty())
        painter.drawText(QPointF(plot.center().x() - fm.horizontalAdvance(chart.XTitle) / 2,
                                 plot.bottom() + 6 + fm.height() + 2 + fm.ascent()),
                         chart.XTitle);
    if (!chart.YTitle.isEmpty()) {
        // Read from bottom to top beside the value axis, as value-axis titles are.
        painter.save();
        // After translating to the title's left end and rotating by -90 degrees, x runs up the
        // page. A text of width w drawn at the origin is therefore centred on the plot's vertical
        // middle.
        painter.translate(box.left() + 4 + fm.ascent(), plot.center().y() + fm.horizontalAdvance(chart.YTitle) / 2);
        painter.rotate(-90);
        painter.drawText(QPointF(0, 0), chart.YTitle);
        painter.restore();
    }

    // Value marks, upright like every other text of the chart.
    painter.setFont(markFont);
    for (const TChartMark& m : DistributionChartMarks(painter.device(), box, chart, frame)) {
        painter.setPen(QPen(QColor(96, 96, 96), 1));
        painter.drawLine(m.Point, m.Point - QPointF(0, MarkArrow));  // a lifted mark floats above it
        painter.setPen(Qt::black);
        painter.drawText(QPointF(m.Box.left(), m.Box.top() + mfm.ascent()), m.Text);
    }
    painter.restore();
}

QByteArray SvgPicture(QSize size, const std::function<void(QPainter&, const QRectF&)>& paint) {
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(96);
    {
        QPainter painter(&generator);
        // The painter lives in this scope so that it ends, and the SVG output is complete in svg,
        // before svg is returned.
        paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return svg;
}

QByteArray DistributionChartSvg(const TDistributionChart& chart, QSize size) {
    return SvgPicture(size, [&](QPainter& painter, const QRectF& area) { PaintDistributionChart(painter, area, chart); });
}
