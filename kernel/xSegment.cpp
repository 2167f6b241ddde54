#include "kernel/xSegment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "kernel/xDetectHull.h"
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
    std::int32_t Hull = -1;  // its convex hull, kept once it has grown large by merges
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

    // ---- 1. groups ----
    //
    // A connected region of the band of at most FloodLimit pixels is what the flood from its
    // first pixel gathers, whatever the visiting order: such regions come from joining runs
    // of band pixels. Only in a larger region does the depth-first order decide which pixels
    // each seed takes; those are flooded pixel by pixel in that order.

    struct TRun {
        std::int32_t Y, X0, X1;
        std::int32_t Parent;  // union-find; the earlier run stays the root
    };

    std::int32_t FindRun(std::vector<TRun>& runs, std::int32_t i) const {
        while (runs[static_cast<std::size_t>(i)].Parent != i) {
            TRun& r = runs[static_cast<std::size_t>(i)];
            r.Parent = runs[static_cast<std::size_t>(r.Parent)].Parent;
            i = r.Parent;
        }
        return i;
    }

    void GatherGroups() {
        // Runs of band pixels, row by row, joined to the runs of the row above they touch.
        std::vector<TRun> runs;
        const std::int32_t reach = Options.Connectivity == 8 ? 1 : 0;
        std::size_t prevBegin = 0, prevEnd = 0;
        for (std::int32_t y = 0; y < ZoneHeight; ++y) {
            const std::uint8_t* row = Gray + static_cast<std::size_t>(Top + y) * static_cast<std::size_t>(Width) + Left;
            const std::size_t curBegin = runs.size();
            for (std::int32_t x = 0; x < ZoneWidth;) {
                if (static_cast<std::uint8_t>(row[x] - Lo) > Span) {
                    ++x;
                    continue;
                }
                std::int32_t e = x;
                while (e + 1 < ZoneWidth && static_cast<std::uint8_t>(row[e + 1] - Lo) <= Span) ++e;
                runs.push_back({y, x, e, static_cast<std::int32_t>(runs.size())});
                x = e + 1;
            }
            std::size_t i = prevBegin;
            for (std::size_t j = curBegin; j < runs.size(); ++j) {
                const std::int32_t x0 = runs[j].X0 - reach, x1 = runs[j].X1 + reach;
                while (i < prevEnd && runs[i].X1 < x0) ++i;
                for (std::size_t k = i; k < prevEnd && runs[k].X0 <= x1; ++k) {
                    const std::int32_t a = FindRun(runs, static_cast<std::int32_t>(k));
                    const std::int32_t b = FindRun(runs, static_cast<std::int32_t>(j));
                    if (a == b) continue;
                    runs[static_cast<std::size_t>(std::max(a, b))].Parent = std::min(a, b);
                }
            }
            prevBegin = curBegin;
            prevEnd = runs.size();
        }
        // Regions numbered by their first run (in row-major order), with their pixel counts.
        std::vector<std::int32_t> regionOf(runs.size(), -1);
        std::vector<std::int64_t> regionSize;
        std::vector<std::int32_t> runRegion(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::size_t root = static_cast<std::size_t>(FindRun(runs, static_cast<std::int32_t>(i)));
            if (regionOf[root] < 0) {
                regionOf[root] = static_cast<std::int32_t>(regionSize.size());
                regionSize.push_back(0);
            }
            runRegion[i] = regionOf[root];
            regionSize[static_cast<std::size_t>(regionOf[root])] += runs[i].X1 - runs[i].X0 + 1;
        }
        const std::int64_t limit = Options.FloodLimit > 0 ? Options.FloodLimit : std::numeric_limits<std::int64_t>::max();
        bool anyLarge = false;
        for (const std::int64_t size : regionSize) anyLarge |= size > limit;
        // Which group each pixel belongs to: for the flood of large regions and for holes.
        if (anyLarge || Options.FillHoles)
            Labels = TBigVector<std::int32_t>(static_cast<std::size_t>(ZoneWidth) * static_cast<std::size_t>(ZoneHeight));

        // The pixels of the whole regions of 4 pixels or more, region after region, each in
        // row-major order.
        std::vector<std::size_t> start(regionSize.size() + 1, 0);
        for (std::size_t g = 0; g < regionSize.size(); ++g) {
            const bool whole = regionSize[g] >= 4 && regionSize[g] <= limit;
            start[g + 1] = start[g] + (whole ? static_cast<std::size_t>(regionSize[g]) : 0);
        }
        Gathered.resize(start.back());
        Groups.assign(1, TGroupRange{0, 0, 0, false});  // ids from 1
        std::vector<std::int32_t> groupOfRegion(regionSize.size(), 0);
        for (std::size_t g = 0; g < regionSize.size(); ++g) {
            if (start[g + 1] == start[g]) continue;
            groupOfRegion[g] = static_cast<std::int32_t>(Groups.size());
            Groups.push_back({0, start[g], start[g + 1], true});
        }
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::size_t g = static_cast<std::size_t>(runRegion[i]);
            const std::int32_t id = groupOfRegion[g];
            if (id == 0) continue;
            const TRun& r = runs[i];
            const TZonePixel first = At(r.X0, r.Y);
            if (fill[g] == start[g]) Groups[static_cast<std::size_t>(id)].Key = first;
            for (std::int32_t x = r.X0; x <= r.X1; ++x) Gathered[fill[g]++] = first + static_cast<TZonePixel>(x - r.X0);
            if (!Labels.empty()) std::fill(Labels.begin() + first, Labels.begin() + first + (r.X1 - r.X0 + 1), id);
        }
        if (!anyLarge) return;

        // Large regions: seeds in row-major order, the depth-first flood from each.
        static constexpr std::int32_t DX[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
        static constexpr std::int32_t DY[8] = {0, 0, 1, -1, 1, 1, -1, -1};
        const std::int32_t neighbours = Options.Connectivity == 8 ? 8 : 4;
        struct TFrame {
            TZonePixel Pixel;
            std::uint8_t Next;
        };
        std::vector<TFrame> stack;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (regionSize[static_cast<std::size_t>(runRegion[i])] <= limit) continue;
            const TRun& r = runs[i];
            for (std::int32_t x = r.X0; x <= r.X1; ++x) {
                if (Labels[At(x, r.Y)] != 0) continue;
                const std::int32_t id = static_cast<std::int32_t>(Groups.size());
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
                visit(x, r.Y);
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
                    for (std::size_t j = begin; j < Gathered.size(); ++j) Labels[Gathered[j]] = -1;
                    Gathered.resize(begin);
                    continue;
                }
                Groups.push_back({At(x, r.Y), begin, Gathered.size(), false});
            }
        }
    }

    std::int32_t GroupCount() const { return static_cast<std::int32_t>(Groups.size()) - 1; }
    std::size_t GroupSize(std::int32_t g) const {
        const TGroupRange& r = Groups[static_cast<std::size_t>(g)];
        return r.End - r.Begin;
    }

    // ---- 2, 3. holes and splits, group by group ----

    // ---- 2. holes, over the whole zone at once ----
    //
    // The background (zone pixels in no group) is flooded from the zone's border through
    // the complementary connectivity; what it does not reach are holes. A hole belongs to
    // the group of the pixel above its first pixel (in row-major order): that pixel lies on
    // the hole's outer boundary, which is one connected piece of a single group. A whole
    // region whose first pixel has a hole above it lies in that hole and joins its owner.
    // For whole regions this is each feature's own holes, as a per-feature fill gives them.

    bool Background(std::int32_t x, std::int32_t y) const { return Labels[At(x, y)] <= 0; }

    // Marks with mark the background pixels joined to (x, y) that State still has at 0,
    // span by span; collects them when into is given.
    void FloodBackground(std::int32_t x, std::int32_t y, std::uint8_t mark, std::vector<TZonePixel>* into) {
        const std::int32_t reach = Options.Connectivity == 4 ? 1 : 0;  // corners join the background
        auto free = [&](std::int32_t fx, std::int32_t fy) { return State[At(fx, fy)] == 0 && Background(fx, fy); };
        Seeds.assign(1, {x, y});
        while (!Seeds.empty()) {
            const auto [sx, sy] = Seeds.back();
            Seeds.pop_back();
            if (!free(sx, sy)) continue;
            std::int32_t l = sx, r = sx;
            while (l > 0 && free(l - 1, sy)) --l;
            while (r + 1 < ZoneWidth && free(r + 1, sy)) ++r;
            for (std::int32_t fx = l; fx <= r; ++fx) {
                State[At(fx, sy)] = mark;
                if (into) into->push_back(At(fx, sy));
            }
            for (const std::int32_t ny : {sy - 1, sy + 1}) {
                if (ny < 0 || ny >= ZoneHeight) continue;
                const std::int32_t a = std::max(l - reach, 0), b = std::min(r + reach, ZoneWidth - 1);
                for (std::int32_t fx = a; fx <= b; ++fx)
                    if (free(fx, ny) && (fx == a || !free(fx - 1, ny))) Seeds.push_back({fx, ny});
            }
        }
    }

    // Owner[g]: the group g joined because it lies in that one's hole (0: none), resolved to
    // a group that joined none; HolePixels by final owner in HoleBegin.
    void FindHoles(TSegmentCounts& counts) {
        const std::size_t groups = Groups.size();
        Owner.assign(groups, 0);
        State = TBigVector<std::uint8_t>(static_cast<std::size_t>(ZoneWidth) * static_cast<std::size_t>(ZoneHeight));
        for (std::int32_t x = 0; x < ZoneWidth; ++x) {
            FloodBackground(x, 0, 1, nullptr);
            FloodBackground(x, ZoneHeight - 1, 1, nullptr);
        }
        for (std::int32_t y = 0; y < ZoneHeight; ++y) {
            FloodBackground(0, y, 1, nullptr);
            FloodBackground(ZoneWidth - 1, y, 1, nullptr);
        }
        // Each hole, found at its first pixel; its pixels remember their owner in Labels
        // (-2 - owner; -2 alone when the pixel above is in no group).
        std::vector<TZonePixel> hole;
        std::vector<std::pair<std::int32_t, TZonePixel>> owned;
        for (std::int32_t y = 1; y < ZoneHeight; ++y)
            for (std::int32_t x = 0; x < ZoneWidth; ++x) {
                if (State[At(x, y)] != 0 || !Background(x, y)) continue;
                const std::int32_t owner = std::max(Labels[At(x, y - 1)], 0);
                hole.clear();
                FloodBackground(x, y, 2, &hole);
                for (const TZonePixel p : hole) {
                    Labels[p] = -2 - owner;
                    if (owner > 0) owned.emplace_back(owner, p);
                }
            }
        // Whole regions in a hole join its owner.
        for (std::size_t g = 1; g < groups; ++g) {
            const TGroupRange& r = Groups[g];
            const std::int32_t x = XOf(static_cast<TZonePixel>(r.Key)), y = YOf(static_cast<TZonePixel>(r.Key));
            if (!r.Whole || y == 0) continue;
            const std::int32_t above = Labels[At(x, y - 1)];
            if (above <= -3) {
                Owner[g] = -2 - above;
                ++counts.Enclosed;
            }
        }
        for (std::size_t g = 1; g < groups; ++g) Owner[g] = FinalOwner(static_cast<std::int32_t>(g));
        // Hole pixels by the group that finally takes them.
        HoleBegin.assign(groups + 1, 0);
        for (auto& [owner, p] : owned) {
            owner = FinalOwner(owner);
            ++HoleBegin[static_cast<std::size_t>(owner) + 1];
        }
        for (std::size_t g = 0; g < groups; ++g) HoleBegin[g + 1] += HoleBegin[g];
        HolePixels.resize(owned.size());
        std::vector<std::size_t> at(HoleBegin.begin(), HoleBegin.end() - 1);
        for (const auto& [owner, p] : owned) HolePixels[at[static_cast<std::size_t>(owner)]++] = p;
        TBigVector<std::uint8_t>().swap(State);
    }

    // The group g finally belongs to: itself, or the owner of the hole it lies in, followed on.
    std::int32_t FinalOwner(std::int32_t g) const {
        while (Owner[static_cast<std::size_t>(g)] > 0 && Owner[static_cast<std::size_t>(g)] != g)
            g = Owner[static_cast<std::size_t>(g)];
        return g;
    }

    // ---- 3. splits, group by group ----

    void ShapeGroups(TSegmentCounts& counts) {
        const std::int32_t groups = GroupCount();
        if (Options.FillHoles) FindHoles(counts);
        // The groups that joined each one through its holes.
        std::vector<std::int32_t> memberHead(static_cast<std::size_t>(groups) + 1, 0),
            memberNext(static_cast<std::size_t>(groups) + 1, 0);
        if (Options.FillHoles)
            for (std::int32_t g = groups; g >= 1; --g) {
                const std::int32_t o = Owner[static_cast<std::size_t>(g)];
                if (o == 0 || o == g) continue;
                memberNext[static_cast<std::size_t>(g)] = memberHead[static_cast<std::size_t>(o)];
                memberHead[static_cast<std::size_t>(o)] = g;
            }
        std::vector<std::int32_t> parts;
        std::vector<TZonePixel> pixels;
        TMask mask;
        for (std::int32_t g = 1; g <= groups; ++g) {
            const TGroupRange& group = Groups[static_cast<std::size_t>(g)];
            if (Options.FillHoles && Owner[static_cast<std::size_t>(g)] != g && Owner[static_cast<std::size_t>(g)] != 0) continue;
            const bool grown = Options.FillHoles && (HoleBegin[static_cast<std::size_t>(g) + 1] > HoleBegin[static_cast<std::size_t>(g)] ||
                                                     memberHead[static_cast<std::size_t>(g)] != 0);
            // Only a whole region is split: a piece the flood limit cut off is no particle.
            const bool split = Options.SplitTouching && group.Whole;
            if (!grown && !split) {
                Pieces.push_back({group.Key, false, group.Begin, group.End});
                continue;
            }
            pixels.assign(Gathered.begin() + static_cast<std::ptrdiff_t>(group.Begin),
                          Gathered.begin() + static_cast<std::ptrdiff_t>(group.End));
            if (grown) {
                pixels.insert(pixels.end(), HolePixels.begin() + static_cast<std::ptrdiff_t>(HoleBegin[static_cast<std::size_t>(g)]),
                              HolePixels.begin() + static_cast<std::ptrdiff_t>(HoleBegin[static_cast<std::size_t>(g) + 1]));
                for (std::int32_t m = memberHead[static_cast<std::size_t>(g)]; m != 0; m = memberNext[static_cast<std::size_t>(m)]) {
                    const TGroupRange& r = Groups[static_cast<std::size_t>(m)];
                    pixels.insert(pixels.end(), Gathered.begin() + static_cast<std::ptrdiff_t>(r.Begin),
                                  Gathered.begin() + static_cast<std::ptrdiff_t>(r.End));
                }
            }
            if (!split) {
                const std::size_t from = Shaped.size();
                Shaped.insert(Shaped.end(), pixels.begin(), pixels.end());
                Pieces.push_back({group.Key, true, from, Shaped.size()});
                continue;
            }
            std::int32_t x0 = ZoneWidth, x1 = -1, y0 = ZoneHeight, y1 = -1;
            for (const TZonePixel p : pixels) {
                x0 = std::min(x0, XOf(p));
                x1 = std::max(x1, XOf(p));
                y0 = std::min(y0, YOf(p));
                y1 = std::max(y1, YOf(p));
            }
            // The box with a frame of background: mask pixel (mx, my) is zone pixel
            // (x0 - 1 + mx, y0 - 1 + my).
            mask.Reset(x1 - x0 + 3, y1 - y0 + 3);
            for (const TZonePixel p : pixels) mask.Bits[mask.Index(XOf(p) - x0 + 1, YOf(p) - y0 + 1)] = 1;
            const std::int32_t partCount = SplitByWatershed(mask, Options.Connectivity, Options.SplitDepth, parts);
            if (partCount <= 1) {
                const std::size_t from = Shaped.size();
                Shaped.insert(Shaped.end(), pixels.begin(), pixels.end());
                Pieces.push_back({group.Key, true, from, Shaped.size()});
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

    // The hull of a piece's pixels, from the first and last pixel of each of its rows, in
    // picture coordinates.
    void PieceHull(const TPiece& p, std::vector<TPoint>& hull) {
        const TZonePixel* px = PiecePixels(p);
        const std::size_t n = p.End - p.Begin;
        std::int32_t y0 = ZoneHeight, y1 = -1;
        for (std::size_t i = 0; i < n; ++i) {
            y0 = std::min(y0, YOf(px[i]));
            y1 = std::max(y1, YOf(px[i]));
        }
        const std::size_t rows = static_cast<std::size_t>(y1 - y0) + 1;
        RowLo.assign(rows, std::numeric_limits<std::int32_t>::max());
        RowHi.assign(rows, std::numeric_limits<std::int32_t>::min());
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t row = static_cast<std::size_t>(YOf(px[i]) - y0);
            RowLo[row] = std::min(RowLo[row], XOf(px[i]));
            RowHi[row] = std::max(RowHi[row], XOf(px[i]));
        }
        HullPoints.clear();
        for (std::size_t row = 0; row < rows; ++row) {
            if (RowLo[row] > RowHi[row]) continue;
            const std::int32_t y = Top + y0 + static_cast<std::int32_t>(row);
            HullPoints.push_back({Left + RowLo[row], y});
            if (RowHi[row] != RowLo[row]) HullPoints.push_back({Left + RowHi[row], y});
        }
        HullMaker.Build(HullPoints, hull);
    }

    // The farthest pixel of a feature that has just taken piece k: over all its pixels while
    // it is small, through the convex hull of its pixels once it is large, so that a feature
    // taking thousands of pieces is not scanned thousands of times (kernel/xDetectHull.h).
    void FarthestAfterMerge(TBuilt& f, std::int32_t k, const std::vector<std::int32_t>& next) {
        if (f.Hull < 0 && f.N <= 40000) {
            Farthest(f, next);
            return;
        }
        if (f.Hull < 0) {
            f.Hull = static_cast<std::int32_t>(Hulls.size());
            Hulls.emplace_back();
            for (std::int32_t j = f.First; j >= 0 && j != k; j = next[static_cast<std::size_t>(j)]) {
                PieceHull(Pieces[static_cast<std::size_t>(j)], HullScratch);
                HullMaker.Join(Hulls.back(), HullScratch);
            }
        }
        std::vector<TPoint>& hull = Hulls[static_cast<std::size_t>(f.Hull)];
        PieceHull(Pieces[static_cast<std::size_t>(k)], HullScratch);
        HullMaker.Join(hull, HullScratch);
        const double cx = Centre(f.S2X, f.N), cy = Centre(f.S2Y, f.N);
        double r2 = 0.0;
        for (const TPoint& v : hull) {
            const double q = TDot::PixelDistance2(v.x, v.y, cx, cy);
            if (q > r2) r2 = q;
        }
        if (r2 < HullExactLimit) {
            f.R2 = r2;
        } else {
            Farthest(f, next);
        }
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
                    FarthestAfterMerge(f, static_cast<std::int32_t>(k), next);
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
    // Zone pixel -> group id (from 1); -1 examined, in no group; 0 not examined (or not in
    // the band). Made only for large regions and holes.
    TBigVector<std::int32_t> Labels;
    TBigVector<TZonePixel> Gathered;   // the groups' pixels, group after group
    struct TGroupRange {
        std::int64_t Key;  // zone position of its first pixel in row-major order
        std::size_t Begin, End;
        bool Whole;        // a whole connected region (not cut by the flood limit)
    };
    std::vector<TGroupRange> Groups;   // by id; [0] unused
    // Holes: the work map of the background flood, its seeds, and what was found.
    TBigVector<std::uint8_t> State;
    std::vector<std::pair<std::int32_t, std::int32_t>> Seeds;
    std::vector<std::int32_t> Owner;
    std::vector<std::size_t> HoleBegin;
    std::vector<TZonePixel> HolePixels;
    TBigVector<TZonePixel> Shaped;     // pixels of groups that took holes or were split
    std::vector<TPiece> Pieces;
    // Hulls of large merged features, and the work space that makes them.
    THullBuilder HullMaker;
    std::vector<std::vector<TPoint>> Hulls;
    std::vector<TPoint> HullScratch, HullPoints;
    std::vector<std::int32_t> RowLo, RowHi;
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
    std::int32_t lo = filterMin, hi = filterMax;
    if (!gray || !Detect::ClipZoneAndBand(width, height, left, top, right, bottom, lo, hi)) return;
    TSegmenter(gray, width, left, top, right, bottom, static_cast<std::uint8_t>(lo), static_cast<std::uint8_t>(hi), options)
        .Run(containment, dots, outlines, c);
}
