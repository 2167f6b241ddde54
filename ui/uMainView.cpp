// The main window's image view: painting, the pointer on the picture, the zoom and the
// zone read-outs.
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "platform/NumberFormat.h"
#include "ui/FeatureTable.h"
#include "ui/ImageView.h"
#include "ui/PaintBox.h"
#include "ui/uMain.h"

namespace {

TShiftState ShiftOf(QMouseEvent* e) {
    const Qt::KeyboardModifiers m = e->modifiers();
    TShiftState s;
    s.Shift = m & Qt::ShiftModifier;
    s.Ctrl = m & Qt::ControlModifier;
    s.Alt = m & Qt::AltModifier;
    s.Left = e->buttons() & Qt::LeftButton;
    s.Right = e->buttons() & Qt::RightButton;
    return s;
}

QString Dec(std::int64_t v) { return QString::number(v); }

}  // namespace

void TfrmMain::ShowZone() {
    if (!Kernel->ZoneChanged) return;
    const TPic& p = *Kernel->Picture;
    txtX->setText(Dec(p.Left));
    txtY->setText(Dec(p.Top));
    txtW->setText(Dec(std::int64_t(p.Right) - p.Left));
    txtH->setText(Dec(std::int64_t(p.Bottom) - p.Top));
    Kernel->ZoneChanged = false;
}

// ---- image view ----

void TfrmMain::FitView() {
    const TPoint size = Kernel->ViewSize();
    const int w = std::max(size.x, ScrollBox->ClientWidth() - ScrollBox->ViewLeft());
    const int h = std::max(size.y, ScrollBox->ClientHeight() - ScrollBox->ViewTop());
    ScrollBox->SetViewSize(w, h);
}

void TfrmMain::RepaintView() { ScrollBox->Invalidate(); }

void TfrmMain::PaintBoxPaint() {
    ShowResults();
    ShowStale();
    FitView();
    ScrollBox->PrepareBuffer();
    PaintPicture();
    ShowMemory();
    ShowZone();
    UpdateActions();
}

void TfrmMain::PaintPicture() {
    // The picture is made current only where the view shows it: the buffer's part of the
    // paint box, less the margin, in display pixels.
    TPic& p = *Kernel->Picture;
    const QPoint origin = ScrollBox->Surface().GetOrigin();
    const QImage& buffer = ScrollBox->Surface().Image();
    p.ViewWindow = TViewRect{origin.x() - p.Margin, origin.y() - p.Margin, origin.x() + buffer.width() - 1 - p.Margin,
                             origin.y() + buffer.height() - 1 - p.Margin};
    Kernel->PaintView();
}

void TfrmMain::LensBoxPaint() { Kernel->PaintLens(); }

void TfrmMain::PaintBoxMouseDown(QMouseEvent* e, QPoint at) {
    TMouseButton b;
    switch (e->button()) {
    case Qt::LeftButton: b = TMouseButton::Left; break;
    case Qt::RightButton: b = TMouseButton::Right; break;
    default: b = TMouseButton::Middle; break;
    }
    Kernel->MouseDown(b, ShiftOf(e), at.x(), at.y());
    // A plain left click that is no handle and no tool may pick a feature on release.
    const Qt::KeyboardModifiers keys = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    PickPending = b == TMouseButton::Left && keys == Qt::NoModifier && Kernel->PointerMode == 0 &&
                  Kernel->HitEdge == 0 && Kernel->Picture->HasImage();
    PickStart = at;
}

void TfrmMain::PaintBoxMouseMove(QMouseEvent* e, QPoint at) {
    // More than a jitter away from the press: a drag, not a click.
    if (PickPending && (at - PickStart).manhattanLength() > 3) PickPending = false;
    Kernel->MouseMove(ShiftOf(e), at.x(), at.y(), ToolsShown);
    ShowZone();
}

void TfrmMain::PaintBoxMouseUp(QMouseEvent*, QPoint at) {
    const bool zoneDrag = Kernel->PointerMode == 1;
    const bool markDrag = Kernel->PointerMode == 2 || Kernel->PointerMode == 3;
    Kernel->MouseUp(at.x(), at.y());
    ShowZone();
    if (zoneDrag) PaintBox1->Invalidate();  // the histogram is the zone's
    if (markDrag) ShowScale();              // a placed mark ends a typed scale
    ShowHint();
    if (PickPending && !zoneDrag && !markDrag) {
        PickPending = false;
        // The picture point under the release, in picture pixels (fractions kept): pixel
        // (x, y) covers x .. x + 1, as the features' centres count them.
        const TPic& p = *Kernel->Picture;
        if (p.ZoomFactor > 0.0) {
            const double x = (at.x() - p.Margin) / p.ZoomFactor;
            const double y = (at.y() - p.Margin) / p.ZoomFactor;
            SelectFeature(Kernel->DotAt(x, y), false);
        }
    }
    PickPending = false;
}

void TfrmMain::SelectFeature(int dot, bool fromTable) {
    if (dot < 0 || static_cast<std::size_t>(dot) >= Kernel->Dots.size()) dot = -1;
    const bool changed = dot != Kernel->SelectedDot;
    Kernel->SelectedDot = dot;
    if (fromTable) {
        ScrollToFeature(dot);
    } else if (FeatureTable) {
        FeatureTable->SelectFeature(dot);
    }
    if (changed) RepaintView();
}

void TfrmMain::ScrollToFeature(int dot) {
    if (dot < 0 || static_cast<std::size_t>(dot) >= Kernel->Dots.size() || !Kernel->Picture->HasImage()) return;
    const TPic& p = *Kernel->Picture;
    const TDot& f = Kernel->Dots[static_cast<std::size_t>(dot)];
    const int cx = p.ToView(RoundToInt32(f.X)), cy = p.ToView(RoundToInt32(f.Y));
    const int d = p.ToView(RoundToInt32(f.Radius), true) + 4;
    FitView();  // the scroll range covers the whole picture
    const int left = -ScrollBox->ViewLeft(), top = -ScrollBox->ViewTop();
    const int w = ScrollBox->ClientWidth(), h = ScrollBox->ClientHeight();
    const bool inSight = cx - d >= left && cx + d < left + w && cy - d >= top && cy + d < top + h;
    if (!inSight) ScrollBox->ScrollTo(cx - w / 2, cy - h / 2);
}

void TfrmMain::cmbZoomChange(int index) {
    if (index == static_cast<int>(TPic::ZoomFactors.size())) {  // "Fit"
        ApplyZoom(FitZoomIndex());
        return;
    }
    if (index < 0 || index > 5) return;
    Kernel->Picture->SetZoom(static_cast<std::uint8_t>(index));
    ScrollBox->ScrollToTopLeft();
    RepaintView();
}

void TfrmMain::ApplyZoom(int index) {
    index = std::clamp(index, 0, static_cast<int>(TPic::ZoomFactors.size()) - 1);
    if (index != Kernel->Picture->Zoom) Kernel->Picture->SetZoom(static_cast<std::uint8_t>(index));
    cmbZoom->setCurrentIndex(index);
    ScrollBox->ScrollToTopLeft();
    RepaintView();
}

int TfrmMain::FitZoomIndex() const {
    const TPic& p = *Kernel->Picture;
    if (!p.HasImage()) return p.Zoom;
    const int room = p.Margin + 3;
    for (int i = static_cast<int>(TPic::ZoomFactors.size()) - 1; i > 0; --i) {
        const double f = TPic::ZoomFactors[static_cast<std::size_t>(i)];
        if (std::nearbyint(p.ImageWidth() * f) + room <= ScrollBox->ClientWidth() &&
            std::nearbyint(p.ImageHeight() * f) + room <= ScrollBox->ClientHeight())
            return i;
    }
    return 0;
}

void TfrmMain::ZoomAround(int steps, QPoint pointer) {
    TPic& p = *Kernel->Picture;
    if (!p.HasImage() || steps == 0) return;
    const int index = std::clamp(p.Zoom + steps, 0, static_cast<int>(TPic::ZoomFactors.size()) - 1);
    if (index == p.Zoom) return;
    // The picture point under the pointer, in image pixels (fractions kept).
    const double vx = pointer.x() - ScrollBox->ViewLeft(), vy = pointer.y() - ScrollBox->ViewTop();
    const double ix = (vx - p.Margin) / p.ZoomFactor, iy = (vy - p.Margin) / p.ZoomFactor;
    p.SetZoom(static_cast<std::uint8_t>(index));
    cmbZoom->setCurrentIndex(index);
    FitView();
    const int x = static_cast<int>(std::lround(p.Margin + ix * p.ZoomFactor - pointer.x()));
    const int y = static_cast<int>(std::lround(p.Margin + iy * p.ZoomFactor - pointer.y()));
    ScrollBox->ScrollTo(x, y);
    // Scroll bars that appear with the larger picture resize the view, which scrolls it
    // back to the top-left: scroll again once that has happened.
    QTimer::singleShot(0, this, [this, x, y] { ScrollBox->ScrollTo(x, y); });
    RepaintView();
}
