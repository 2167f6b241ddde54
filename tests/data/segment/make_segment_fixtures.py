#!/usr/bin/python3
"""Writes segment_fixtures.txt: generated scenes with the features that scipy's
binary_fill_holes and scikit-image's watershed give for them. Run once by hand (it needs
numpy, scipy and scikit-image); the test suite reads only the text file.

For each scene:
  scene NAME WIDTH HEIGHT OPERATION CONNECTIVITY DEPTH
  HEIGHT rows of '.' (out of band) and '#' (in band)
  features COUNT
  COUNT lines "PIXELS X Y": pixel count and centre (mean of x + 0.5, y + 0.5), features in
  row-major order of their first pixel.
OPERATION is "fill" (binary_fill_holes, background joined through the neighbours the
features do not use, then the connected components) or "split" (markers: h_maxima of the
Euclidean distance transform with h = DEPTH, joined through 8 neighbours; watershed of the
negated distance inside the mask through CONNECTIVITY neighbours). Scenes where two markers
have equal heights are left out: there the two definitions of a marker differ.
"""
import numpy as np
from scipy import ndimage as ndi
from skimage.measure import label
from skimage.morphology import h_maxima
from skimage.segmentation import watershed

rng = np.random.default_rng(20261213)


def disc(mask, cx, cy, r):
    yy, xx = np.mgrid[0:mask.shape[0], 0:mask.shape[1]]
    mask |= (xx - cx) ** 2 + (yy - cy) ** 2 <= r * r


def features(labels):
    out = []
    order = []
    for lab in range(1, labels.max() + 1):
        ys, xs = np.nonzero(labels == lab)
        if len(ys) == 0:
            continue
        first = ys.min() * labels.shape[1] + xs[ys == ys.min()].min()
        order.append((first, len(ys), xs.mean() + 0.5, ys.mean() + 0.5))
    order.sort()
    return [(n, x, y) for _, n, x, y in order]


def write(out, name, mask, op, conn, depth, feats):
    h, w = mask.shape
    out.append(f"scene {name} {w} {h} {op} {conn} {depth}")
    for row in mask:
        out.append("".join("#" if v else "." for v in row))
    out.append(f"features {len(feats)}")
    for n, x, y in feats:
        out.append(f"{n} {x!r} {y!r}")


def fill_scene(out, name, mask, conn):
    # Features joined through 4 neighbours: background through 8, and the other way round.
    structure = np.ones((3, 3), bool) if conn == 4 else ndi.generate_binary_structure(2, 1)
    filled = ndi.binary_fill_holes(mask, structure=structure)
    labels = label(filled, connectivity=1 if conn == 4 else 2)
    write(out, name, mask, "fill", conn, 0, features(labels))


def equal_maxima(mask, depth):
    """True when two markers have the same height: scikit-image then keeps both even where
    the path between them dips less than the depth, where Morvex makes them one marker."""
    dist = ndi.distance_transform_edt(mask)
    markers = label(h_maxima(dist, depth), connectivity=2)
    heights = [dist[markers == k].max() for k in range(1, markers.max() + 1)]
    return len(set(heights)) < len(heights)


def split_scene(out, name, mask, conn, depth):
    dist = ndi.distance_transform_edt(mask)
    markers = label(h_maxima(dist, depth), connectivity=2)
    labels = watershed(-dist, markers, mask=mask, connectivity=1 if conn == 4 else 2)
    write(out, name, mask, "split", conn, depth, features(labels))


out = []
# Rings and blobs with holes, a dot inside a ring, a ring open at a corner.
for k in range(4):
    w, h = 48, 40
    m = np.zeros((h, w), bool)
    for _ in range(5):
        cx, cy, r = rng.uniform(8, w - 8), rng.uniform(8, h - 8), rng.uniform(3, 7)
        ring = np.zeros_like(m)
        disc(ring, cx, cy, r)
        hole = np.zeros_like(m)
        disc(hole, cx, cy, r - rng.uniform(1.2, 2.5))
        m |= ring & ~hole
    m |= rng.random((h, w)) < 0.08
    m[0, :] = m[-1, :] = False
    m[:, 0] = m[:, -1] = False
    for conn in (4, 8):
        fill_scene(out, f"rings{k}", m, conn)
# Touching discs: two or three overlapping discs per blob, blobs apart; scenes where two
# markers have equal heights are made again.
k = 0
while k < 6:
    w, h = 80, 44
    m = np.zeros((h, w), bool)
    for bx in (20, 60):
        cx, cy = bx + rng.uniform(-3, 3), 22 + rng.uniform(-3, 3)
        for _ in range(int(rng.integers(2, 4))):
            disc(m, cx + rng.uniform(-9, 9), cy + rng.uniform(-8, 8), rng.uniform(5, 10))
    m[0, :] = m[-1, :] = False
    m[:, 0] = m[:, -1] = False
    if equal_maxima(m, 1.5) or equal_maxima(m, 0.5):
        continue
    for conn, depth in ((4, 1.5), (8, 0.5)):
        split_scene(out, f"discs{k}", m, conn, depth)
    k += 1

with open(__file__.replace("make_segment_fixtures.py", "segment_fixtures.txt"), "w") as f:
    f.write("\n".join(out) + "\n")
