"""The Snakemake workflow (workflow/Snakefile) run locally over a few generated images:
the merged tables agree with every image's own outputs, a second run does nothing, a newer
input reruns exactly what depends on it, and a bad image fails only its own job.

Run with Debian's Python (numpy, pytest and snakemake are installed there):
    MORVEX_CLI=build/bin/morvex-cli /usr/bin/python3 -m pytest tests/workflow
"""

import csv
import json
import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

SOURCE = Path(__file__).resolve().parents[2]
SNAKEFILE = SOURCE / "workflow" / "Snakefile"
CLI = Path(os.environ.get("MORVEX_CLI", SOURCE / "build" / "bin" / "morvex-cli")).resolve()
OPTIONS = "--band 100,255"


def write_pgm(path, seed, size=64, discs=6):
    """A dark, slightly noisy picture with bright discs of radius 2..6 at random places."""
    rng = np.random.default_rng(seed)
    img = rng.integers(10, 40, size=(size, size), dtype=np.uint8)
    yy, xx = np.mgrid[0:size, 0:size]
    for _ in range(discs):
        cx, cy = rng.integers(8, size - 8, size=2)
        r = rng.integers(2, 7)
        img[(xx - cx) ** 2 + (yy - cy) ** 2 <= r * r] = rng.integers(150, 250)
    path.write_bytes(b"P5\n%d %d\n255\n" % (size, size) + img.tobytes())


# The zone comes from the settings file and the band from the options, so the JSON shows
# whether each reached the CLI. The stored band (30..255) would take in the background.
SETTINGS = "[PICTURE]\nFilterMin=30\nFilterMax=255\n\n[ZONE]\nLeft=2\nTop=3\nRight=60\nBottom=61\n"


def snakemake(workdir, *args, **config):
    config.setdefault("cli", str(CLI))
    cmd = [sys.executable, "-m", "snakemake", "--snakefile", str(SNAKEFILE),
           "--directory", str(workdir), "-j", "2", *args, "--config"]
    cmd += [f"{k}={v}" for k, v in config.items()]
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120)


def analyse_jobs(dry_run_output):
    """Images the dry run would analyse."""
    return sorted(re.findall(r"^\s*wildcards: image=(.+)$", dry_run_output, re.MULTILINE))


def outputs(folder):
    return {p: p.stat().st_mtime_ns for p in sorted(folder.rglob("*")) if p.is_file()}


@pytest.fixture(scope="module")
def batch(tmp_path_factory):
    """Three images (one in a subfolder, one with an upper-case extension) and a text file
    that the default pattern must leave out, analysed once."""
    assert CLI.is_file(), f"no morvex-cli at {CLI} (set MORVEX_CLI)"
    work = tmp_path_factory.mktemp("batch")
    images = work / "images"
    (images / "day2").mkdir(parents=True)
    write_pgm(images / "a.pgm", 1)
    write_pgm(images / "B.PGM", 2)
    write_pgm(images / "day2" / "c.pgm", 3, size=80, discs=9)
    (images / "notes.txt").write_text("not an image\n")
    settings = work / "analysis.ini"
    settings.write_text(SETTINGS)
    config = dict(input="images", output="results", settings=str(settings),
                  options=OPTIONS, pattern="**/*.{pgm,png}")
    run = snakemake(work, **config)
    assert run.returncode == 0, run.stderr
    return work, config


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def test_merged_tables_agree_with_each_image(batch):
    work, config = batch
    results = work / "results"
    names = ["B.PGM", "a.pgm", "day2/c.pgm"]
    summary = read_csv(results / "summary.csv")
    header, rows = summary[0], summary[1:]
    assert [r[0] for r in rows] == names
    features = read_csv(results / "features.csv")
    assert features[0][:2] == ["image", "index"]

    for name, row in zip(names, rows):
        rec = dict(zip(header, row))
        line = json.loads((results / "images" / f"{name}.json").read_text())
        assert line["zone"] == [2, 3, 60, 61]          # from the settings file
        assert line["band"][0] == 100                   # from the options
        assert [int(rec[k]) for k in ("zone_left", "zone_top", "zone_right", "zone_bottom")] == line["zone"]
        assert [int(rec["band_min"]), int(rec["band_max"])] == line["band"]
        assert int(rec["width"]) == line["width"] and int(rec["dots_found"]) == line["dots_found"]
        # Every result reads back to the very double the CLI wrote.
        for key in ("number", "mean_radius", "mean_distance", "filling", "zone_area", "filled_area"):
            assert float(rec[key]) == line["results"][key], (name, key)
        assert float(rec["factor"]) == line["factor"] and rec["unit"] == line["unit"]
        assert rec["settings"] == config["settings"] and rec["options"] == OPTIONS

        # The feature table holds this image's CSV rows, unchanged, one per passing feature.
        own = read_csv(results / "images" / f"{name}.csv")
        assert own[0] == features[0][1:]
        merged = [r[1:] for r in features[1:] if r[0] == name]
        assert merged == own[1:]
        assert len(merged) == line["results"]["number"] > 0
        assert (results / "images" / f"{name}.txt").read_text().count("Number") == 1
    assert not (results / "images" / "notes.txt.json").exists()


def test_second_run_does_nothing_and_newer_inputs_rerun_their_jobs(batch):
    work, config = batch
    before = outputs(work / "results")
    again = snakemake(work, **config)
    assert again.returncode == 0, again.stderr
    assert "Nothing to be done" in again.stderr + again.stdout
    assert outputs(work / "results") == before

    def planned(**changes):
        dry = snakemake(work, "-n", **{**config, **changes})
        assert dry.returncode == 0, dry.stderr
        return analyse_jobs(dry.stdout + dry.stderr)

    # Snakemake 7 records the checksum of inputs under 100 kB: a newer file with the same
    # content is not a change; a newer file with other content is (larger files: mtime).
    later = max(before.values()) + 10**9
    os.utime(work / "images" / "a.pgm", ns=(later, later))
    assert planned() == []
    write_pgm(work / "images" / "a.pgm", 7)
    assert planned() == ["a.pgm"]
    settings = Path(config["settings"])
    settings.write_text(SETTINGS + "\n[NOTES]\nRun=2\n")
    assert planned() == ["B.PGM", "a.pgm", "day2/c.pgm"]
    # Other options are other results: every image again.
    assert planned(options="--band 90,255") == ["B.PGM", "a.pgm", "day2/c.pgm"]


def test_bad_image_fails_its_own_job_only(tmp_path):
    images = tmp_path / "images"
    images.mkdir()
    write_pgm(images / "good1.pgm", 4)
    write_pgm(images / "good2.pgm", 5)
    (images / "broken.pgm").write_bytes(b"P5\n64 64\n255\n" + bytes(100))
    run = snakemake(tmp_path, "--keep-going", input="images", output="out", options=OPTIONS)
    assert run.returncode != 0
    message = "truncated PNM data"
    assert message in run.stderr
    assert message in (tmp_path / "out" / "logs" / "broken.pgm.log").read_text()
    for name in ("good1.pgm", "good2.pgm"):
        for ext in ("json", "csv", "txt"):
            assert (tmp_path / "out" / "images" / f"{name}.{ext}").stat().st_size > 0
    assert not (tmp_path / "out" / "images" / "broken.pgm.json").exists()
    assert not (tmp_path / "out" / "summary.csv").exists()


@pytest.mark.parametrize("options, message", [
    ("--csv x.csv", "--csv is set by the workflow"),
    ("--report=r.txt", "--report is set by the workflow"),
    ("--page all", "--page all gives one job several pictures"),
])
def test_options_the_workflow_owns_are_refused(tmp_path, options, message):
    (tmp_path / "images").mkdir()
    write_pgm(tmp_path / "images" / "a.pgm", 6)
    run = snakemake(tmp_path, input="images", output="out", options=options)
    assert run.returncode != 0
    assert message in run.stderr
    assert not (tmp_path / "out").exists()


def test_slurm_profile_submits_bundles_with_their_resources(tmp_path):
    """The Slurm profile as it stands, with an `sbatch` stand-in on the PATH that records its
    arguments and runs the job script on this machine."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    sbatch = bin_dir / "sbatch"
    sbatch.write_text('#!/bin/bash\necho "$@" >> "$SBATCH_LOG"\n'
                      'bash "${@: -1}" > /dev/null 2>&1 &\necho $!\n')
    sbatch.chmod(0o755)
    images = tmp_path / "images"
    images.mkdir()
    for i in range(3):
        write_pgm(images / f"p{i}.pgm", 10 + i)
    # CI=true: Snakemake 7 then looks for finished cluster jobs every second, not every 10 s.
    env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}", "CI": "true",
           "SBATCH_LOG": str(tmp_path / "sbatch.log")}
    cmd = [sys.executable, "-m", "snakemake", "--profile", str(SOURCE / "workflow" / "profiles" / "slurm"),
           "--snakefile", str(SNAKEFILE), "--directory", str(tmp_path),
           "--cores", "2", "--group-components", "images=2", "--config", "input=images",
           "output=out", f"cli={CLI}", f"options={OPTIONS}", "mem_mb=700", "runtime=3"]
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=180, env=env)
    assert run.returncode == 0, run.stderr
    submitted = (tmp_path / "sbatch.log").read_text().splitlines()
    # Three images in bundles of at most two, each bundle two wide: 2 CPUs, 2 x 700 MB,
    # and its images' minutes one layer after another.
    assert len(submitted) == 2
    flags = sorted(" ".join(a for a in line.split() if a.startswith(("--cpus", "--mem", "--time")))
                   for line in submitted)
    assert flags == ["--cpus-per-task=1 --mem=700 --time=3",
                     "--cpus-per-task=2 --mem=1400 --time=3"]
    assert len(read_csv(tmp_path / "out" / "summary.csv")) == 4
