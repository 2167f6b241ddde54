"""The merge step of the Morvex workflow, run by Snakemake's `script:` directive.

summary.csv: one row per image from its JSON line, numbers with "." decimals written so they
read back to the same double (repr), and the settings file and options of the run on every
row. features.csv: the images' feature CSVs one after another, an `image` column first.
"""

import csv
import json


def number(value):
    """A JSON number as CSV text: integers as they are, doubles by repr (shortest text that
    reads back to the same double, '.' as decimal separator whatever the locale)."""
    if value is None:
        return ""
    if isinstance(value, bool):
        raise ValueError(f"not a number: {value!r}")
    return str(value) if isinstance(value, int) else repr(float(value))


SUMMARY_COLUMNS = [
    "image", "width", "height", "page",
    "zone_left", "zone_top", "zone_right", "zone_bottom", "band_min", "band_max",
    "auto_band", "auto_threshold", "factor", "unit", "scale_source", "dots_found",
    "number", "mean_radius", "mean_distance", "filling", "zone_area", "filled_area",
    "elapsed_ms", "settings", "options",
]


def summary_row(image, line, settings, options):
    results = line["results"]
    auto = line.get("auto_band")
    left, top, right, bottom = line["zone"]
    return [
        image, number(line["width"]), number(line["height"]), number(line.get("page")),
        number(left), number(top), number(right), number(bottom),
        number(line["band"][0]), number(line["band"][1]),
        f"{auto['method']}:{auto['features']}" if auto else "",
        number(auto["threshold"]) if auto else "",
        number(line["factor"]), line["unit"], line["scale_source"], number(line["dots_found"]),
        number(results["number"]), number(results["mean_radius"]),
        number(results["mean_distance"]), number(results["filling"]),
        number(results["zone_area"]), number(results["filled_area"]),
        number(line["elapsed_ms"]), settings, options,
    ]


def read_json_line(path):
    with open(path, encoding="utf-8") as f:
        lines = [l for l in f.read().splitlines() if l.strip()]
    if len(lines) != 1:
        raise ValueError(f"{path}: expected one JSON line, found {len(lines)}")
    return json.loads(lines[0])


def merge(images, json_paths, csv_paths, settings, options, summary_path, features_path):
    if not (len(images) == len(json_paths) == len(csv_paths)):
        raise ValueError("merge: images, JSON and CSV files differ in number")
    with open(summary_path, "w", encoding="utf-8", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(SUMMARY_COLUMNS)
        for image, path in zip(images, json_paths):
            out.writerow(summary_row(image, read_json_line(path), settings, options))

    header = None
    with open(features_path, "w", encoding="utf-8", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        for image, path in zip(images, csv_paths):
            with open(path, encoding="utf-8", newline="") as g:
                rows = list(csv.reader(g))
            if not rows:
                raise ValueError(f"{path}: no header row")
            if header is None:
                header = rows[0]
                out.writerow(["image"] + header)
            elif rows[0] != header:
                raise ValueError(f"{path}: columns {rows[0]} differ from {header}")
            for row in rows[1:]:
                out.writerow([image] + row)


if __name__ == "__main__":
    merge(
        snakemake.params.images,  # noqa: F821 (set by Snakemake's script directive)
        list(snakemake.input.json),  # noqa: F821
        list(snakemake.input.csv),  # noqa: F821
        snakemake.params.settings,  # noqa: F821
        snakemake.params.options,  # noqa: F821
        snakemake.output.summary,  # noqa: F821
        snakemake.output.features,  # noqa: F821
    )
