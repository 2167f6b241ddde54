// The image view's drawing and pointer tools: the picture with its zone frame, handles,
// grid and labels, the feature outlines and the scale mark; edge drags, the scale line,
// the scale-mark pick, the band rectangle and the lens. Everything is drawn through
// IDrawSurface; rubber bands are drawn and erased by XOR, so a drag never repaints the
// picture nor recomputes the results.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kernel/IDrawSurface.h"
#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "platform/NumberFormat.h"
#include "settings/xParams.h"

namespace {

constexpr std::int32_t ColorBlack = 0;
constexpr std::int32_t ColorYellow = 0x00FFFF;  // red 255, green 255
// The feature picked in the feature table or on the picture: magenta, which none of the
// default display colours uses.
constexpr std::int32_t ColorSelected = 0xFF00FF;

// Colour indexes of the display parameters used here.
constexpr int ClZoneBorder = 1;
constexpr int ClFeatureBorder = 2;
constexpr int ClZoneGrid = 6;
constexpr int ClZoneLabels = 7;
constexpr int ClScaleMark = 8;
// Flag indexes.
constexpr int FlZoneLabels = 5;
constexpr int FlZoneGrid = 6;

constexpr std::int32_t HandleReach = 3;    // a handle is hit within 3 view pixels
constexpr std::int32_t MarkTolerance = 10; // gray levels of a scale bar

// Lens: 48 x 48 picture pixels magnified three times.
constexpr std::int32_t LensHalf = 24;
constexpr std::int32_t LensSpan = 48;
constexpr std::int32_t LensScale = 3;


// The label of the k-th grid step; empty when the product does not fit.
std::string StepLabel(std::int64_t markValue, std::int64_t k) {
    std::int64_t v = 0;
    if (__builtin_mul_overflow(markValue, k, &v)) return {};
    return std::to_string(v);
}

// Grid positions and labels along the zone: the mark's length and worth, or the typed
// scale's pixels and length.
struct TGridSteps {
    bool Usable = false;
    bool Typed = false;
    std::int64_t Step = 0;       // mark: image pixels per step
    std::int64_t MarkValue = 0;  // mark: units per step
    double Pixels = 0.0;         // typed: image pixels per step
    double Length = 0.0;         // typed: units per step

    // Distance of the k-th grid line from the zone's edge, image pixels.
    std::int64_t Offset(std::int64_t k) const {
        if (!Typed) return k * Step;
        const double v = std::nearbyint(static_cast<double>(k) * Pixels);
        return v < 9e18 ? static_cast<std::int64_t>(v) : std::numeric_limits<std::int64_t>::max() / 2;
    }
    std::string Label(std::int64_t k) const {
        return Typed ? FormatGeneral(static_cast<double>(k) * Length) : StepLabel(MarkValue, k);
    }
};

TGridSteps GridSteps(const TScale& scale) {
    TGridSteps g;
    if (scale.FromFileInForce() && scale.Factor > 0.0) {
        // A pixel size from the file: steps of a round length (1, 2 or 5 times a power of
        // ten units) at least 50 pixels apart.
        g.Typed = true;
        double length = std::pow(10.0, std::ceil(std::log10(50.0 * scale.Factor)));
        for (const double f : {0.2, 0.5})
            if (length * f / scale.Factor >= 50.0) {
                length *= f;
                break;
            }
        g.Length = length;
        g.Pixels = length / scale.Factor;
        g.Usable = std::isfinite(g.Pixels) && g.Pixels >= 1.0;
        return g;
    }
    if (scale.IsTyped()) {
        // Steps under one pixel would draw a line on every pixel: no grid then.
        g.Typed = true;
        g.Pixels = scale.Pixels;
        g.Length = scale.Length;
        g.Usable = scale.Pixels >= 1.0;
        return g;
    }
    g.Step = scale.MarkLength();
    g.MarkValue = scale.MarkValue();
    g.Usable = g.Step > 0;
    return g;
}

// A traced outline, each loop closed. Corner (x, y) is the top-left corner of picture pixel
// (x, y) and goes to the view like a position, so at any zoom the loops enclose the
// feature's pixels as the picture shows them.
void DrawOutline(IDrawSurface& s, const TPic& p, const TOutline& outline, TPoint shift) {
    auto view = [&](const TPoint& c) { return TPoint{p.ToView(c.x) + shift.x, p.ToView(c.y) + shift.y}; };
    for (std::size_t k = 0; k < outline.LoopCount(); ++k) {
        const std::size_t begin = outline.LoopBegin(k), end = outline.LoopEnd(k);
        if (end <= begin + 1 || end > outline.Points.size()) continue;
        for (std::size_t j = begin; j < end; ++j) {
            const TPoint a = view(outline.Points[j]);
            const TPoint b = view(outline.Points[j + 1 < end ? j + 1 : begin]);
            if (a.x != b.x || a.y != b.y) s.Line(a, b);  // corners that meet at a small zoom
        }
    }
}

}  // namespace

void TKernel::PaintView() {
    if (!ImageBox || !Picture || Picture->DisplayWidth() <= 0) return;
    // Only the part the front end shows is made current (all of it when it does not say).
    const TPic& p = *Picture;
    const TRgbBitmap* d =
        p.DisplayPart(p.ViewWindow.value_or(TViewRect{0, 0, p.DisplayWidth() - 1, p.DisplayHeight() - 1}));
    const std::int32_t m = Picture->Margin;
    ImageBox->DrawImage(d->Pixels.data(), d->Width, d->Height, d->Width,
                        TDrawRect{0, 0, d->Width, d->Height}, TDrawRect{m, m, d->Width, d->Height});
    DrawZone(false);
    DrawDots();
    DrawScaleMark();
}

TPoint TKernel::ViewSize() const {
    const std::int32_t m = Picture ? Picture->Margin : 8;
    if (!Picture || Picture->DisplayWidth() <= 0) return TPoint{m, m};
    return TPoint{m + Picture->DisplayWidth() + 3, m + Picture->DisplayHeight() + 3};
}

void TKernel::DrawZone(bool xorMode) {
    if (!ImageBox || !Picture || !Picture->HasImage()) return;
    IDrawSurface& s = *ImageBox;
    TPic& p = *Picture;
    const TViewRect z = p.ZoneInView();
    const std::int32_t L = z.Left, T = z.Top, R = z.Right, B = z.Bottom;
    // The grid step is the mark length in picture pixels (a typed scale: its pixel
    // distance); a mark of no or negative length (only from a hand-edited settings file)
    // gives neither grid nor labels.
    const TGridSteps grid = GridSteps(*Scale);
    const bool stepUsable = grid.Usable;

    if (Params.Flags[FlZoneGrid] && stepUsable) {
        s.SetPen(Params.Colors[ClZoneGrid], TPenStyle::Dot, xorMode);
        for (std::int64_t k = 1;; ++k) {
            const std::int64_t x = std::int64_t(p.Left) + grid.Offset(k);
            if (x > p.Right) break;
            const std::int32_t vx = p.ToView(static_cast<std::int32_t>(x));
            s.Line({vx, T}, {vx, B});
        }
        for (std::int64_t k = 1;; ++k) {
            const std::int64_t y = std::int64_t(p.Bottom) - grid.Offset(k);
            if (y < p.Top) break;
            const std::int32_t vy = p.ToView(static_cast<std::int32_t>(y));
            s.Line({L, vy}, {R, vy});
        }
    }

    s.SetPen(Params.Colors[ClZoneBorder], TPenStyle::Solid, xorMode);
    s.Line({L, T}, {R, T});
    s.Line({R, T}, {R, B});
    s.Line({R, B}, {L, B});
    s.Line({L, B}, {L, T});

    const std::int32_t mx = (L + R) / 2;
    const std::int32_t my = (T + B) / 2;
    const TPoint handles[4] = {{L, my}, {R, my}, {mx, T}, {mx, B}};  // left, right, top, bottom
    for (const TPoint& h : handles)
        s.Rectangle({h.x - HandleReach, h.y - HandleReach}, {h.x + HandleReach, h.y + HandleReach});

    if (Params.Flags[FlZoneLabels] && stepUsable) {
        // Every step gets its tick; a label is left out where it would run into the one
        // before it (small zooms), so the labels shown never overlap.
        constexpr std::int32_t LabelGap = 4;
        std::int64_t lastRight = std::numeric_limits<std::int64_t>::min();
        for (std::int64_t k = 1;; ++k) {
            const std::int64_t x = std::int64_t(p.Left) + grid.Offset(k);
            if (x > p.Right) break;
            const std::int32_t vx = p.ToView(static_cast<std::int32_t>(x));
            s.SetPen(Params.Colors[ClZoneBorder], TPenStyle::Solid, xorMode);
            s.Line({vx, B}, {vx, B + 6});
            if (!xorMode) {
                const std::string text = grid.Label(k);
                const TPoint size = s.TextExtent(text);
                const TPoint at{vx - size.x / 2, B + 9};
                if (at.x < lastRight + LabelGap) continue;
                lastRight = std::int64_t(at.x) + size.x;
                s.TextOut({at.x + 1, at.y + 1}, text, ColorBlack);
                s.TextOut(at, text, Params.Colors[ClZoneLabels]);
            }
        }
        // Labels up the left side only when there is room left of the zone.
        if (s.TextExtent(grid.Label(1)).x + 9 < L) {
            std::int64_t lastTop = std::numeric_limits<std::int64_t>::max();
            for (std::int64_t k = 1;; ++k) {
                const std::int64_t y = std::int64_t(p.Bottom) - grid.Offset(k);
                if (y < p.Top) break;
                const std::int32_t vy = p.ToView(static_cast<std::int32_t>(y));
                s.SetPen(Params.Colors[ClZoneBorder], TPenStyle::Solid, xorMode);
                s.Line({L, vy}, {L - 6, vy});
                if (!xorMode) {
                    const std::string text = grid.Label(k);
                    const TPoint size = s.TextExtent(text);
                    const TPoint at{L - 9 - size.x, vy - size.y / 2};
                    if (std::int64_t(at.y) + size.y + LabelGap > lastTop) continue;
                    lastTop = at.y;
                    s.TextOut({at.x + 1, at.y + 1}, text, ColorBlack);
                    s.TextOut(at, text, Params.Colors[ClZoneLabels]);
                }
            }
        }
    }

    s.SetPen(ColorBlack, TPenStyle::Solid, false);
}

void TKernel::DrawDots() {
    if (!ImageBox || !Picture || !Picture->HasImage()) return;
    IDrawSurface& s = *ImageBox;
    const TPic& p = *Picture;
    // Outlines of features found with another zone, band or image are dotted.
    const TPenStyle style = ResultsStale() ? TPenStyle::Dot : TPenStyle::Solid;
    // Traced outlines only when there is one for every feature (a detection that made none
    // falls back to the circles).
    const bool contours = ShowContours && !Dots.empty() && Outlines.size() == Dots.size();
    const std::size_t none = Dots.size();
    const std::size_t selected =
        SelectedDot >= 0 && static_cast<std::size_t>(SelectedDot) < Dots.size() ? static_cast<std::size_t>(SelectedDot) : none;

    // grow: view pixels added to a circle's radius; shift: a contour's offset.
    auto drawFeature = [&](std::size_t i, std::int32_t grow, TPoint shift) {
        if (contours) {
            DrawOutline(s, p, Outlines[i], shift);
            return;
        }
        const TDot& f = Dots[i];
        const std::int32_t cx = p.ToView(RoundToInt32(f.X));
        const std::int32_t cy = p.ToView(RoundToInt32(f.Y));
        const double r = FillRad ? f.FillRadius : f.Radius;
        const std::int32_t d = p.ToView(RoundToInt32(r), true) + grow;
        s.Ellipse({cx - d, cy - d}, {cx + d, cy + d});
    };

    if (ShowDots) {
        s.SetPen(Params.Colors[ClFeatureBorder], style, false);
        for (std::size_t i = 0; i < Dots.size(); ++i)
            if (i != selected && DotPasses(Dots[i])) drawFeature(i, 0, {0, 0});
    }
    if (selected != none) {
        // The picked feature in a colour of its own and doubled (a second contour one pixel
        // down and right, a second circle one pixel wider), last so that nothing covers it.
        // Drawn also when it fails the filters or outlines are hidden: the user asked for it.
        s.SetPen(ColorSelected, style, false);
        drawFeature(selected, 0, {0, 0});
        drawFeature(selected, 1, {1, 1});
    }
    if (ShowDots && ShowNumbers) {
        // Each passing feature's position in the list, from 1, centred on its centre, with a
        // black shadow so that it reads on bright and dark features alike.
        for (std::size_t i = 0; i < Dots.size(); ++i) {
            if (i != selected && !DotPasses(Dots[i])) continue;
            const std::string text = std::to_string(i + 1);
            const TPoint size = s.TextExtent(text);
            const TPoint at{p.ToView(RoundToInt32(Dots[i].X)) - size.x / 2,
                            p.ToView(RoundToInt32(Dots[i].Y)) - size.y / 2};
            s.TextOut({at.x + 1, at.y + 1}, text, ColorBlack);
            s.TextOut(at, text, i == selected ? ColorSelected : Params.Colors[ClFeatureBorder]);
        }
    }
    s.SetPen(ColorBlack, TPenStyle::Solid, false);
}

void TKernel::DrawScaleMark() {
    if (!ImageBox || !Picture || !Picture->HasImage()) return;
    const TScale& sc = *Scale;
    if (sc.LMY == 0 || sc.RMY == 0) return;
    if (sc.IsTyped() || sc.FromFileInForce()) return;  // no mark is in force
    const TPic& p = *Picture;
    // A mark placed on another, larger image: its scale still applies, but it is not drawn.
    auto inside = [&](std::int32_t x, std::int32_t y) {
        return x >= 0 && y >= 0 && x < p.ImageWidth() && y < p.ImageHeight();
    };
    if (!inside(sc.LMX, sc.LMY) || !inside(sc.RMX, sc.RMY)) return;
    DrawMarkLine({p.ToView(sc.LMX), p.ToView(sc.LMY)}, {p.ToView(sc.RMX), p.ToView(sc.RMY)}, false);
}

void TKernel::DrawMarkLine(TPoint p1, TPoint p2, bool xorMode) {
    if (!ImageBox) return;
    IDrawSurface& s = *ImageBox;
    s.SetPen(Params.Colors[ClScaleMark], TPenStyle::Solid, xorMode);
    s.Line(p1, p2);
    const double dx = double(p2.x) - double(p1.x);
    const double dy = double(p2.y) - double(p1.y);
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len > 2) {
        // End ticks 5 pixels long, perpendicular, on the same side (up for a line drawn
        // from left to right).
        const double tx = 5 * dy / len;
        const double ty = 5 * dx / len;
        s.Line(p1, {RoundToInt32(p1.x + tx), RoundToInt32(p1.y - ty)});
        s.Line(p2, {RoundToInt32(p2.x + tx), RoundToInt32(p2.y - ty)});
    }
    s.SetPen(ColorBlack, TPenStyle::Solid, false);
}

std::uint8_t TKernel::HitTest(std::int32_t x, std::int32_t y) const {
    if (!Picture || !Picture->HasImage()) return 0;
    const TViewRect z = Picture->ZoneInView();
    const std::int32_t mx = (z.Left + z.Right) / 2;
    const std::int32_t my = (z.Top + z.Bottom) / 2;
    struct THandle { std::uint8_t Edge; TPoint At; };
    // Tested in this order, the first hit wins: left, top, right, bottom.
    const THandle handles[4] = {{1, {z.Left, my}}, {2, {mx, z.Top}}, {4, {z.Right, my}}, {3, {mx, z.Bottom}}};
    for (const THandle& h : handles) {
        if (std::abs(std::int64_t(x) - h.At.x) <= HandleReach &&
            std::abs(std::int64_t(y) - h.At.y) <= HandleReach)
            return h.Edge;
    }
    return 0;
}

void TKernel::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
    if (button == TMouseButton::Right) {
        PointerMode = 0;  // nothing is erased, undone or completed
        return;
    }
    if (button != TMouseButton::Left || !Picture || !Picture->HasImage()) return;
    const TPoint at{x, y};
    HitEdge = HitTest(x, y);
    if (HitEdge >= 1 && HitEdge <= 4) {
        PointerMode = 1;
        DragStart = DragPos = at;
    }
    if (HitEdge == 0) {
        // Later tests override earlier ones: Alt beats Shift, Shift beats Ctrl.
        if (shift.Ctrl) { PointerMode = 2; DragStart = DragPos = at; }
        if (shift.Shift) { PointerMode = 3; DragStart = DragPos = at; }
        if (shift.Alt) { PointerMode = 4; DragStart = DragPos = at; }
    }
}

void TKernel::MouseMove(TShiftState /*shift*/, std::int32_t x, std::int32_t y, bool lensRefresh) {
    PointerPos = TPoint{x, y};
    const bool hasImage = Picture && Picture->HasImage();
    switch (PointerMode) {
    case 0:
        if (hasImage) {
            HitEdge = HitTest(x, y);
            if (ImageBox) {
                ImageBox->SetCursor(HitEdge == 1 || HitEdge == 4   ? TViewCursor::SizeWE
                                    : HitEdge == 2 || HitEdge == 3 ? TViewCursor::SizeNS
                                                                   : TViewCursor::Arrow);
            }
        }
        break;
    case 1:
        if (hasImage && (x != DragStart.x || y != DragStart.y)) {
            DrawZone(true);
            Picture->MoveZoneEdge(x - DragStart.x, y - DragStart.y, HitEdge);
            DrawZone(true);
            ZoneChanged = true;
            Analysed = false;
            DragStart = TPoint{x, y};
        }
        break;
    case 2:
        DrawMarkLine(DragStart, DragPos, true);
        DragPos = TPoint{x, y};
        DrawMarkLine(DragStart, DragPos, true);
        break;
    case 4:
        if (x != DragPos.x || y != DragPos.y) {
            if (ImageBox) ImageBox->FocusRect(DragStart, DragPos);
            DragPos = TPoint{x, y};
            if (ImageBox) ImageBox->FocusRect(DragStart, DragPos);
        }
        break;
    default:
        break;
    }
    if (lensRefresh && LensBox) LensBox->Invalidate();
}

void TKernel::MouseUp(std::int32_t x, std::int32_t y) {
    switch (PointerMode) {
    case 1:
        PointerMode = 0;
        Picture->RefilterIfOn(false);  // the band colouring follows the new zone
        if (ImageBox) ImageBox->Invalidate();
        ZoneChanged = true;
        Analysed = false;
        break;
    case 2:
        Scale->SetMark({Picture->ToImage(DragStart.x), Picture->ToImage(DragStart.y)},
                       {Picture->ToImage(DragPos.x), Picture->ToImage(DragPos.y)});
        PointerMode = 0;
        if (ImageBox) ImageBox->Invalidate();
        break;
    case 3:
        PointerMode = 0;
        if (DetectScaleMark(DragStart, TPoint{x, y}) && ImageBox) ImageBox->Invalidate();
        break;
    case 4:
        PointerMode = 0;
        Picture->BandFromRect(DragStart, TPoint{x, y});
        if (ImageBox) ImageBox->Invalidate();
        if (RangeBox) RangeBox->Invalidate();
        break;
    default:
        break;
    }
}

bool TKernel::DetectScaleMark(TPoint p1, TPoint p2) {
    if (!Picture || !Picture->HasImage()) return false;
    const TPic& p = *Picture;
    const std::int32_t w = p.ImageWidth(), h = p.ImageHeight();
    const std::int32_t px = p.ToImage(p1.x), py = p.ToImage(p1.y);
    const std::int32_t qx = p.ToImage(p2.x), qy = p.ToImage(p2.y);
    auto inside = [&](std::int32_t x, std::int32_t y) { return x >= 0 && y >= 0 && x < w && y < h; };
    if (!inside(px, py) || !inside(qx, qy)) return false;
    MarkLevel = p.GrayAt(px, py);
    // Press and release must both lie on the bar.
    if (std::abs(p.GrayAt(qx, qy) - MarkLevel) > MarkTolerance) return false;

    MarkVisited.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    MarkFrom = TPoint{1, 1};
    MarkTo = TPoint{0, 0};
    FloodCount = 0;
    FloodMark(px, py);
    Scale->SetMark(MarkFrom, MarkTo);
    std::vector<std::uint8_t>().swap(MarkVisited);
    return true;
}

void TKernel::FloodMark(std::int32_t x, std::int32_t y) {
    // Depth first, neighbours left, right, below, above, each examined when it is taken
    // up: the order of the recursive flood, on an explicit stack so that a bar of 10000
    // pixels does not need 10000 stack frames.
    const TPic& p = *Picture;
    const std::int32_t w = p.ImageWidth(), h = p.ImageHeight();
    if (MarkVisited.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        MarkVisited.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);

    struct TFrame { std::int32_t X, Y; std::uint8_t Next; };
    std::vector<TFrame> stack;
    auto visit = [&](std::int32_t vx, std::int32_t vy) {
        if (Segment.FloodLimit > 0 && FloodCount >= Segment.FloodLimit) return;
        if (vx < 0 || vy < 0 || vx >= w || vy >= h) return;
        std::uint8_t& seen = MarkVisited[static_cast<std::size_t>(vy) * w + vx];
        if (seen) return;
        seen = 1;
        if (std::abs(p.GrayAt(vx, vy) - MarkLevel) > MarkTolerance) return;
        if (Scale->Vertical) {
            if (MarkFrom.y > MarkTo.y) {
                MarkFrom = MarkTo = TPoint{vx, vy};
            } else {
                if (vy < MarkFrom.y) MarkFrom.y = vy;
                if (vy > MarkTo.y) MarkTo.y = vy;
                if (vx > MarkFrom.x) MarkFrom.x = MarkTo.x = vx;
            }
        } else {
            if (MarkFrom.x > MarkTo.x) {
                MarkFrom = MarkTo = TPoint{vx, vy};
            } else {
                if (vx < MarkFrom.x) MarkFrom.x = vx;
                if (vx > MarkTo.x) MarkTo.x = vx;
                if (vy > MarkFrom.y) MarkFrom.y = MarkTo.y = vy;
            }
        }
        ++FloodCount;
        stack.push_back(TFrame{vx, vy, 0});
    };
    static constexpr std::int32_t StepX[4] = {-1, 1, 0, 0};
    static constexpr std::int32_t StepY[4] = {0, 0, 1, -1};

    visit(x, y);
    while (!stack.empty()) {
        TFrame& f = stack.back();
        if (f.Next == 4) {
            stack.pop_back();
            continue;
        }
        const std::int32_t nx = f.X + StepX[f.Next];
        const std::int32_t ny = f.Y + StepY[f.Next];
        ++f.Next;
        visit(nx, ny);  // may grow the stack: f is not used after this
    }
}

void TKernel::PaintLens() {
    if (!LensBox || !Picture) return;
    const TGrayBitmap* src = Picture->Source();
    if (!src) return;
    const TPic& p = *Picture;
    const std::int32_t cx = p.ToImage(PointerPos.x);
    const std::int32_t cy = p.ToImage(PointerPos.y);

    std::int32_t sx = cx - LensHalf, sy = cy - LensHalf, sw = LensSpan, sh = LensSpan;
    std::int32_t dx = 0, dy = 0;
    if (sx < 0) { sw += sx; dx = -LensScale * sx; sx = 0; }
    if (sy < 0) { sh += sy; dy = -LensScale * sy; sy = 0; }
    const TPoint size = LensBox->ClientSize();
    std::int32_t dw = size.x - dx, dh = size.y - dy;
    if (p.ImageWidth() <= sx + sw) { sw = p.ImageWidth() - sx; dw = LensScale * sw; }
    if (p.ImageHeight() <= sy + sh) { sh = p.ImageHeight() - sy; dh = LensScale * sh; }

    if (dw > 0 && dh > 0 && sw > 0 && sh > 0 && sx + sw <= src->Width && sy + sh <= src->Height) {
        // The gray source, without zoom, band colouring or overlays.
        std::vector<std::uint32_t> patch(static_cast<std::size_t>(sw) * sh);
        for (std::int32_t row = 0; row < sh; ++row) {
            const std::uint8_t* in = src->Row(sy + row) + sx;
            std::uint32_t* out = patch.data() + static_cast<std::size_t>(row) * sw;
            for (std::int32_t col = 0; col < sw; ++col) out[col] = PackRgb(in[col], in[col], in[col]);
        }
        LensBox->DrawImage(patch.data(), sw, sh, sw, TDrawRect{0, 0, sw, sh}, TDrawRect{dx, dy, dw, dh});
    }

    LensBox->SetPen(ColorYellow, TPenStyle::Solid, true);
    LensBox->Line({size.x / 2, 0}, {size.x / 2, size.y});
    LensBox->Line({0, size.y / 2}, {size.x, size.y / 2});
    LensBox->SetPen(ColorBlack, TPenStyle::Solid, false);
}
