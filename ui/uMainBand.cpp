// The main window's filter range bar: the band of gray levels set by clicks and drags.
#include <QCheckBox>
#include <QLabel>
#include <algorithm>

#include "export/ColorValues.h"
#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "ui/PaintBox.h"
#include "ui/ResultsText.h"
#include "ui/uMain.h"

namespace {
QString Dec(std::int64_t v) { return QString::number(v); }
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
    const double step = BarStep(p.GrayMin, p.GrayMax, w);
    int lo = 0, hi = 255;
    if (step > 0) {
        lo = BarColumn(p.FilterMin, p.GrayMin, step);
        hi = BarColumn(p.FilterMax, p.GrayMin, step);
    }
    for (int x = 0; x < w; ++x) {
        const int g = std::clamp(BarLevel(x, p.GrayMin, step), 0, 255);
        std::int32_t color = ColorValue::Rgb(g, g, g);
        if (lo < x && x < hi) color = ColorValue::Rgb(g, std::min((g + 255) / 2, 255), g);
        s.SetPen(color, TPenStyle::Solid, false);
        s.Line({x, 0}, {x, h});
    }
    s.SetPen(ColorValue::Rgb(0, 255, 0), TPenStyle::Solid, false);
    s.Line({lo, 0}, {lo, h});
    s.Line({hi, 0}, {hi, h});
    s.SetPen(0, TPenStyle::Solid, false);
    txtBmin->setText(Dec(p.FilterMin));
    txtBmax->setText(Dec(p.FilterMax));
}

void TfrmMain::PaintBox1MouseDown(Qt::MouseButton button, int x) {
    if (Busy) return;
    Busy = true;
    TPic& p = *Kernel->Picture;
    const double step = BarStep(p.GrayMin, p.GrayMax, PaintBox1->width());
    BandDrag = 0;
    if (button == Qt::LeftButton) {
        p.SetFilterMin(BarLevel(x, p.GrayMin, step));
        txtBmin->setText(Dec(p.FilterMin));
        BandDrag = 1;
    }
    if (button == Qt::RightButton && BandDrag == 0) {
        p.SetFilterMax(BarLevel(x, p.GrayMin, step));
        txtBmax->setText(Dec(p.FilterMax));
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
    if (BandDrag == 1) {
        p.SetFilterMin(BarLevel(x, p.GrayMin, step));
        txtBmin->setText(Dec(p.FilterMin));
    } else if (BandDrag == 2) {
        p.SetFilterMax(BarLevel(x, p.GrayMin, step));
        txtBmax->setText(Dec(p.FilterMax));
    }
    if (BandDrag != 0) {
        PaintBox1->Invalidate();
        RepaintView();
    }
    Busy = false;
}

void TfrmMain::PaintBox1MouseUp() { BandDrag = 0; }
