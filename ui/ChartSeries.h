#pragma once
// A distribution series of the results panel: the points the results computation adds,
// shown as a filled stair chart (an area over a stepped line) with a value mark over every
// bin that holds features, and axes with titles and ticks at round values.
#include <QMetaObject>
#include <QString>
#include <utility>
#include <vector>

#include "kernel/xSeries.h"

class QChart;
class QChartView;
class QAreaSeries;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QWidget;

class TChartSeries : public ISeries {
public:
    // Creates the chart with its series inside a chart view.
    explicit TChartSeries(QWidget* parent);
    ~TChartSeries() override;
    TChartSeries(const TChartSeries&) = delete;
    TChartSeries& operator=(const TChartSeries&) = delete;

    void Clear() override;
    void SetAreaColor(std::int32_t color) override;
    void AddPoint(double x, double y) override;

    // Shows the points collected since the last Clear on the chart.
    void Flush();
    // The axes' titles, with their units ("Radius (µm)", "Features (%)").
    void SetAxisTitles(const QString& x, const QString& y);

    QChartView* View() const { return FView; }
    QChart* Chart() const { return FChart; }
    QValueAxis* AxisX() const { return FAxisX; }
    QValueAxis* AxisY() const { return FAxisY; }
    // The value marks shown: one point over the middle of each bin that holds features.
    QScatterSeries* Marks() const { return FMarks; }
    const std::vector<std::pair<double, double>>& Points() const { return FPoints; }
    std::int32_t AreaColor() const { return FAreaColor; }
    // The stair outline actually shown (two corners per step).
    int ShownOutlineCount() const;

private:
    // Ranges and ticks of both axes for the points and the chart's present width.
    void UpdateAxes();

    QChartView* FView;
    QChart* FChart;
    QLineSeries* FUpper;
    QAreaSeries* FArea;
    QScatterSeries* FMarks;
    QValueAxis* FAxisX;
    QValueAxis* FAxisY;
    std::vector<std::pair<double, double>> FPoints;
    std::int32_t FAreaColor = 0;
    bool FShownDirty = true;
    QMetaObject::Connection FResizeHook;
    double FAxesWidth = -1;  // the chart width the bottom axis's ticks were chosen for
};
