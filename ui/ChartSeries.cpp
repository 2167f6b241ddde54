#include "ui/ChartSeries.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>

#include "export/ColorValues.h"
#include "export/DistributionChart.h"

namespace {

// A printf format that writes every tick of a step exactly (Qt formats axis labels in the C
// locale, so the separator is always ".").
QString LabelFormat(double step) { return QStringLiteral("%.%1f").arg(TickDecimals(step)); }

}  // namespace

TChartSeries::TChartSeries(QWidget* parent)
    : FChart(new QChart()), FUpper(new QLineSeries()), FMarks(new QScatterSeries()),
      FAxisX(new QValueAxis()), FAxisY(new QValueAxis()) {
    FChart->setBackgroundBrush(Qt::white);
    FChart->setPlotAreaBackgroundBrush(Qt::white);
    FChart->setPlotAreaBackgroundVisible(true);
    FChart->setTitle(QString());
    FChart->legend()->hide();
    FChart->setDropShadowEnabled(false);
    FChart->setBackgroundRoundness(0);
    FChart->setMargins(QMargins(2, 2, 2, 2));
    FChart->setAnimationOptions(QChart::NoAnimation);

    FArea = new QAreaSeries(FUpper);
    FUpper->setParent(FArea);  // an area series does not own its line
    FArea->setPen(QPen(Qt::black, 1));
    FMarks->setMarkerSize(1);
    FMarks->setColor(Qt::transparent);
    FMarks->setBorderColor(Qt::transparent);
    FMarks->setPointLabelsVisible(true);
    FMarks->setPointLabelsFormat(QStringLiteral("@yPoint"));
    FMarks->setPointLabelsClipping(false);

    FChart->addSeries(FArea);
    FChart->addSeries(FMarks);
    FAxisX->setGridLineVisible(false);
    for (QValueAxis* axis : {FAxisX, FAxisY}) {
        axis->setTickType(QValueAxis::TicksDynamic);
        QFont title = axis->titleFont();
        title.setBold(false);
        axis->setTitleFont(title);
    }
    FChart->addAxis(FAxisX, Qt::AlignBottom);
    FChart->addAxis(FAxisY, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(FArea), static_cast<QAbstractSeries*>(FMarks)}) {
        s->attachAxis(FAxisX);
        s->attachAxis(FAxisY);
    }
    SetAxisTitles(QString(), DistributionYTitle());
    UpdateAxes();

    FView = new QChartView(FChart, parent);
    FView->setRenderHint(QPainter::Antialiasing, false);
    FView->setFrameShape(QFrame::NoFrame);
    // The bottom axis takes as many ticks as its labels have room for at the chart's width,
    // also while a picture of the chart is drawn at another size.
    FResizeHook = QObject::connect(FChart, &QGraphicsWidget::geometryChanged, FChart, [this] {
        if (FChart->size().width() != FAxesWidth) UpdateAxes();
    });
    SetAreaColor(ColorValue::Rgb(192, 220, 192));
}

TChartSeries::~TChartSeries() { QObject::disconnect(FResizeHook); }

void TChartSeries::Clear() {
    FPoints.clear();
    FShownDirty = true;
}

void TChartSeries::SetAreaColor(std::int32_t color) {
    FAreaColor = color;
    const std::optional<QColor> c = ColorValue::Resolve(color);
    FArea->setBrush(c ? QBrush(*c) : QBrush(Qt::NoBrush));
}

void TChartSeries::AddPoint(double x, double y) {
    FPoints.emplace_back(x, y);
    FShownDirty = true;
}

void TChartSeries::SetAxisTitles(const QString& x, const QString& y) {
    if (FAxisX->titleText() != x) FAxisX->setTitleText(x);
    if (FAxisY->titleText() != y) FAxisY->setTitleText(y);
}

void TChartSeries::Flush() {
    if (!FShownDirty) return;
    FShownDirty = false;
    // Stairs: each point's value holds until the next point's x. A bin with features gets
    // its value over its middle; an empty one gets none.
    QList<QPointF> outline;
    QList<QPointF> marks;
    outline.reserve(static_cast<qsizetype>(FPoints.size()) * 2);
    for (std::size_t i = 0; i < FPoints.size(); ++i) {
        const QPointF p(FPoints[i].first, FPoints[i].second);
        outline.append(p);
        const bool next = i + 1 < FPoints.size();
        if (next) outline.append(QPointF(FPoints[i + 1].first, p.y()));
        if (p.y() > 0) marks.append(QPointF(next ? (p.x() + FPoints[i + 1].first) / 2 : p.x(), p.y()));
    }
    FUpper->replace(outline);
    FMarks->replace(marks);
    UpdateAxes();
}

void TChartSeries::UpdateAxes() {
    FAxesWidth = FChart->size().width();
    double xmin = 0, xmax = 1, ymax = 0;
    if (!FPoints.empty()) {
        xmin = xmax = FPoints.front().first;
        for (const auto& [x, y] : FPoints) {
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymax = std::max(ymax, y);
        }
    }
    // The same tick rule as the document's charts; the room left for the axes' labels and
    // titles is an estimate, as the chart lays them out itself.
    const QFontMetricsF fm(FAxisX->labelsFont());
    const double plotWidth = std::max(40.0, FChart->size().width() - 70);
    const double plotHeight = std::max(20.0, FChart->size().height() - 3 * fm.height() - 24);
    // Room above the highest bin for its mark.
    const TAxisTicks y = NiceTicks(0, ymax > 0 ? ymax * 1.1 : 10,
                                   std::clamp(static_cast<int>(plotHeight / (fm.height() * 2.5)), 2, 6));
    TAxisTicks x;
    for (int count = 10; count >= 1; --count) {
        x = NiceTicks(xmin, xmax, count);
        double widest = 0;
        for (int i = 0; i <= x.Count; ++i) widest = std::max(widest, fm.horizontalAdvance(TickText(x.At(i), x.Step)));
        if (plotWidth / x.Count >= widest + 12) break;
    }
    const std::pair<QValueAxis*, TAxisTicks> axes[] = {{FAxisX, x}, {FAxisY, y}};
    for (const auto& [axis, ticks] : axes) {
        // Only what changed: every change lays the chart out again, and this runs with
        // every repaint of the image view.
        const QString format = LabelFormat(ticks.Step);
        if (axis->labelFormat() != format) axis->setLabelFormat(format);
        if (axis->tickAnchor() != ticks.First) axis->setTickAnchor(ticks.First);
        if (axis->tickInterval() != ticks.Step) axis->setTickInterval(ticks.Step);
        if (axis->min() != ticks.First || axis->max() != ticks.Last()) axis->setRange(ticks.First, ticks.Last());
    }
}

int TChartSeries::ShownOutlineCount() const { return static_cast<int>(FUpper->count()); }
