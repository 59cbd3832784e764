#!/usr/bin/env python3
"""The table scripts/bench prints: one row per figure of the benchmark
programs' JSON output in a folder (PROGRAM[.ROAD].json, each run repeated).

Columns: the figure, its median over the repetitions and their spread
((max - min) / median), the baseline it is held against (measured in the
same run), the ratio (or difference) to it, the goal and whether the goal
is met. Figures without a documented goal show their ratio only.

usage: bench_table.py RESULTS_FOLDER
"""
import glob
import json
import os
import re
import statistics
import sys

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(folder):
    """{source: {run_name: {"ms": [..], counter: [..]}}}; source is
    PROGRAM or PROGRAM.ROAD."""
    sources = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        source = os.path.basename(path)[:-len(".json")]
        with open(path) as f:
            data = json.load(f)
        runs = {}
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                continue
            entry = runs.setdefault(b.get("run_name", b["name"]), {"ms": [], "cpu_ms": []})
            entry["ms"].append(b["real_time"] * TO_MS.get(b.get("time_unit", "ns"), 1e-6))
            entry["cpu_ms"].append(b["cpu_time"] * TO_MS.get(b.get("time_unit", "ns"), 1e-6))
            for key, value in b.items():
                if isinstance(value, (int, float)) and key not in (
                        "real_time", "cpu_time", "iterations", "repetitions", "repetition_index",
                        "threads", "family_index", "per_family_instance_index"):
                    entry.setdefault(key, []).append(float(value))
        sources[source] = runs
    return sources


def median(values):
    return statistics.median(values) if values else None


def spread(values):
    m = median(values)
    return (max(values) - min(values)) / m if values and m else 0.0


def fmt(value, unit=""):
    if value is None:
        return "-"
    if abs(value) >= 100:
        return "%.0f%s" % (value, unit)
    if abs(value) >= 1:
        return "%.2f%s" % (value, unit)
    return "%.3g%s" % (value, unit)


def rows_for(source, runs):
    """Yields (figure, median, spread, baseline, ratio, goal, met)."""
    program = source.split(".")[0]
    for name, run in runs.items():
        ms = run["ms"]
        row = dict(figure="%s %s" % (source, name), median=fmt(median(ms), " ms"),
                   spread="%.0f%%" % (100 * spread(ms)), baseline="-", ratio="-", goal="-", met="-")

        def against(base_name, goal_text=None, limit=None, difference=False):
            base = runs.get(base_name)
            if not base:
                return
            b = median(base["ms"])
            row["baseline"] = "%s %s" % (base_name, fmt(b, " ms"))
            if difference:
                d = median(ms) - b
                row["ratio"] = "%+.3g ms" % d
                value = d
            else:
                value = median(ms) / b if b else None
                row["ratio"] = fmt(value, " x")
            if goal_text:
                row["goal"] = goal_text
                row["met"] = "yes" if value is not None and value <= limit else "NO"

        def counter(key, goal_text=None, limit=None, label=None):
            values = run.get(key)
            if not values:
                return
            row["baseline"] = label or key
            row["ratio"] = "%s (%s)" % (fmt(median(values)), "%.0f%%" % (100 * spread(values)))
            if goal_text:
                row["goal"] = goal_text
                row["met"] = "yes" if median(values) <= limit else "NO"

        m = re.match(r"^(\w+)/copies:(\d+)$", name)
        if program == "labsim_sizes_bench" and m and m.group(2) != "1":
            base = "%s/copies:1" % m.group(1)
            # A call whose answer grows with the laboratory (the rack
            # listing, the racks available for a batch) may grow with it.
            rows_ratio = median(run.get("rows_vs_1x", [0])) or 0
            if rows_ratio > 1:
                against(base, "<= rows x%.0f" % rows_ratio, rows_ratio)
            else:
                against(base, "<= 2 x", 2.0)
        elif program == "station_bench" and name.startswith("BM_LoginToRack/") and "/copies:100" in name:
            against(name.replace("copies:100", "copies:1"), "<= +200 ms", 200.0, difference=True)
            yield row
            # The same by the process's CPU time: the work, whatever the load.
            base = runs.get(name.replace("copies:100", "copies:1"))
            if base:
                cpu, base_cpu = median(run["cpu_ms"]), median(base["cpu_ms"])
                difference = cpu - base_cpu
                yield dict(figure="%s %s, CPU" % (source, name), median=fmt(cpu, " ms"),
                           spread="%.0f%%" % (100 * spread(run["cpu_ms"])),
                           baseline="copies:1 CPU %s" % fmt(base_cpu, " ms"), ratio="%+.3g ms" % difference,
                           goal="<= +200 ms", met="yes" if difference <= 200.0 else "NO")
            continue
        elif program == "station_bench" and "/pool:0/" not in name and "ratio" in run:
            counter("ratio", "<= 1.3", 1.3, "statement delays")
        elif program == "station_bench" and "vs_save_alone" in run:
            counter("vs_save_alone", label="BM_SaveRack")
        elif program == "serve_bench" and name.startswith("BM_FreeTdsToServe/"):
            against(name.replace("BM_FreeTdsToServe", "BM_InProcessDriver"), "<= +0.5 ms", 0.5, difference=True)
        elif program == "gateway_bench":
            counter("ratio_wall", label="bare ODBC, wall")
        elif program == "journal_bench" and name.startswith("BM_RatingTouch_Journalled"):
            counter("p99_ms", "p99 <= 16 ms", 16.0, "p99 of one touch, ms")
        elif program == "record_bench" and name.startswith("BM_RackSaveRecord_KeptConnection"):
            against(name.replace("KeptConnection", "ReopenPerEntry"), "< 1 x", 1.0)
        elif program == "testing_bench" and name.startswith("BM_FieldTouch_Cached"):
            against("BM_FieldTouch_FirstDecode")
        elif program == "testing_bench" and name.startswith("BM_OpenSample_QuickShow"):
            against("BM_OpenSample_StatementAlone")
        elif program == "testing_bench" and name.startswith("BM_Convert_Station"):
            against("BM_Convert_Cjpeg", "<= 1 x", 1.0)
        elif program == "labsim_pieces_bench" and name.startswith("BM_LabsimGetDataPieces/"):
            against(name.replace("BM_LabsimGetDataPieces", "BM_CopyPiecesBaseline"))
        elif program == "serve_memory_bench" and name.startswith("BM_PeakAgainstAnswerSize/"):
            counter("rise_per_answer", "<= 1.5", 1.5, "peak rise / answer size")
        elif program == "serve_memory_bench" and name.startswith("BM_PeakAgainstSlowReaders/"):
            counter("rise_MB", label="peak rise, MB")
        elif program == "soak_bench":
            counter("growth_per_cycle_B", label="growth per cycle, B")
        yield row


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sources = load(sys.argv[1])
    header = dict(figure="figure", median="median", spread="spread", baseline="baseline",
                  ratio="ratio", goal="goal", met="met")
    table = [header]
    for source, runs in sources.items():
        table.extend(rows_for(source, runs))
    keys = list(header)
    widths = {k: max(len(r[k]) for r in table) for k in keys}
    for i, r in enumerate(table):
        print("  ".join(r[k].ljust(widths[k]) for k in keys).rstrip())
        if i == 0:
            print("  ".join("-" * widths[k] for k in keys))


if __name__ == "__main__":
    main()
