/*
 * Turns analysis results into the six texts of the results list and maps gray levels to and from
 * columns of the filter range bar.
 */
#include "ui/ResultsText.h"

#include "export/DistributionChart.h"
#include "kernel/xResultText.h"
#include "platform/NumberFormat.h"

TResultRows ResultsRows(const TAnalysisResults& r, const std::string& unitName) {
    // On the screen the unit reads as a reader writes it ("µm", "µm²").
    const std::string unit = ReadableUnit(unitName), area = ReadableUnit(unitName, 2);
    std::string distance = " " + ThreeDecimalText(r.MeanDistance);
    // The ratio is added only when MeanRadius is positive, so it is never taken over a zero
    // radius.
    if (r.MeanRadius > 0) distance += "  ( " + RatioText(r.MeanDistance, r.MeanRadius) + " )";
    distance += " " + unit;
    return {{
        {" Number", " " + std::to_string(r.Number)},
        {" Radius", " " + ThreeDecimalText(r.MeanRadius) + " " + unit},
        {" Distance", distance},
        {" Filling", " " + PercentText(r.Filling) + " %"},
        {" Zone Area", " " + ThreeDecimalText(r.ZoneArea) + " " + area},
        {" Filled Area", " " + FilledAreaText(r.ZoneArea, r.Filling) + " " + area},
    }};
}

double BarStep(std::int32_t grayMin, std::int32_t grayMax, std::int32_t width) {
    // A bar narrower than two columns has no span to divide, so the step is 0.
    if (width < 2) return 0.0;
    return static_cast<double>(grayMax - grayMin) / static_cast<double>(width - 1);
}

std::int32_t BarLevel(std::int32_t x, std::int32_t grayMin, double step) {
    // Example: grayMin 10, grayMax 250 and width 241 give step 1.0, so column 120 stands for level
    // 130, and BarColumn(130, 10, 1.0) gives back 120.
    return grayMin + RoundToInt32(x * step);
}

std::int32_t BarColumn(std::int32_t level, std::int32_t grayMin, double step) {
    return RoundToInt32((level - grayMin) / step);
}
