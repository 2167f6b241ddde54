/*
 * Shows a drawing surface of any size in a scroll area by keeping a back buffer only as large as
 * the viewport and copying it to the screen in each paint event. The buffer is redrawn only when
 * something asks for it. Invalidate asks for a full repaint through OnPaint. Scrolling and
 * resizing ask for an expose, which clears the buffer through PrepareBuffer and calls OnExpose. A
 * buffer whose size no longer matches the viewport is redrawn too. Mouse positions are shifted by
 * the scroll offsets into view coordinates before they reach the handlers, and Ctrl+wheel turns
 * wheel angle into whole zoom steps.
 */
#include "ui/ImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

TImageView::TImageView(QWidget* parent) : QAbstractScrollArea(parent), FSurface(viewport()) {
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    FSurface.SetBackground(palette().color(QPalette::Window));
    FSurface.SetFont(font());
    // Any invalidation the surface raises becomes a full repaint at the next paint event.
    FSurface.OnInvalidate = [this] { Invalidate(); };
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
}

void TImageView::Invalidate() {
    // update only schedules a paint event; Render reads and clears this flag there.
    NeedFull = true;
    viewport()->update();
}

// A scroll value of 30 puts the paint box's left edge at -30.
int TImageView::ViewLeft() const { return -horizontalScrollBar()->value(); }
int TImageView::ViewTop() const { return -verticalScrollBar()->value(); }
int TImageView::ClientWidth() const { return viewport()->width(); }
int TImageView::ClientHeight() const { return viewport()->height(); }

void TImageView::SetViewSize(int width, int height) {
    const QSize s(width, height);
    if (s == FViewSize) return;
    FViewSize = s;
    UpdateScrollBars();
}

void TImageView::UpdateScrollBars() {
    const QSize client = viewport()->size();
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
    // For example, a view 1000 wide in a viewport 400 wide gives a range of 0 to 600; a view
    // narrower than the viewport gives 0 to 0, so it cannot scroll.
    horizontalScrollBar()->setRange(0, std::max(0, FViewSize.width() - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, FViewSize.height() - client.height()));
}

void TImageView::ScrollToTopLeft() {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

// The scroll bars clamp each value to the range that UpdateScrollBars set.
void TImageView::ScrollTo(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void TImageView::wheelEvent(QWheelEvent* e) {
    if (!(e->modifiers() & Qt::ControlModifier) || !OnZoomWheel) {
        QAbstractScrollArea::wheelEvent(e);
        return;
    }
    // One step per notch (120 eighths of a degree); touchpads send smaller deltas.
    WheelRest += e->angleDelta().y();
    const int steps = WheelRest / 120;
    WheelRest -= steps * 120;
    // The position passed on is in viewport coordinates, not view coordinates.
    if (steps != 0) OnZoomWheel(steps, e->position().toPoint());
    e->accept();
}

void TImageView::PrepareBuffer() {
    FSurface.Resize(viewport()->width(), viewport()->height());
    // The origin is the scroll position, so view coordinates drawn by the handlers land on the
    // matching buffer pixels.
    FSurface.SetOrigin(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    FSurface.SetClientSize(TPoint{FViewSize.width(), FViewSize.height()});
    FSurface.Clear();
}

void TImageView::Render() {
    if (Rendering) return;  // a progress text let messages run inside a repaint
    Rendering = true;
    FSurface.InPaint = true;
    // Both flags are cleared before the handler runs, so an Invalidate issued while drawing asks
    // for one more full repaint instead of being lost.
    const bool full = NeedFull;
    NeedFull = false;
    NeedExpose = false;
    // Without OnPaint, a full request is served like an expose.
    if (full && OnPaint) {
        OnPaint();
    } else {
        PrepareBuffer();
        if (OnExpose) OnExpose();
    }
    FSurface.Flush();
    // Scrolling caused by the paint handler itself (fitting the view) was drawn already.
    NeedExpose = false;
    FSurface.InPaint = false;
    Rendering = false;
}

void TImageView::RenderNow() {
    Render();
    viewport()->update();
}

void TImageView::paintEvent(QPaintEvent*) {
    const QImage& img = FSurface.Image();
    // Image is read again after Render, which may have resized the buffer.
    if (NeedFull || NeedExpose || img.size() != viewport()->size()) Render();
    QPainter p(viewport());
    p.drawImage(0, 0, FSurface.Image());
}

void TImageView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
    NeedExpose = true;
    if (OnResize) OnResize();
}

// The offsets are ignored: the newly visible part is drawn from a cleared buffer rather than
// shifted.
void TImageView::scrollContentsBy(int, int) {
    NeedExpose = true;
    viewport()->update();
}

QPoint TImageView::ToView(QMouseEvent* e) const {
    const QPoint p = e->position().toPoint();
    // A click at (10, 5) with the scroll bars at (200, 0) maps to view point (210, 5).
    return QPoint(p.x() + horizontalScrollBar()->value(), p.y() + verticalScrollBar()->value());
}

void TImageView::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(e, ToView(e));
}

void TImageView::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(e, ToView(e));
}

void TImageView::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp) OnMouseUp(e, ToView(e));
}
