// The main window's image view: painting, the pointer on the picture, the zoom and the
// zone read-outs.
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>

#include "kernel/xKernel.h"
#include "picture/xPicture.h"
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
    FitView();
    ScrollBox->PrepareBuffer();
    Kernel->PaintView();
    ShowMemory();
    ShowZone();
    UpdateActions();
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
}

void TfrmMain::PaintBoxMouseMove(QMouseEvent* e, QPoint at) {
    Kernel->MouseMove(ShiftOf(e), at.x(), at.y(), ToolsShown);
    ShowZone();
}

void TfrmMain::PaintBoxMouseUp(QMouseEvent*, QPoint at) {
    Kernel->MouseUp(at.x(), at.y());
    ShowZone();
}

void TfrmMain::cmbZoomChange(int index) {
    if (index < 0 || index > 5) return;
    Kernel->Picture->SetZoom(static_cast<std::uint8_t>(index));
    ScrollBox->ScrollToTopLeft();
    RepaintView();
}
