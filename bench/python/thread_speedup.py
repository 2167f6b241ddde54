#!/usr/bin/python3
"""How much two Python threads gain over one when each analyses its own images with
morvex.analyse (which runs without the GIL). Not a test: it prints the times and the
speed-up; results of both runs are checked to be identical.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/thread_speedup.py [--images 4] [--repeat 3]
"""
import argparse
import os
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import morvex


def grains_image(seed, width=3264, height=2448, grains=20000):
    """About 8 megapixels: noisy background with bright discs, fixed by seed."""
    rng = np.random.default_rng(seed)
    img = rng.normal(40, 8, (height, width)).astype(np.float32)
    r_max = 9
    yy, xx = np.mgrid[-r_max:r_max + 1, -r_max:r_max + 1]
    for cx, cy, r, level in zip(rng.integers(r_max, width - r_max, grains), rng.integers(r_max, height - r_max, grains),
                                rng.uniform(1.5, r_max, grains), rng.uniform(140, 230, grains)):
        patch = img[cy - r_max:cy + r_max + 1, cx - r_max:cx + r_max + 1]
        patch[xx * xx + yy * yy <= r * r] = level
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def analyse(a):
    return morvex.analyse(a, band=(100, 255))


def timed(fn):
    """Wall time, process CPU time and what fn returned."""
    wall, cpu = time.perf_counter(), time.process_time()
    out = fn()
    return (time.perf_counter() - wall, time.process_time() - cpu), out


def control_speedup(size=200_000_000):
    """What two threads gain on this machine right now with work known to run without the
    GIL (hashlib over a large buffer): other programs on the cores lower both figures."""
    import hashlib
    data = bytes(size)
    digest = lambda _: hashlib.sha256(data).digest()
    with ThreadPoolExecutor(2) as pool:
        (one, _), _ = timed(lambda: [digest(0), digest(1)])
        (two, _), _ = timed(lambda: list(pool.map(digest, [0, 1])))
    return one / two


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--images", type=int, default=4)
    parser.add_argument("--repeat", type=int, default=3, help="best of this many runs")
    args = parser.parse_args()
    images = [grains_image(seed) for seed in range(args.images)]
    print(f"{len(images)} images of {images[0].shape[1]} x {images[0].shape[0]} pixels, "
          f"{os.cpu_count()} cores, morvex {morvex.__version__}")
    load = os.getloadavg()[0]
    analyse(images[0])  # warm-up
    one, two = [], []
    for _ in range(args.repeat):
        t, alone = timed(lambda: [analyse(a) for a in images])
        one.append(t)
        with ThreadPoolExecutor(2) as pool:
            t, together = timed(lambda: list(pool.map(analyse, images)))
        two.append(t)
        for a, b in zip(alone, together):
            assert (a.number, a.mean_radius, a.filling, a.mean_distance) == (b.number, b.mean_radius, b.filling,
                                                                               b.mean_distance)
    print(f"features per image: {[r.dots_found for r in alone]}")
    for label, runs in [("1 thread ", one), ("2 threads", two)]:
        wall, cpu = min(runs)
        print(f"{label}: {wall:.3f} s wall, {cpu:.3f} s CPU ({cpu / wall:.2f} cores busy; best of {args.repeat})")
    print(f"speed-up : {min(one)[0] / min(two)[0]:.2f}x   (load average before: {load:.2f})")
    print(f"control  : hashlib in 2 threads gains {control_speedup():.2f}x over 1 on this machine now")


if __name__ == "__main__":
    main()
