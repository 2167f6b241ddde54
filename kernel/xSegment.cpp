#include "kernel/xSegment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "kernel/xDetectIndex.h"
#include "kernel/xDetectMath.h"
#include "kernel/xMaskOps.h"
#include "platform/BigAllocator.h"

namespace {

using Detect::Centre;

// A pixel by its row-major position in the zone. A zone has at most 65535 x 65535 pixels
// (the readers' limit), which 32 bits hold.
using TZonePixel = std::uint32_t;

// Pixels that become one feature, or part of one: [Begin, End) of one of the two pixel
// arrays; Key is the zone position of the first of them in row-major order.
struct TPiece {
    std::int64_t Key = 0;
    bool Shaped = false;  // in the shaped array, else in the gathered one
    std::size_t Begin = 0;
    std::size_t End = 0;
};

// A feature being built: its pieces chained through PieceNext, its sums and extent.
struct TBuilt {
    std::int64_t N = 0;
    std::int64_t S2X = 0;
    std::int64_t S2Y = 0;
    double R2 = 0.0;
    std::int32_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;  // zone pixels
    std::int32_t First = -1;
    std::int32_t Last = -1;
};

class TSegmenter {
public:
    // The zone lies in the image and lo <= hi.
    TSegmenter(const std::uint8_t* gray, std::int32_t width, std::int32_t left, std::int32_t top,
               std::int32_t right, std::int32_t bottom, std::uint8_t lo, std::uint8_t hi,
               const TSegmentOptions& options)
        : Gray(gray), Width(width), Left(left), Top(top), ZoneWidth(right - left + 1), ZoneHeight(bottom - top + 1),
          Lo(lo), Span(static_cast<std::uint8_t>(hi - lo)), Options(options) {}

    void Run(bool containment, std::vector<TDot>& dots, std::vector<TOutline>* outlines, TSegmentCounts& counts) {
        GatherGroups();
        ShapeGroups(counts);
        BuildFeatures(containment, dots, outlines, counts);
    }

private:
    bool InBand(std::int32_t zx, std::int32_t zy) const {
        const std::uint8_t g = Gray[static_cast<std::size_t>(Top + zy) * static_cast<std::size_t>(Width) +
                                    static_cast<std::size_t>(Left + zx)];
        return static_cast<std::uint8_t>(g - Lo) <= Span;
    }
    std::int32_t XOf(TZonePixel p) const { return static_cast<std::int32_t>(p % static_cast<std::uint32_t>(ZoneWidth)); }
    std::int32_t YOf(TZonePixel p) const { return static_cast<std::int32_t>(p / static_cast<std::uint32_t>(ZoneWidth)); }
    TZonePixel At(std::int32_t zx, std::int32_t zy) const {
        return static_cast<TZonePixel>(static_cast<std::uint32_t>(zy) * static_cast<std::uint32_t>(ZoneWidth) +
                                       static_cast<std::uint32_t>(zx));
    }

    // ---- 1. groups, gathered depth first from row-major seeds ----

    void GatherGroups() {
        const std::size_t n = static_cast<std::size_t>(ZoneWidth) * static_cast<std::size_t>(ZoneHeight);
        Labels = TBigVector<std::int32_t>(n);
        GroupBegin.assign(1, 0);  // group ids from 1; group g is Gathered[GroupBegin[g - 1], GroupBegin[g])
        GroupBegin.push_back(0);
        static constexpr std::int32_t DX[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
        static constexpr std::int32_t DY[8] = {0, 0, 1, -1, 1, 1, -1, -1};
        const std::int32_t neighbours = Options.Connectivity == 8 ? 8 : 4;
        const std::int64_t limit = Options.FloodLimit > 0 ? Options.FloodLimit : std::numeric_limits<std::int64_t>::max();
        struct TFrame {
            TZonePixel Pixel;
            std::uint8_t Next;
        };
        std::vector<TFrame> stack;
        for (std::int32_t y = 0; y < ZoneHeight; ++y) {
            for (std::int32_t x = 0; x < ZoneWidth; ++x) {
                if (Labels[At(x, y)] != 0 || !InBand(x, y)) continue;
                const std::int32_t id = static_cast<std::int32_t>(GroupBegin.size()) - 1;
                const std::size_t begin = Gathered.size();
                std::int64_t count = 0;
                auto visit = [&](std::int32_t vx, std::int32_t vy) {
                    if (count >= limit) return;
                    if (vx < 0 || vy < 0 || vx >= ZoneWidth || vy >= ZoneHeight) return;
                    const TZonePixel p = At(vx, vy);
                    if (Labels[p] != 0 || !InBand(vx, vy)) return;
                    Labels[p] = id;
                    Gathered.push_back(p);
                    ++count;
                    stack.push_back({p, 0});
                };
                visit(x, y);
                while (!stack.empty()) {
                    TFrame& f = stack.back();
                    if (f.Next == neighbours) {
                        stack.pop_back();
                        continue;
                    }
                    const std::int32_t k = f.Next++;
                    visit(XOf(f.Pixel) + DX[k], YOf(f.Pixel) + DY[k]);
                }
                if (count < 4) {
                    // Too small: its pixels stay examined and join nothing.
                    for (std::size_t i = begin; i < Gathered.size(); ++i) Labels[Gathered[i]] = -1;
                    Gathered.resize(begin);
                    continue;
                }
                GroupBegin.back() = Gathered.size();
                GroupBegin.push_back(Gathered.size());
            }
        }
        GroupBegin.pop_back();
    }

    std::int32_t GroupCount() const { return static_cast<std::int32_t>(GroupBegin.size()) - 1; }
    std::size_t GroupSize(std::int32_t g) const {
        return GroupBegin[static_cast<std::size_t>(g)] - GroupBegin[static_cast<std::size_t>(g) - 1];
    }

    // ---- 2, 3. holes and splits, group by group ----

    void ShapeGroups(TSegmentCounts& counts) {
        const std::int32_t groups = GroupCount();
        std::vector<std::uint8_t> enclosed(static_cast<std::size_t>(groups) + 1, 0);
        std::vector<std::uint8_t> holes;
        std::vector<std::int32_t> parts;
        std::vector<std::int64_t> tally(static_cast<std::size_t>(groups) + 1, 0);
        std::vector<std::int32_t> touched;
        TMask mask;
        for (std::int32_t g = 1; g <= groups; ++g) {
            if (enclosed[static_cast<std::size_t>(g)]) continue;
            const std::size_t begin = GroupBegin[static_cast<std::size_t>(g) - 1], end = GroupBegin[static_cast<std::size_t>(g)];
            const std::int64_t key = Gathered[begin];  // the seed: the group's first pixel in row-major order
            if (!Options.FillHoles && !Options.SplitTouching) {
                Pieces.push_back({key, false, begin, end});
                continue;
            }
            std::int32_t x0 = ZoneWidth, x1 = -1, y0 = ZoneHeight, y1 = -1;
            for (std::size_t i = begin; i < end; ++i) {
                const std::int32_t x = XOf(Gathered[i]), y = YOf(Gathered[i]);
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
            // The group's box with a frame of background: mask pixel (mx, my) is zone pixel
            // (x0 - 1 + mx, y0 - 1 + my).
            mask.Reset(x1 - x0 + 3, y1 - y0 + 3);
            for (std::size_t i = begin; i < end; ++i)
                mask.Bits[mask.Index(XOf(Gathered[i]) - x0 + 1, YOf(Gathered[i]) - y0 + 1)] = 1;
            bool grown = false;
            if (Options.FillHoles) {
                FindHoles(mask, Options.Connectivity, holes);
                // A group inside the hole joins this one; a piece of a larger region that
                // reaches in only partly (possible only when the flood limit cut the region)
                // keeps its pixels.
                touched.clear();
                for (std::int32_t my = 1; my + 1 < mask.Height; ++my)
                    for (std::int32_t mx = 1; mx + 1 < mask.Width; ++mx) {
                        if (!holes[mask.Index(mx, my)]) continue;
                        const std::int32_t lab = Labels[At(x0 - 1 + mx, y0 - 1 + my)];
                        if (lab > 0 && lab != g) {
                            if (tally[static_cast<std::size_t>(lab)]++ == 0) touched.push_back(lab);
                        }
                    }
                for (std::int32_t h : touched) {
                    if (static_cast<std::size_t>(tally[static_cast<std::size_t>(h)]) == GroupSize(h)) {
                        enclosed[static_cast<std::size_t>(h)] = 1;
                        ++counts.Enclosed;
                    }
                }
                for (std::int32_t my = 1; my + 1 < mask.Height; ++my)
                    for (std::int32_t mx = 1; mx + 1 < mask.Width; ++mx) {
                        const std::size_t i = mask.Index(mx, my);
                        if (!holes[i]) continue;
                        const std::int32_t lab = Labels[At(x0 - 1 + mx, y0 - 1 + my)];
                        if (lab > 0 && lab != g && !enclosed[static_cast<std::size_t>(lab)]) continue;
                        mask.Bits[i] = 1;
                        grown = true;
                    }
                for (std::int32_t h : touched) tally[static_cast<std::size_t>(h)] = 0;
            }
            std::int32_t partCount = 1;
            if (Options.SplitTouching) partCount = SplitByWatershed(mask, Options.Connectivity, Options.SplitDepth, parts);
            if (partCount <= 1) {
                if (!grown) {
                    Pieces.push_back({key, false, begin, end});
                    continue;
                }
                const std::size_t from = Shaped.size();
                for (std::int32_t my = 1; my + 1 < mask.Height; ++my)
                    for (std::int32_t mx = 1; mx + 1 < mask.Width; ++mx)
                        if (mask.Bits[mask.Index(mx, my)]) Shaped.push_back(At(x0 - 1 + mx, y0 - 1 + my));
                Pieces.push_back({key, true, from, Shaped.size()});
                continue;
            }
            // One piece per part, its pixels in row-major order; parts under 4 pixels drop.
            std::vector<std::size_t> partBegin(static_cast<std::size_t>(partCount) + 1, 0);
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (parts[i] > 0) ++partBegin[static_cast<std::size_t>(parts[i])];
            std::size_t at = Shaped.size();
            for (std::int32_t k = 1; k <= partCount; ++k) {
                const std::size_t size = partBegin[static_cast<std::size_t>(k)];
                partBegin[static_cast<std::size_t>(k)] = at;
                at += size;
            }
            const std::size_t from = Shaped.size();
            Shaped.resize(at);
            std::vector<std::size_t> fill(partBegin.begin(), partBegin.end());
            for (std::int32_t my = 1; my + 1 < mask.Height; ++my)
                for (std::int32_t mx = 1; mx + 1 < mask.Width; ++mx) {
                    const std::int32_t k = parts[mask.Index(mx, my)];
                    if (k > 0) Shaped[fill[static_cast<std::size_t>(k)]++] = At(x0 - 1 + mx, y0 - 1 + my);
                }
            std::int32_t kept = 0;
            for (std::int32_t k = 1; k <= partCount; ++k) {
                const std::size_t b = partBegin[static_cast<std::size_t>(k)], e = fill[static_cast<std::size_t>(k)];
                if (e - b < 4) continue;
                Pieces.push_back({static_cast<std::int64_t>(Shaped[b]), true, b, e});
                ++kept;
            }
            (void)from;
            if (kept > 1) counts.SplitParts += kept - 1;
        }
    }

    // ---- 4, 5. features: containment merge, the border, measures and outlines ----

    const TZonePixel* PiecePixels(const TPiece& p) const { return (p.Shaped ? Shaped.data() : Gathered.data()) + p.Begin; }

    void AddPiece(TBuilt& f, const TPiece& p) {
        const TZonePixel* px = PiecePixels(p);
        const std::size_t n = p.End - p.Begin;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t x = XOf(px[i]), y = YOf(px[i]);
            f.S2X += 2 * std::int64_t{Left + x} + 1;
            f.S2Y += 2 * std::int64_t{Top + y} + 1;
            if (f.N == 0 && i == 0) {
                f.MinX = f.MaxX = x;
                f.MinY = f.MaxY = y;
            }
            f.MinX = std::min(f.MinX, x);
            f.MaxX = std::max(f.MaxX, x);
            f.MinY = std::min(f.MinY, y);
            f.MaxY = std::max(f.MaxY, y);
        }
        f.N += static_cast<std::int64_t>(n);
    }

    // The largest squared distance of the feature's pixels from its centre.
    void Farthest(TBuilt& f, const std::vector<std::int32_t>& next) const {
        const double cx = Centre(f.S2X, f.N), cy = Centre(f.S2Y, f.N);
        double r2 = 0.0;
        for (std::int32_t k = f.First; k >= 0; k = next[static_cast<std::size_t>(k)]) {
            const TPiece& p = Pieces[static_cast<std::size_t>(k)];
            const TZonePixel* px = PiecePixels(p);
            for (std::size_t i = 0, n = p.End - p.Begin; i < n; ++i) {
                const double q = TDot::PixelDistance2(Left + XOf(px[i]), Top + YOf(px[i]), cx, cy);
                if (q > r2) r2 = q;
            }
        }
        f.R2 = r2;
    }

    void BuildFeatures(bool containment, std::vector<TDot>& dots, std::vector<TOutline>* outlines,
                       TSegmentCounts& counts) {
        std::sort(Pieces.begin(), Pieces.end(), [](const TPiece& a, const TPiece& b) { return a.Key < b.Key; });
        std::vector<std::int32_t> next(Pieces.size(), -1);
        std::vector<TBuilt> built;
        built.reserve(Pieces.size());
        std::unique_ptr<TContainmentIndex> index;
        if (containment)
            index = std::make_unique<TContainmentIndex>(Left, Top, Left + ZoneWidth - 1, Top + ZoneHeight - 1, Pieces.size());
        for (std::size_t k = 0; k < Pieces.size(); ++k) {
            TBuilt n;
            AddPiece(n, Pieces[k]);
            n.First = n.Last = static_cast<std::int32_t>(k);
            Farthest(n, next);
            if (index) {
                const TDetectFeature circle{Centre(n.S2X, n.N), Centre(n.S2Y, n.N), std::sqrt(n.R2),
                                            Top + YOf(static_cast<TZonePixel>(Pieces[k].Key))};
                const std::int32_t e = index->FindFirst(circle);
                if (e >= 0) {
                    TBuilt& f = built[static_cast<std::size_t>(e)];
                    AddPiece(f, Pieces[k]);
                    next[static_cast<std::size_t>(f.Last)] = static_cast<std::int32_t>(k);
                    f.Last = static_cast<std::int32_t>(k);
                    Farthest(f, next);
                    index->Update(e, Centre(f.S2X, f.N), Centre(f.S2Y, f.N), std::sqrt(f.R2));
                    continue;
                }
                index->Insert(static_cast<std::int32_t>(built.size()), circle);
            }
            built.push_back(n);
        }

        dots.reserve(built.size());
        if (outlines) outlines->clear();
        TMask mask;
        for (const TBuilt& f : built) {
            if (Options.ExcludeEdge &&
                (f.MinX == 0 || f.MinY == 0 || f.MaxX == ZoneWidth - 1 || f.MaxY == ZoneHeight - 1)) {
                ++counts.EdgeDropped;
                continue;
            }
            TDot& d = dots.emplace_back();
            d.X = Centre(f.S2X, f.N);
            d.Y = Centre(f.S2Y, f.N);
            d.PixelCount = static_cast<std::int32_t>(f.N);
            d.SetShape(f.R2);
            if (!outlines) continue;
            mask.Reset(f.MaxX - f.MinX + 3, f.MaxY - f.MinY + 3);
            for (std::int32_t k = f.First; k >= 0; k = next[static_cast<std::size_t>(k)]) {
                const TPiece& p = Pieces[static_cast<std::size_t>(k)];
                const TZonePixel* px = PiecePixels(p);
                for (std::size_t i = 0, n = p.End - p.Begin; i < n; ++i)
                    mask.Bits[mask.Index(XOf(px[i]) - f.MinX + 1, YOf(px[i]) - f.MinY + 1)] = 1;
            }
            TraceOutline(mask, Options.Connectivity, Left + f.MinX - 1, Top + f.MinY - 1, outlines->emplace_back());
        }
    }

    const std::uint8_t* Gray;
    std::int32_t Width;
    std::int32_t Left, Top, ZoneWidth, ZoneHeight;
    std::uint8_t Lo, Span;
    const TSegmentOptions& Options;
    // Zone pixel -> group id (from 1); -1 examined, in no group; 0 not examined.
    TBigVector<std::int32_t> Labels;
    TBigVector<TZonePixel> Gathered;   // the groups' pixels, group after group, in gathering order
    std::vector<std::size_t> GroupBegin;
    TBigVector<TZonePixel> Shaped;     // pixels of groups that took holes or were split
    std::vector<TPiece> Pieces;
};

}  // namespace

void SegmentDots(const std::uint8_t* gray, std::int32_t width, std::int32_t height, std::int32_t left,
                 std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t filterMin,
                 std::int32_t filterMax, bool containment, const TSegmentOptions& options,
                 std::vector<TDot>& dots, std::vector<TOutline>* outlines, TSegmentCounts* counts) {
    dots.clear();
    if (outlines) outlines->clear();
    TSegmentCounts local;
    TSegmentCounts& c = counts ? *counts : local;
    c = {};
    // As DetectDots: the zone clipped to the image, the band to the gray levels.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width - 1);
    bottom = std::min(bottom, height - 1);
    const std::int32_t lo = std::max(filterMin, 0);
    const std::int32_t hi = std::min(filterMax, 255);
    if (!gray || left > right || top > bottom || lo > hi) return;
    TSegmenter(gray, width, left, top, right, bottom, static_cast<std::uint8_t>(lo), static_cast<std::uint8_t>(hi), options)
        .Run(containment, dots, outlines, c);
}
