#pragma once
// A distribution chart drawn from its points with QPainter alone (no widgets), so that
// documents can be made without a window system: the stair area of the points in the
// graphs colour, a value mark over every bin that holds features, a value axis with grid
// lines on the left and a bottom axis without them, both with their titles, on white.
// The screen's chart (ui/ChartSeries) takes its ticks, titles and units from here too, so
// that the screen and the document agree.
#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;

struct TDistributionChart {
    // (x, y) in ascending x, as the results computation adds them; each y holds up to
    // the next point's x.
    std::vector<std::pair<double, double>> Points;
    // Fill of the stair area; none leaves it unfilled.
    std::optional<QColor> AreaColor;
    // Axis titles with their units, e.g. "Radius (µm)" and "Features (%)".
    QString XTitle;
    QString YTitle;
};

// ---- units and titles as a reader sees them ----

// The three distributions, in the order of the results panel's pages.
enum class TDistribution { Radius, Distance, Area };

// A unit for the screen and documents: "um" reads "µm", and a square carries a
// superscript two ("µm²"); other names stay as they are ("nm", "mm²"). Text reports and
// data files keep the ASCII forms ("um", "um^2").
std::string ReadableUnit(const std::string& shortName, int power = 1);
// The bottom axis title: the quantity with its unit, "Radius (µm)", "Area (µm²)".
QString DistributionXTitle(TDistribution which, const std::string& shortName);
// The value axis title: the points' y is the share of the passing features in a bin.
QString DistributionYTitle();

// ---- axes ----

// Tick values covering [lo, hi] in steps of 1, 2 or 5 times a power of ten, about `count`
// steps: the first tick <= lo, the last >= hi.
struct TAxisTicks {
    double First = 0;
    double Step = 1;
    int Count = 1;  // number of steps; ticks are First + i * Step for i = 0..Count
    double Last() const { return First + Count * Step; }
    double At(int i) const { return First + i * Step; }
};
TAxisTicks NiceTicks(double lo, double hi, int count);
// Decimals that write every multiple of step exactly (0 for steps of 1 and more).
int TickDecimals(double step);
// A tick's text: its value with TickDecimals(step) decimals, "." as separator.
QString TickText(double value, double step);

// Where the chart's plot lies in its box and how data map onto it.
struct TChartFrame {
    QRectF Plot;
    TAxisTicks X;
    TAxisTicks Y;
    QPointF Map(double x, double y) const;
};
// The frame of chart in box on device (the labels' fonts decide the margins; the bottom
// axis takes as many ticks as its labels have room for).
TChartFrame DistributionChartFrame(const QPaintDevice* device, const QRectF& box, const TDistributionChart& chart);

// One value mark: the text over a bin with features, where it is drawn (always upright
// text, read left to right), and the point it belongs to.
struct TChartMark {
    QString Text;
    QRectF Box;
    QPointF Point;
};
// The marks of chart in frame: only bins holding features get one; a mark that would run
// into its left neighbour's is lifted above it.
std::vector<TChartMark> DistributionChartMarks(const QPaintDevice* device, const QRectF& box,
                                               const TDistributionChart& chart, const TChartFrame& frame);

// Paints the chart into box (logical units of the painter's device).
void PaintDistributionChart(QPainter& painter, const QRectF& box, const TDistributionChart& chart);
// The chart as an SVG picture of size logical pixels (96 per inch).
QByteArray DistributionChartSvg(const TDistributionChart& chart, QSize size);

// An SVG picture of the given size (96 dpi, view box in pixels) of what paint draws into
// the rectangle it is handed.
QByteArray SvgPicture(QSize size, const std::function<void(QPainter&, const QRectF&)>& paint);
