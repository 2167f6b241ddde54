"""Shared helpers of the morvex module's tests: generated scenes, small image writers and
morvex-cli analyse --json run on the same input, for comparison."""
import json
import os
import struct
import subprocess
import zlib
from pathlib import Path

import numpy as np
import pytest

# Imported here, not skipped: a module that does not import fails every test.
import morvex  # noqa: F401

CLI = os.environ.get("MORVEX_CLI", "")
SAMPLES = Path(os.environ.get("MORVEX_SAMPLES", Path(__file__).resolve().parents[2] / "samples"))


def scene(seed, width=320, height=240, grains=60, background=40):
    """A gray scene: noisy background and bright grains (discs and ellipses, some touching,
    some cut by the border), fixed by seed."""
    rng = np.random.default_rng(seed)
    img = rng.normal(background, 8, (height, width))
    yy, xx = np.mgrid[0:height, 0:width]
    for _ in range(grains):
        cx, cy = rng.uniform(-5, width + 5), rng.uniform(-5, height + 5)
        rx, ry = rng.uniform(1.5, 9), rng.uniform(1.5, 9)
        level = rng.uniform(140, 230)
        inside = ((xx - cx) / rx) ** 2 + ((yy - cy) / ry) ** 2 <= 1.0
        img[inside] = level + rng.normal(0, 6, inside.sum())
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def write_pgm(path, a):
    a = np.ascontiguousarray(a, dtype=np.uint8)
    Path(path).write_bytes(b"P5\n%d %d\n255\n" % (a.shape[1], a.shape[0]) + a.tobytes())
    return str(path)


def write_tiff(path, pages):
    """An uncompressed 8-bit gray TIFF with one directory per array of pages."""
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    link = 4  # where the offset of the next directory goes
    for a in pages:
        a = np.ascontiguousarray(a, dtype=np.uint8)
        h, w = a.shape
        data = len(out)
        out += a.tobytes()
        if len(out) % 2:
            out += b"\x00"
        tags = [(256, 4, w), (257, 4, h), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, data),
                (277, 3, 1), (278, 4, h), (279, 4, w * h)]
        ifd = len(out)
        struct.pack_into("<I", out, link, ifd)
        out += struct.pack("<H", len(tags))
        for tag, kind, value in tags:
            out += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
        link = len(out)
        out += b"\x00\x00\x00\x00"
    Path(path).write_bytes(bytes(out))
    return str(path)


def write_png(path, a, pixels_per_metre=None):
    """An 8-bit gray PNG, with a pHYs chunk (unit: metre) when pixels_per_metre is given."""
    a = np.ascontiguousarray(a, dtype=np.uint8)
    h, w = a.shape

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + a[y].tobytes() for y in range(h))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
    if pixels_per_metre:
        png += chunk(b"pHYs", struct.pack(">IIB", pixels_per_metre, pixels_per_metre, 1))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    Path(path).write_bytes(png)
    return str(path)


class CliRun:
    def __init__(self, json_line, csv_text, report):
        self.json = json_line
        self.csv = csv_text
        self.report = report


@pytest.fixture
def cli(tmp_path):
    """Runs morvex-cli analyse --json --csv --report on one image; returns its outputs.
    Without --ini it reads an empty settings file (the defaults), never the desktop one."""
    assert CLI and os.access(CLI, os.X_OK), "MORVEX_CLI must name the built morvex-cli"
    empty = tmp_path / "empty.ini"
    empty.write_text("")

    def run(image, *args, ini=None):
        csv, report = tmp_path / "out.csv", tmp_path / "out.txt"
        cmd = [CLI, "analyse", "--ini", str(ini or empty), "--json", "--csv", str(csv), "--report", str(report),
               *args, str(image)]
        p = subprocess.run(cmd, capture_output=True, text=True)
        assert p.returncode == 0, f"{cmd}: {p.stderr}"
        return CliRun(json.loads(p.stdout), csv.read_text(), report.read_bytes().decode())

    return run
