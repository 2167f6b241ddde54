/*
 * Renders the zoomed gray picture into an RGB image and lets the kernel draw its dots and outlines
 * onto it. TImageSurface is a drawing surface backed by a QPainter on that image.
 * PictureWithContours points the kernel's ImageBox at such a surface for the DrawDots call. It
 * puts the screen surface and the selection back when the block ends.
 */
#include "export/PictureOverlay.h"

#include <QPainter>
#include <optional>

#include "export/ColorValues.h"
#include "kernel/IDrawSurface.h"
#include "kernel/xKernel.h"
#include "picture/xBitmap.h"
#include "picture/xPicture.h"

namespace {

// Draws on an image whose top-left is view point (offset, offset): the view's margin is
// cut off, so picture pixel (0, 0) of the zoomed picture is image pixel (0, 0).
class TImageSurface final : public IDrawSurface {
public:
    TImageSurface(QImage& image, int offset) : Painter(&image), Size{image.width(), image.height()} {
        Painter.setRenderHint(QPainter::Antialiasing, false);
        Painter.translate(-offset, -offset);
        Painter.setBrush(Qt::NoBrush);
    }
    TPoint ClientSize() const override { return Size; }
    void SetPen(std::int32_t color, TPenStyle style, bool) override {
        const std::optional<QColor> c = ColorValue::Resolve(color);
        // A "no colour" pen makes Visible false, so lines, rectangles and ellipses draw nothing
        // until the next SetPen. The pen is still set, in black.
        Visible = c.has_value();
        QPen pen(c.value_or(Qt::black));
        pen.setWidth(0);  // cosmetic, one pixel
        pen.setStyle(style == TPenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
        Painter.setPen(pen);
    }
    void Line(TPoint a, TPoint b) override {
        if (Visible) Painter.drawLine(a.x, a.y, b.x, b.y);
    }
    void Rectangle(TPoint a, TPoint b) override {
        // The outline of a one-pixel pen spans width + 1 pixels, so the -1 makes b exclusive: a =
        // (0, 0) and b = (4, 4) outline pixels 0 to 3.
        if (Visible) Painter.drawRect(a.x, a.y, b.x - a.x - 1, b.y - a.y - 1);
    }
    void Ellipse(TPoint a, TPoint b) override {
        if (Visible) Painter.drawEllipse(a.x, a.y, b.x - a.x - 1, b.y - a.y - 1);
    }
    TPoint TextExtent(const std::string& text) const override {
        const QRect r = Painter.fontMetrics().boundingRect(QString::fromStdString(text));
        // The width comes from the text's advance and the height from its bounding box.
        return TPoint{Painter.fontMetrics().horizontalAdvance(QString::fromStdString(text)), r.height()};
    }
    void TextOut(TPoint p, const std::string& text, std::int32_t color) override {
        const std::optional<QColor> c = ColorValue::Resolve(color);
        if (!c) return;
        const QPen keep = Painter.pen();
        Painter.setPen(*c);
        // p is the text's top-left, but drawText takes a baseline, hence the added ascent. The pen
        // is put back afterwards so the current line pen survives.
        Painter.drawText(p.x, p.y + Painter.fontMetrics().ascent(), QString::fromStdString(text));
        Painter.setPen(keep);
    }
    // Image drawing, focus rectangles, cursors and invalidation do nothing on a document image.
    void DrawImage(const std::uint32_t*, std::int32_t, std::int32_t, std::int32_t, TDrawRect, TDrawRect) override {}
    void FocusRect(TPoint, TPoint) override {}
    void SetCursor(TViewCursor) override {}
    void Invalidate() override {}

private:
    QPainter Painter;
    TPoint Size;
    bool Visible = true;
};

}  // namespace

bool DocumentShowsContours(const TKernel& kernel) {
    // Outlines are drawn only when there is one per dot.
    return kernel.ShowDots && kernel.ShowContours && !kernel.Dots.empty() &&
           kernel.Outlines.size() == kernel.Dots.size();
}

QImage PictureWithContours(TKernel& kernel, const TGrayBitmap& zoomed) {
    QImage image(zoomed.Width, zoomed.Height, QImage::Format_RGB32);
    for (std::int32_t y = 0; y < zoomed.Height; ++y) {
        const std::uint8_t* in = zoomed.Row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Each gray byte becomes an opaque pixel with equal red, green and blue.
        for (std::int32_t x = 0; x < zoomed.Width; ++x) out[x] = qRgb(in[x], in[x], in[x]);
    }
    {
        // The surface, and its painter, end with this block, before the image is returned.
        TImageSurface surface(image, kernel.Picture->Margin);
        // The kernel's drawing, pointed at the document's picture for this one call.
        struct TRestore {
            TKernel& K;
            IDrawSurface* Screen;
            std::int32_t Selected;
            ~TRestore() {
                K.ImageBox = Screen;
                K.SelectedDot = Selected;
            }
        } restore{kernel, kernel.ImageBox, kernel.SelectedDot};
        kernel.ImageBox = &surface;
        kernel.SelectedDot = -1;
        kernel.DrawDots();
    }
    return image;
}
