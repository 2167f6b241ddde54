"""The morvex module against morvex-cli analyse --json on the same input: totals to the
last bit, per-feature values, distributions, Stats values and report; array views; threads;
errors."""
import os
import shutil
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import morvex
from conftest import SAMPLES, scene, write_pgm, write_png, write_tiff

TOTALS = ["number", "mean_radius", "filling", "mean_distance", "zone_area", "filled_area"]
PLAIN_SEGMENTATION = {"fill_holes": False, "split_touching": False, "split_depth": 1.0, "exclude_edge": False,
                      "flood_limit": 10000, "connectivity": 4, "edge_dropped": 0}
FEATURES = ["x", "y", "max_radius", "fill_radius", "filling", "distance", "area", "pixel_count", "passes"]


def report_lines(text, name=True):
    """The report without its date line (and without the file name line for arrays)."""
    skip = (" Date/Time",) if name else (" Date/Time", " File Name")
    return [line for line in text.split("\r\n") if not line.startswith(skip)]


def assert_matches_cli(r, run, same_name=True):
    j = run.json
    for key in TOTALS:
        assert getattr(r, key) == j["results"][key], key  # bit for bit
        assert type(getattr(r, key)) is type(j["results"][key]), key
    assert (r.unit, r.factor, r.scale_source) == (j["unit"], j["factor"], j["scale_source"])
    assert (r.width, r.height, r.dots_found) == (j["width"], j["height"], j["dots_found"])
    left, top, right, bottom = j["zone"]
    assert r.zone == (left, top, right - left + 1, bottom - top + 1)
    assert r.band == tuple(j["band"]) and r.gray == tuple(j["gray"])
    assert r.auto_band == j.get("auto_band")
    for name in ["radius", "distance", "area"]:
        got = getattr(r, name + "_distribution")
        assert got.dtype == np.float64 and got.ndim == 2 and got.shape[1] == 2
        assert np.array_equal(got, np.array(j["series"][name], dtype=np.float64).reshape(-1, 2)), name
    assert r.stats == j["stats"]
    assert r.segmentation == j.get("segmentation", PLAIN_SEGMENTATION)
    # The CLI's CSV lists the passing features, numbered from 1 in detection order.
    rows = [line.split(",") for line in run.csv.splitlines()[1:]]
    f = r.features
    assert all(len(f[k]) == r.dots_found for k in FEATURES)
    assert f["passes"].dtype == np.bool_ and int(f["passes"].sum()) == r.number == len(rows)
    assert [int(row[0]) for row in rows] == list(np.flatnonzero(f["passes"]) + 1)
    for col, key in enumerate(FEATURES[:-1], start=1):
        cli_values = np.array([float(row[col]) for row in rows])
        assert np.array_equal(f[key][f["passes"]], cli_values), key
    assert report_lines(r.report, same_name) == report_lines(run.report, same_name)


def assert_same(a, b, same_name=True):
    """Two results identical in every value."""
    for key in TOTALS + ["unit", "factor", "scale_source", "zone", "band", "gray", "auto_band", "width", "height",
                         "dots_found", "stats"]:
        assert getattr(a, key) == getattr(b, key), key
    for key in FEATURES:
        assert np.array_equal(a.features[key], b.features[key]), key
    for name in ["radius", "distance", "area"]:
        assert np.array_equal(getattr(a, name + "_distribution"), getattr(b, name + "_distribution"))
    assert report_lines(a.report, same_name) == report_lines(b.report, same_name)


def test_sample_with_its_settings_matches_cli_and_leaves_the_file_alone(cli, tmp_path):
    ini = tmp_path / "morvex.ini"
    shutil.copy(SAMPLES / "morvex.ini", ini)
    os.chmod(ini, 0o444)
    before = (ini.read_bytes(), ini.stat().st_mtime_ns)
    image = SAMPLES / "sample.png"
    run = cli(image, ini=ini)

    by_path = morvex.analyse(str(image), settings=ini)
    assert by_path.number > 50 and by_path.scale_source == "mark"
    assert (by_path.page, by_path.pages) == (1, 1)
    assert_matches_cli(by_path, run)
    # The gray picture read_image gives is the one the analysis reads.
    gray = morvex.read_image(image)
    assert gray.dtype == np.uint8 and gray.shape == (run.json["height"], run.json["width"])
    by_array = morvex.analyse(gray, settings=str(ini))
    assert (by_array.page, by_array.pages) == (None, None)
    assert_matches_cli(by_array, run, same_name=False)
    assert (ini.read_bytes(), ini.stat().st_mtime_ns) == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["empty.ini", "morvex.ini", "out.csv", "out.txt"]


# Keywords and the CLI options they stand for. Unless a case sets its own band, grains are
# analysed in 100..255 (the default band also takes the background).
GRAINS = ({"band": (100, 255)}, ["--band", "100,255"])
CASES = [
    ({}, []),
    GRAINS,
    ({"zone": (20, 10, 150, 120)}, ["--zone", "20,10,169,129"]),
    ({"zone": (250, 150, 200, 200)}, ["--zone", "250,150,449,349"]),  # cut by the border
    ({"band": (235, 255)}, ["--band", "235,255"]),  # above the scene: no feature
    ({"fill_filter": "off", "radial_filter": 10}, ["--fill-filter", "off", "--radial-filter", "10"]),
    ({"fill_filter": 80, "radial_filter": False}, ["--fill-filter", "80", "--radial-filter", "off"]),
    ({"fill_radius": False, "containment": True}, ["--fill-radius", "off", "--containment", "on"]),
    ({"mark": (10, 190, 110, 190), "value": 1, "unit": "nm"},
     ["--mark", "10,190,110,190", "--value", "1", "--unit", "nm"]),
    ({"mark": (5, 5, 5, 105), "vertical": True, "value": 3, "unit": "mm", "fill_radius": "off"},
     ["--mark", "5,5,5,105", "--vertical", "--value", "3", "--unit", "mm", "--fill-radius", "off"]),
    ({"band": "auto:otsu"}, ["--band", "auto:otsu"]),
    ({"band": "auto:triangle:dark", "fill_filter": "off"}, ["--band", "auto:triangle:dark", "--fill-filter", "off"]),
    ({"fill_holes": True, "split_touching": True, "split_depth": 2.5},
     ["--fill-holes", "on", "--split-touching", "on", "--split-depth", "2.5"]),
    ({"exclude_edge": True, "zone": (20, 10, 150, 120), "containment": True},
     ["--exclude-edge", "on", "--zone", "20,10,169,129", "--containment", "on"]),
    ({"flood_limit": 0, "connectivity": 8, "band": (30, 255)}, ["--flood-limit", "0", "--connectivity", "8", "--band", "30,255"]),
]


@pytest.mark.parametrize("seed", [1, 2])
@pytest.mark.parametrize("keywords,options", CASES, ids=[" ".join(c[1]) or "defaults" for c in CASES])
def test_generated_scene_matches_cli(cli, tmp_path, seed, keywords, options):
    if keywords and "band" not in keywords:
        keywords, options = {**GRAINS[0], **keywords}, GRAINS[1] + options
    a = scene(seed, grains=30 if seed == 1 else 120)
    run = cli(write_pgm(tmp_path / "scene.pgm", a), *options)
    r = morvex.analyse(a, **keywords)
    assert_matches_cli(r, run, same_name=False)
    if "zone" in keywords and keywords["zone"][0] < 200:
        assert r.zone == keywords["zone"]


def test_settings_file_under_the_keywords_matches_cli(cli, tmp_path):
    ini = tmp_path / "lab.ini"
    ini.write_text("[PICTURE]\nFilterMin=90\nFilterMax=250\n[ZONE]\nLeft=5\nTop=6\nRight=300\nBottom=200\n"
                   "[KERNEL]\nFBarrier=30\nRBarrier=40\n[SCALE]\nDims=2\nValue=1\nLMX=0\nLMY=0\nRMX=80\nRMY=0\n")
    a = scene(3)
    path = write_pgm(tmp_path / "scene.pgm", a)
    assert_matches_cli(morvex.analyse(a, settings=ini), cli(path, ini=ini), same_name=False)
    over = morvex.analyse(path, settings=ini, zone=(0, 0, 100, 100), fill_filter="off")
    assert_matches_cli(over, cli(path, "--zone", "0,0,99,99", "--fill-filter", "off", ini=ini))
    assert over.zone == (0, 0, 100, 100) and over.unit == "mm"


def test_pages_and_the_scale_a_file_records_match_cli(cli, tmp_path):
    pages = [scene(4, 160, 120, grains=10), scene(5, 160, 120, grains=40)]
    stack = write_tiff(tmp_path / "stack.tif", pages)
    second = morvex.analyse(stack, page=2, band=(120, 255))
    run = cli(stack, "--page", "2", "--band", "120,255")
    assert_matches_cli(second, run)
    assert (second.page, second.pages) == (run.json["page"], run.json["pages"]) == (2, 2)
    assert np.array_equal(morvex.read_image(stack, page=2), pages[1])
    assert second.number > 5
    assert_same(second, morvex.analyse(pages[1], band=(120, 255)), same_name=False)

    png = write_png(tmp_path / "calibrated.png", pages[0], pixels_per_metre=4_000_000)  # 0.25 um a pixel
    by_file = morvex.analyse(png, scale="file")
    assert_matches_cli(by_file, cli(png, "--scale-from-file"))
    assert (by_file.scale_source, by_file.unit, by_file.factor) == ("file", "um", 0.25)
    assert np.array_equal(morvex.read_image(png), pages[0])


def test_array_views_analyse_as_their_copies():
    base = scene(6, 330, 250)
    views = {
        "every other row, from column 1": base[::2, 1:],
        "flipped": base[::-1, ::-1],
        "every third column": base[:, ::3],
        "transposed": base.T,
        "column-major": np.asfortranarray(base),
        "one row repeated": np.broadcast_to(base[100], (40, base.shape[1])),
        "one column repeated": np.broadcast_to(base[:, 7:8], (base.shape[0], 30)),
        "read-only": np.frombuffer(base.tobytes(), dtype=np.uint8).reshape(base.shape),
    }
    for name, view in views.items():
        r = morvex.analyse(view, band=(120, 255))
        assert (r.width, r.height) == (view.shape[1], view.shape[0]) and r.dots_found > 0, name
        assert_same(r, morvex.analyse(np.ascontiguousarray(view), band=(120, 255)))


def test_two_threads_give_the_results_of_one():
    images = [scene(10 + i, 400, 300, grains=150) for i in range(6)]
    alone = [morvex.analyse(a, band="auto:otsu") for a in images]
    with ThreadPoolExecutor(2) as pool:
        together = list(pool.map(lambda a: morvex.analyse(a, band="auto:otsu"), images * 2))
    for i, r in enumerate(together):
        assert_same(r, alone[i % len(images)])


def test_to_pandas_is_the_feature_table(monkeypatch):
    r = morvex.analyse(scene(7))
    frame = r.to_pandas()
    assert list(frame.columns) == FEATURES and list(frame.index) == list(range(1, r.dots_found + 1))
    for key in FEATURES:
        assert np.array_equal(frame[key].to_numpy(), r.features[key])
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now fails
    with pytest.raises(ImportError, match="needs pandas"):
        r.to_pandas()


ERRORS = [
    ({"zone": (1, 2, 3)}, ValueError, "--zone needs 4 comma-separated integers"),
    ({"zone": (0, 0, 0, 5)}, ValueError, "width and height must be at least 1"),
    ({"zone": (0, 0, 2**40, 5)}, ValueError, "--zone: .* is not an integer"),
    ({"zone": "0,0,5,5"}, TypeError, "zone must be a tuple of integers"),
    ({"zone": (0, 0, 5.5, 5)}, TypeError, "zone: float is not an integer"),
    ({"band": (10, 300)}, ValueError, "--band must be MIN,MAX with 0 <= MIN <= MAX <= 255"),
    ({"band": (200, 100)}, ValueError, "--band must be MIN,MAX"),
    ({"band": "auto:nope"}, ValueError, 'unknown automatic threshold method "nope"'),
    ({"band": "auto:otsu:grey"}, ValueError, "is neither dark nor bright"),
    ({"mark": (1, 2, 3, 4, 5)}, ValueError, "--mark needs 4 comma-separated integers"),
    ({"unit": "km"}, ValueError, "--unit must be one of nm, um, mm, cm, m"),
    ({"unit": 3}, TypeError, "unit must be a str"),
    ({"value": 10}, ValueError, "value must be 0..9"),
    ({"fill_filter": 101}, ValueError, "--fill-filter must be 0..100 or off"),
    ({"radial_filter": "none"}, ValueError, "--radial-filter"),
    ({"fill_filter": 1.5}, TypeError, "fill_filter: float is not an integer"),
    ({"fill_radius": "maybe"}, ValueError, "--fill-radius must be on or off"),
    ({"containment": 1}, TypeError, "containment must be True, False"),
    ({"vertical": "yes"}, TypeError, "vertical must be True or False"),
    ({"scale": "mark"}, ValueError, 'scale must be None or "file"'),
    ({"page": 2}, ValueError, "page applies to an image file"),
    ({"max_pixels": 0}, ValueError, "max_pixels must be 1..2147483647"),
    ({"connectivity": 6}, ValueError, "connectivity must be 4 or 8"),
    ({"split_depth": 0}, ValueError, "split_depth must be a positive number"),
    ({"split_depth": "deep"}, TypeError, "split_depth must be a number"),
    ({"flood_limit": -1}, ValueError, "flood_limit must be 0"),
    ({"fill_holes": "maybe"}, ValueError, "--fill-holes must be on or off"),
    ({"max_pixels": 100}, ValueError, r"image too large: 320 x 240 \(limit 100 pixels\)"),
]


def test_segmentation_options_change_the_features_and_are_recorded():
    # Two touching discs, a ring with a hole, and a grain cut by the zone's border.
    yy, xx = np.mgrid[0:80, 0:120]
    a = np.full((80, 120), 20, np.uint8)
    for cx, cy in ((30, 30), (45, 38)):
        a[(xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2 <= 9.5 ** 2] = 200
    d2 = (xx + 0.5 - 90) ** 2 + (yy + 0.5 - 30) ** 2
    a[(d2 <= 10 ** 2) & (d2 >= 6 ** 2)] = 200
    a[60:70, 0:8] = 200
    kw = dict(band=(100, 255), fill_filter="off", radial_filter="off")
    plain = morvex.analyse(a, **kw)
    assert plain.dots_found == 3
    assert plain.segmentation == PLAIN_SEGMENTATION
    def ring_pixels(r):
        return int(r.features["pixel_count"][np.argmin(np.abs(r.features["x"] - 90))])

    filled = morvex.analyse(a, fill_holes=True, **kw)
    assert ring_pixels(filled) == ring_pixels(plain) + np.count_nonzero(d2 < 6 ** 2)
    split = morvex.analyse(a, split_touching=True, **kw)
    assert split.dots_found == 4
    edge = morvex.analyse(a, exclude_edge=True, **kw)
    assert edge.dots_found == 2 and edge.segmentation["edge_dropped"] == 1


@pytest.mark.parametrize("keywords,kind,message", ERRORS, ids=[str(e[0]) for e in ERRORS])
def test_bad_keywords_are_refused_with_the_cli_messages(keywords, kind, message):
    with pytest.raises(kind, match=message):
        morvex.analyse(scene(8), **keywords)


def test_bad_images_are_refused_clearly(tmp_path):
    good = scene(9, 40, 30)
    not_png = tmp_path / "fake.png"
    not_png.write_bytes(b"this is no picture")
    flat = np.full((20, 20), 77, np.uint8)
    cases = [
        (lambda: morvex.analyse(good.astype(np.float64)), TypeError, "numpy.uint8 array .*float64"),
        (lambda: morvex.analyse(good.astype(np.uint16)), TypeError, "numpy.uint8 array .*uint16"),
        (lambda: morvex.analyse(np.stack([good, good], axis=2)), ValueError, "2-D numpy.uint8 array .*3-D"),
        (lambda: morvex.analyse(good[0]), ValueError, "1-D"),
        (lambda: morvex.analyse(good[:0]), ValueError, "image has no pixels"),
        (lambda: morvex.analyse(good.tolist()), TypeError, "path or a 2-D numpy.uint8 array, not list"),
        (lambda: morvex.analyse(flat, band="auto:otsu"), ValueError, "single gray level"),
        (lambda: morvex.analyse(tmp_path / "missing.png"), OSError, "missing.png: file not found"),
        (lambda: morvex.analyse(str(not_png)), OSError, "fake.png: not a PNG file"),
        (lambda: morvex.read_image(not_png), OSError, "fake.png: not a PNG file"),
        (lambda: morvex.read_image(tmp_path / "missing.png"), OSError, "missing.png"),
        (lambda: morvex.read_image(42), TypeError, "path must be a path"),
        (lambda: morvex.read_image(write_pgm(tmp_path / "one.pgm", good), page=2), OSError,
         "page 2 of 1 does not exist"),
        (lambda: morvex.analyse(good, settings=tmp_path / "none.ini"), FileNotFoundError,
         "settings file not found: .*none.ini"),
    ]
    for call, kind, message in cases:
        with pytest.raises(kind, match=message):
            call()
