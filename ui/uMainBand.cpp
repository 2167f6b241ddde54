// The main window's filter range bar: the band of gray levels set by clicks and drags over
// the zone's histogram, typed, or chosen by an automatic threshold.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <vector>

#include "export/ColorValues.h"
#include "kernel/xKernel.h"
#include "console/xConsole.h"
#include "picture/xHistogram.h"
#include "picture/xPicture.h"
#include "ui/PaintBox.h"
#include "ui/ResultsText.h"
#include "ui/uMain.h"

namespace {

// Histogram columns stay below the bar's top strip, which shows the plain levels.
constexpr int HistogramTop = 8;
const std::int32_t HistogramColor = ColorValue::Rgb(40, 40, 120);

}  // namespace

// ---- filter range bar ----

void TfrmMain::chkFilterClick() {
    Kernel->Picture->SetFilter(chkFilter->isChecked());
    RepaintView();
}

void TfrmMain::PaintBox1Paint() {
    const TPic& p = *Kernel->Picture;
    IDrawSurface& s = PaintBox1->Surface();
    const TPoint size = s.ClientSize();
    const int w = size.x, h = size.y;
    // Both drawing and the mouse handlers map columns to levels through BarStep; with a step of 0
    // or less the limit lines stay at columns 0 and 255.
    const double step = BarStep(p.GrayMin, p.GrayMax, w);
    int lo = 0, hi = 255;
    if (step > 0) {
        lo = BarColumn(p.FilterMin, p.GrayMin, step);
        hi = BarColumn(p.FilterMax, p.GrayMin, step);
    }
    for (int x = 0; x < w; ++x) {
        const int g = std::clamp(BarLevel(x, p.GrayMin, step), 0, 255);
        std::int32_t color = ColorValue::Rgb(g, g, g);
        // Columns strictly between the limits are tinted green: g = 100 gives green (100 + 255) /
        // 2 = 177. The limit columns keep their gray and get the green lines drawn last.
        if (lo < x && x < hi) color = ColorValue::Rgb(g, std::min((g + 255) / 2, 255), g);
        s.SetPen(color, TPenStyle::Solid, false);
        s.Line({x, 0}, {x, h});
    }
    // The histogram needs room below the top strip, so the bar must be taller than HistogramTop +
    // 1 pixels.
    if (p.HasImage() && w > 0 && h > HistogramTop + 1) {
        // Each column shows the pixels of the levels that fall on it.
        const THistogram& hist = BandHistogram();
        std::vector<double> columns(static_cast<std::size_t>(w), 0.0);
        for (std::int32_t level = p.GrayMin; level <= p.GrayMax; ++level) {
            // When there are more levels than columns several levels add into one column; with no
            // step all of them fall on column 0.
            const int x = step > 0 ? BarColumn(level, p.GrayMin, step) : 0;
            if (x >= 0 && x < w) columns[static_cast<std::size_t>(x)] += static_cast<double>(hist[level]);
        }
        const bool log = chkLog->isChecked();
        // log1p keeps empty columns at zero and flattens tall peaks; top is the largest scaled
        // column, so that column fills the room.
        auto scaled = [log](double v) { return log ? std::log1p(v) : v; };
        const double top = scaled(*std::max_element(columns.begin(), columns.end()));
        if (top > 0) {
            s.SetPen(HistogramColor, TPenStyle::Solid, false);
            const int room = h - HistogramTop;
            for (int x = 0; x < w; ++x) {
                const double v = scaled(columns[static_cast<std::size_t>(x)]);
                if (v <= 0) continue;
                // Any nonzero column shows at least one pixel: with room 40 and v / top = 0.01,
                // lround gives 0, raised to 1.
                const int bar = std::max(1, static_cast<int>(std::lround(v / top * room)));
                s.Line({x, h}, {x, h - bar});
            }
        }
    }
    s.SetPen(ColorValue::Rgb(0, 255, 0), TPenStyle::Solid, false);
    s.Line({lo, 0}, {lo, h});
    s.Line({hi, 0}, {hi, h});
    s.SetPen(0, TPenStyle::Solid, false);
    // The spin boxes are synchronised with the limits on every paint.
    ShowBand();
}

void TfrmMain::ShowBand() {
    const TPic& p = *Kernel->Picture;
    // The blockers keep setValue from calling txtBminChange and txtBmaxChange back.
    const QSignalBlocker b1(txtBmin), b2(txtBmax);
    txtBmin->setValue(p.FilterMin);
    txtBmax->setValue(p.FilterMax);
}

const THistogram& TfrmMain::BandHistogram() {
    const TPic& p = *Kernel->Picture;
    const std::array<std::int32_t, 4> zone{p.Left, p.Top, p.Right, p.Bottom};
    // A changed image serial recounts the whole zone; a moved zone on the same image adjusts the
    // stored counts; otherwise the stored histogram is returned as it is.
    if (FHistogramSerial != Kernel->ImageSerial) {
        FHistogram = ZoneHistogram(p);
    } else if (FHistogramZone != zone) {
        MoveZoneHistogram(FHistogram, p, FHistogramZone);  // only what the zone gained or lost
    }
    FHistogramSerial = Kernel->ImageSerial;
    FHistogramZone = zone;
    return FHistogram;
}

void TfrmMain::txtBminChange() {
    // Busy keeps these handlers and the bar's mouse handlers from running inside one another.
    if (Busy) return;
    Busy = true;
    Kernel->Picture->SetFilterMin(txtBmin->value());
    // The spin box then shows the value the picture accepted, which may be clamped rather than the
    // one typed.
    ShowBand();  // the picture's clamping decides
    PaintBox1->Invalidate();
    RepaintView();
    Busy = false;
}

void TfrmMain::txtBmaxChange() {
    if (Busy) return;
    Busy = true;
    Kernel->Picture->SetFilterMax(txtBmax->value());
    ShowBand();
    PaintBox1->Invalidate();
    RepaintView();
    Busy = false;
}

void TfrmMain::cmbAutoChange(int index) {
    // Resetting to entry 0 lets the same entry be chosen again; any call it causes with index 0 is
    // turned away by the index < 1 test.
    cmbAuto->setCurrentIndex(0);  // the entries are commands, not a state
    if (index < 1 || index > static_cast<int>(ThresholdMethods().size()) || !Kernel->Picture->HasImage()) return;
    // Entries 1 to n map to ThresholdMethods()[index - 1].
    const TThresholdMethod method = ThresholdMethods()[static_cast<std::size_t>(index - 1)].Method;
    const TAutoBandResult r = ApplyAutoBand(*Kernel->Picture, method, chkDark->isChecked());
    // On failure the error goes to the console and the status hint, and nothing is redrawn.
    if (!r.Threshold) {
        if (Console) Console->Warning(r.Error);
        StatusHint->setText(QString::fromStdString(r.Error));
        return;
    }
    if (Console) Console->Information(r.Summary);
    ShowBand();
    PaintBox1->Invalidate();
    RepaintView();
}

// The log scale only changes how the bar is drawn.
void TfrmMain::chkLogClick() { PaintBox1->Invalidate(); }

void TfrmMain::PaintBox1MouseDown(Qt::MouseButton button, int x) {
    if (Busy) return;
    Busy = true;
    TPic& p = *Kernel->Picture;
    const double step = BarStep(p.GrayMin, p.GrayMax, PaintBox1->width());
    BandDrag = 0;
    // The left button moves the lower limit and the right button the upper one; BandDrag records
    // which (1 or 2), and any other button leaves it 0, so later moves change nothing.
    if (button == Qt::LeftButton) {
        p.SetFilterMin(BarLevel(x, p.GrayMin, step));
        ShowBand();
        BandDrag = 1;
    }
    if (button == Qt::RightButton && BandDrag == 0) {
        p.SetFilterMax(BarLevel(x, p.GrayMin, step));
        ShowBand();
        BandDrag = 2;
    }
    if (BandDrag != 0) {
        PaintBox1->Invalidate();
        RepaintView();
        // The press grabs the pointer for the bar until the release.
    }
    Busy = false;
}

void TfrmMain::PaintBox1MouseMove(int x) {
    if (Busy) return;
    Busy = true;
    TPic& p = *Kernel->Picture;
    const double step = BarStep(p.GrayMin, p.GrayMax, PaintBox1->width());
    // A move keeps changing whichever limit the press chose.
    if (BandDrag == 1) {
        p.SetFilterMin(BarLevel(x, p.GrayMin, step));
        ShowBand();
    } else if (BandDrag == 2) {
        p.SetFilterMax(BarLevel(x, p.GrayMin, step));
        ShowBand();
    }
    if (BandDrag != 0) {
        PaintBox1->Invalidate();
        RepaintView();
    }
    Busy = false;
}

// The release ends the drag, so moves without a press are ignored.
void TfrmMain::PaintBox1MouseUp() { BandDrag = 0; }
