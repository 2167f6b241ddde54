// The main window's results: the list and charts recomputed from the kernel's features,
// and the Features and Scale bands that drive them.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTableWidget>

#include "export/DistributionChart.h"
#include "kernel/xKernel.h"
#include "settings/xScale.h"
#include "ui/ChartSeries.h"
#include "ui/FeatureTable.h"
#include "ui/ResultsList.h"
#include "ui/ResultsText.h"
#include "ui/uMain.h"

namespace {
QString Dec(std::int64_t v) { return QString::number(v); }
}  // namespace

void TfrmMain::ShowResults() {
    // The results start value-initialised; the kernel fills them and feeds the three chart series
    // in one pass, so the list and the charts below always describe the same computation.
    TAnalysisResults r{};
    Kernel->ComputeResults(r, *Series1, *Series2, *Series3);
    const std::string unit = Kernel->Scale->DimsName(true);
    // The charts follow the tab order that ActiveChart maps, index 0 to 2: radius, distance, area.
    // Each gets its x-axis title in the current unit before Flush redraws it.
    const std::pair<TChartSeries*, TDistribution> charts[3] = {{Series1.get(), TDistribution::Radius},
                                                               {Series2.get(), TDistribution::Distance},
                                                               {Series3.get(), TDistribution::Area}};
    for (const auto& [series, which] : charts) {
        series->SetAxisTitles(DistributionXTitle(which, unit), DistributionYTitle());
        series->Flush();
    }
    ShowResultRows(vleStats, ResultsRows(r, unit));
    // The feature table may not exist; it is refreshed only when it does.
    if (FeatureTable) FeatureTable->Refresh();
}

// ---- Features and Scale bands ----

void TfrmMain::chkShowDotsClick() {
    Kernel->ShowDots = chkShowDots->isChecked();
    RepaintView();
}

void TfrmMain::chkFillRClick() {
    Kernel->FillRad = chkFillR->isChecked();
    RepaintView();
}

void TfrmMain::chkDFilterClick() {
    Kernel->FFilter = chkDFilter->isChecked();
    RepaintView();
    // The threshold slider is usable only while its filter is on.
    trkDBarrier->setEnabled(chkDFilter->isChecked());
}

void TfrmMain::chkRFilterClick() {
    Kernel->RFilter = chkRFilter->isChecked();
    RepaintView();
    trkRBarrier->setEnabled(chkRFilter->isChecked());
}

void TfrmMain::trkDBarrierChange() {
    // Busy stops re-entry while the view repaints, and an unchanged value does nothing, e.g.
    // setting the slider to the kernel's current 40 again.
    if (Busy || trkDBarrier->value() == Kernel->FBarrier) return;
    Busy = true;
    Kernel->FBarrier = trkDBarrier->value();
    // The slider runs 0 to 100, so the read-out shows a percentage such as "40 %".
    txtDBarrier->setText(Dec(Kernel->FBarrier) + QStringLiteral(" %"));
    RepaintView();
    Busy = false;
}

void TfrmMain::trkRBarrierChange() {
    if (Busy || trkRBarrier->value() == Kernel->RBarrier) return;
    Busy = true;
    Kernel->RBarrier = trkRBarrier->value();
    txtRBarrier->setText(Dec(Kernel->RBarrier) + QStringLiteral(" %"));
    RepaintView();
    Busy = false;
}

void TfrmMain::cmbValueChange(int index) {
    // A negative index means no entry is chosen, and the scale is left as it is.
    if (index < 0) return;
    Kernel->Scale->SetValue(index);
    RepaintView();
    // The number of units changes the scale, so both the picture and the results are redone.
    ShowResults();
}

void TfrmMain::cmbDimsChange(int index) {
    if (index < 0) return;
    // The four unit entries give indexes 0 to 3, which fit the byte; only the results follow,
    // since the picture does not change.
    Kernel->Scale->Dims = static_cast<std::uint8_t>(index);
    ShowResults();
}

// Only the kernel's flag is stored; nothing is repainted or recomputed here.
void TfrmMain::chkVScaleClick() { Kernel->Scale->Vertical = chkVScale->isChecked(); }
