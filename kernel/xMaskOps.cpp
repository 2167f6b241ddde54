#include "kernel/xMaskOps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace {

// Neighbour offsets (dx, dy): the four edge neighbours first, then the four corners.
constexpr std::int32_t NX[8] = {0, -1, 1, 0, -1, 1, -1, 1};
constexpr std::int32_t NY[8] = {-1, 0, 0, 1, -1, -1, 1, 1};

// The neighbours in row-major order of their offsets: up, left, right, down for 4; the row
// above, left, right and the row below for 8.
constexpr std::int32_t OrderedX4[4] = {0, -1, 1, 0};
constexpr std::int32_t OrderedY4[4] = {-1, 0, 0, 1};
constexpr std::int32_t OrderedX8[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr std::int32_t OrderedY8[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

bool Inside(const TMask& m, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < m.Width && y < m.Height;
}

// One-dimensional squared distance transform of f (n values) into d: the lower envelope of
// the parabolas (q - p)^2 + f[p].
void Envelope(const std::int64_t* f, std::int32_t n, std::int64_t* d, std::vector<std::int32_t>& v,
              std::vector<double>& z) {
    v.resize(static_cast<std::size_t>(n));
    z.resize(static_cast<std::size_t>(n) + 1);
    std::int32_t k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    auto meet = [&](std::int32_t q, std::int32_t p) {
        return (static_cast<double>(f[q] + std::int64_t{q} * q) - static_cast<double>(f[p] + std::int64_t{p} * p)) /
               (2.0 * (q - p));
    };
    for (std::int32_t q = 1; q < n; ++q) {
        double s = meet(q, v[k]);
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (std::int32_t q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        const std::int64_t dq = q - v[k];
        d[q] = dq * dq + f[v[k]];
    }
}

}  // namespace

void SquaredDistances(const TMask& mask, std::vector<std::int64_t>& d2) {
    const std::int32_t w = mask.Width, h = mask.Height;
    const std::int64_t far = (std::int64_t{w} + h) * (std::int64_t{w} + h);
    d2.assign(mask.Bits.size(), 0);
    // Columns: squared distance to the nearest background pixel of the same column.
    for (std::int32_t x = 0; x < w; ++x) {
        std::int64_t run = far;
        for (std::int32_t y = 0; y < h; ++y) {
            run = mask.Bits[mask.Index(x, y)] ? run + 1 : 0;
            d2[mask.Index(x, y)] = run;
        }
        run = far;
        for (std::int32_t y = h - 1; y >= 0; --y) {
            run = mask.Bits[mask.Index(x, y)] ? run + 1 : 0;
            std::int64_t& d = d2[mask.Index(x, y)];
            d = std::min(d, run);
        }
        for (std::int32_t y = 0; y < h; ++y) {
            std::int64_t& d = d2[mask.Index(x, y)];
            d = d >= far ? far * far : d * d;
        }
    }
    // Rows: the lower envelope of the column distances.
    std::vector<std::int64_t> f(static_cast<std::size_t>(w)), out(static_cast<std::size_t>(w));
    std::vector<std::int32_t> v;
    std::vector<double> z;
    for (std::int32_t y = 0; y < h; ++y) {
        std::int64_t* row = d2.data() + mask.Index(0, y);
        std::copy(row, row + w, f.begin());
        Envelope(f.data(), w, out.data(), v, z);
        std::copy(out.begin(), out.end(), row);
    }
}

std::int32_t SplitByWatershed(const TMask& mask, std::int32_t connectivity, double depth,
                              std::vector<std::int32_t>& parts) {
    const std::int32_t w = mask.Width;
    const std::size_t n = mask.Bits.size();
    // Working memory kept from one feature to the next: the split runs once per feature.
    thread_local std::vector<std::int64_t> d2;
    thread_local std::vector<std::uint8_t> seen;
    thread_local std::vector<std::int32_t> stack;
    SquaredDistances(mask, d2);
    auto f = [&](std::size_t i) { return std::sqrt(static_cast<double>(d2[i])); };
    parts.assign(n, 0);

    // A feature with a single regional maximum of its distance (plateaus joined through 8
    // neighbours, no higher neighbour) has a single marker whatever the depth: most grains.
    {
        seen.assign(n, 0);
        std::int32_t maxima = 0;
        for (std::size_t i = 0; i < n && maxima < 2; ++i) {
            if (!mask.Bits[i] || seen[i]) continue;
            const std::int64_t level = d2[i];
            bool highest = true;
            seen[i] = 1;
            stack.assign(1, static_cast<std::int32_t>(i));
            while (!stack.empty()) {
                const std::int32_t p = stack.back();
                stack.pop_back();
                const std::int32_t x = p % w, y = p / w;
                for (std::int32_t k = 0; k < 8; ++k) {
                    const std::int32_t nx = x + NX[k], ny = y + NY[k];
                    if (!Inside(mask, nx, ny)) continue;
                    const std::size_t j = mask.Index(nx, ny);
                    if (d2[j] > level) highest = false;
                    if (d2[j] != level || seen[j] || !mask.Bits[j]) continue;
                    seen[j] = 1;
                    stack.push_back(static_cast<std::int32_t>(j));
                }
            }
            maxima += highest;
        }
        if (maxima <= 1) {
            for (std::size_t i = 0; i < n; ++i) parts[i] = mask.Bits[i] ? 1 : 0;
            return 1;
        }
    }

    // Markers: the tops (regional-maximum plateaus) of maxima at least depth deep: every
    // path from the top to a strictly higher maximum dips at least depth below it (the
    // feature's highest maximum always is one). Tops of equal height joined by a path that
    // dips less than depth make one marker: two equal halves of one grain are not two.
    // Found by merging the pixels' components in decreasing distance (8 neighbours): where
    // two components meet, the one with the lower peak ends there, and its top is a marker
    // when its peak stands depth above the meeting level.
    const double tolerance = 1e-9 * std::max(1.0, depth);
    std::vector<std::pair<std::int64_t, std::int32_t>> order;
    for (std::size_t i = 0; i < n; ++i)
        if (mask.Bits[i]) order.emplace_back(-d2[i], static_cast<std::int32_t>(i));
    std::sort(order.begin(), order.end());
    // Components: union-find over pixels (-1: not reached yet), peak and pending top group
    // at the root. Groups: union-find over top groups; state 0 pending, 1 marker, 2 dropped.
    std::vector<std::int32_t> parent(n, -1), groupOf(n, -1);
    std::vector<double> peak(n, 0.0);
    std::vector<std::int32_t> groupParent;
    std::vector<std::uint8_t> groupState;
    auto find = [](std::vector<std::int32_t>& up, std::int32_t i) {
        while (up[static_cast<std::size_t>(i)] != i) {
            const std::int32_t next = up[static_cast<std::size_t>(i)];
            up[static_cast<std::size_t>(i)] = up[static_cast<std::size_t>(next)];
            i = next;
        }
        return i;
    };
    auto rootGroup = [&](std::int32_t root) { return find(groupParent, groupOf[static_cast<std::size_t>(root)]); };
    // Root b's component ends in root a's at level: its top is kept, joined or dropped.
    auto merge = [&](std::int32_t a, std::int32_t b, double level) {
        if (peak[static_cast<std::size_t>(b)] > peak[static_cast<std::size_t>(a)]) std::swap(a, b);
        const double dip = peak[static_cast<std::size_t>(b)] - level;
        const std::int32_t ga = rootGroup(a), gb = rootGroup(b);
        if (peak[static_cast<std::size_t>(a)] == peak[static_cast<std::size_t>(b)] && dip < depth - tolerance) {
            groupParent[static_cast<std::size_t>(gb)] = ga;  // one top
        } else {
            groupState[static_cast<std::size_t>(gb)] = dip >= depth - tolerance ? 1 : 2;
        }
        parent[static_cast<std::size_t>(b)] = a;
        return a;
    };
    for (const auto& [negated, i] : order) {
        const double level = f(static_cast<std::size_t>(i));
        const std::int32_t x = i % w, y = i / w;
        std::int32_t root = -1;
        for (std::int32_t k = 0; k < 8; ++k) {
            const std::int32_t nx = x + NX[k], ny = y + NY[k];
            if (!Inside(mask, nx, ny)) continue;
            const std::size_t j = mask.Index(nx, ny);
            if (parent[j] < 0) continue;
            const std::int32_t r = find(parent, static_cast<std::int32_t>(j));
            if (root < 0) {
                root = r;
            } else if (r != root) {
                root = merge(root, r, level);
            }
        }
        if (root < 0) {
            // A new top.
            parent[static_cast<std::size_t>(i)] = i;
            peak[static_cast<std::size_t>(i)] = level;
            groupOf[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(groupParent.size());
            groupParent.push_back(static_cast<std::int32_t>(groupParent.size()));
            groupState.push_back(0);
            continue;
        }
        parent[static_cast<std::size_t>(i)] = root;
        // On its component's top plateau the pixel is part of the top.
        if (peak[static_cast<std::size_t>(root)] == level) groupOf[static_cast<std::size_t>(i)] = groupOf[static_cast<std::size_t>(root)];
    }
    // What is left pending is the highest maximum's top.
    for (std::size_t g = 0; g < groupParent.size(); ++g)
        if (groupParent[g] == static_cast<std::int32_t>(g) && groupState[g] == 0) groupState[g] = 1;
    // Marker numbers in row-major order of their first pixel.
    std::vector<std::int32_t> markerOf(groupParent.size(), 0);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (groupOf[i] < 0) continue;
        const std::int32_t g = find(groupParent, groupOf[i]);
        if (groupState[static_cast<std::size_t>(g)] != 1) continue;
        if (markerOf[static_cast<std::size_t>(g)] == 0) markerOf[static_cast<std::size_t>(g)] = ++count;
        parts[i] = markerOf[static_cast<std::size_t>(g)];
    }
    if (count <= 1) {
        for (std::size_t i = 0; i < n; ++i) parts[i] = mask.Bits[i] ? 1 : 0;
        return 1;
    }

    // Flooding from the markers by decreasing distance; among equal distances the pixel
    // queued first goes first (markers before all others, in row-major order). A pixel
    // takes the basin of the pixel that queued it.
    struct TQueued {
        std::int64_t Key;   // -d2: lowest first
        std::int64_t Age;
        std::int32_t Index;
        bool operator>(const TQueued& o) const {
            if (Key != o.Key) return Key > o.Key;
            if (Age != o.Age) return Age > o.Age;
            return Index > o.Index;
        }
    };
    std::priority_queue<TQueued, std::vector<TQueued>, std::greater<TQueued>> queue;
    for (std::size_t i = 0; i < n; ++i)
        if (parts[i]) queue.push({-d2[i], 0, static_cast<std::int32_t>(i)});
    const std::int32_t* ox = connectivity == 8 ? OrderedX8 : OrderedX4;
    const std::int32_t* oy = connectivity == 8 ? OrderedY8 : OrderedY4;
    const std::int32_t neighbours = connectivity == 8 ? 8 : 4;
    std::int64_t age = 1;
    while (!queue.empty()) {
        const TQueued q = queue.top();
        queue.pop();
        const std::int32_t x = q.Index % w, y = q.Index / w;
        for (std::int32_t k = 0; k < neighbours; ++k) {
            const std::int32_t nx = x + ox[k], ny = y + oy[k];
            if (!Inside(mask, nx, ny)) continue;
            const std::size_t j = mask.Index(nx, ny);
            if (parts[j] || !mask.Bits[j]) continue;
            parts[j] = parts[static_cast<std::size_t>(q.Index)];
            queue.push({-d2[j], age++, static_cast<std::int32_t>(j)});
        }
    }
    return count;
}

void TraceOutline(const TMask& mask, std::int32_t connectivity, std::int32_t dx, std::int32_t dy,
                  TOutline& outline) {
    outline.Points.clear();
    outline.Loops.clear();
    const std::int32_t w = mask.Width, h = mask.Height;
    auto in = [&](std::int32_t x, std::int32_t y) { return Inside(mask, x, y) && mask.Bits[mask.Index(x, y)] != 0; };
    // Directions 0 right, 1 down, 2 left, 3 up (clockwise on screen). The edge leaving
    // corner (vx, vy) in direction d exists when the pixel on its right is in the feature
    // and the one on its left is not.
    auto leaves = [&](std::int32_t vx, std::int32_t vy, std::int32_t d) {
        switch (d) {
            case 0: return in(vx, vy) && !in(vx, vy - 1);
            case 1: return in(vx - 1, vy) && !in(vx, vy);
            case 2: return in(vx - 1, vy - 1) && !in(vx - 1, vy);
            default: return in(vx, vy - 1) && !in(vx - 1, vy - 1);
        }
    };
    constexpr std::int32_t DX[4] = {1, 0, -1, 0};
    constexpr std::int32_t DY[4] = {0, 1, 0, -1};
    // Pixels whose top edge a loop has taken.
    std::vector<std::uint8_t> topDone(mask.Bits.size(), 0);
    // At a corner where two pixels meet diagonally, 4-connectivity keeps them apart (turn
    // right first), 8-connectivity joins them (turn left first).
    const std::int32_t turns4[3] = {1, 0, 3};
    const std::int32_t turns8[3] = {3, 0, 1};
    const std::int32_t* turns = connectivity == 8 ? turns8 : turns4;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            if (!in(x, y) || in(x, y - 1) || topDone[mask.Index(x, y)]) continue;
            outline.Loops.push_back(static_cast<std::int32_t>(outline.Points.size()));
            const std::int32_t sx = x, sy = y;
            std::int32_t vx = x, vy = y, d = 0;
            do {
                if (d == 0) topDone[mask.Index(vx, vy)] = 1;
                vx += DX[d];
                vy += DY[d];
                std::int32_t next = -1;
                for (std::int32_t t = 0; t < 3; ++t) {
                    const std::int32_t c = (d + turns[t]) & 3;
                    if (leaves(vx, vy, c)) {
                        next = c;
                        break;
                    }
                }
                if (next < 0) return;  // cannot happen: every corner entered has an edge leaving it
                if (next != d) outline.Points.push_back({vx + dx, vy + dy});
                d = next;
            } while (!(vx == sx && vy == sy && d == 0));
        }
    }
}
