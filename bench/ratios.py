#!/usr/bin/env python3
"""Prints each benchmark beside its yardstick from Google Benchmark JSON output (one run, with
repetitions): median, the yardstick's median, their ratio, and the spread of each (the range of
the repetitions when the file holds them, and the coefficient of variation); and, for the
benchmarks that time their yardstick in each iteration too, the median and range of that paired
ratio over the repetitions.

    bench/ratios.py commands.json [file_layer.json ...]
"""
import json
import statistics
import sys

# benchmark (without its run suffixes) -> its yardstick and the ratio it must keep
PAIRS = [
    ("BM_SaveIntoNewProfile", "BM_CpA", 0.8),
    ("BM_SaveOverProfile", "BM_CpA", 0.8),
    ("BM_LoadProfile", "BM_CpA", 0.8),
    ("BM_DuplicateProfile", "BM_CpA", 1.1),
    ("BM_FewestCallsCopy", "BM_CpA", None),
    ("BM_Backup/hundred_profiles", "BM_ZipReference/hundred_profiles", 1.05),
    ("BM_Backup/user_data_profile", "BM_ZipReference/user_data_profile", 1.05),
    ("BM_DuplicateSparseProfile", "BM_CpSparse", None),
    ("BM_TrashAcross", "BM_MvAcross", 1.1),
    ("BM_SparseCopy/tmpfs", "BM_CpSparse/tmpfs", None),
    ("BM_SparseCopy/disk", "BM_CpSparse/disk", None),
] + [
    (f"{mine}/{n}", f"{peer}/{n}", None)
    for n in (1000, 4000, 10000)
    for mine, peer in (
        ("BM_TrashedTest", "BM_ReaddirSort"),
        ("BM_EngineMoveAcross", "BM_Mv"),
        ("BM_RecursiveCopy", "BM_CpA"),
    )
]

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def base_name(name):
    """The benchmark's own name: without /min_time:, /iterations:, /real_time and aggregates."""
    parts = [p for p in name.split("/") if not p.startswith(("min_time:", "iterations:"))]
    parts = [p for p in parts if p != "real_time" and not p.startswith("real_time_")]
    return "/".join(parts)


def load(paths):
    runs = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("error_occurred"):
                    runs.setdefault(base_name(b["run_name"]), {})["error"] = b.get("error_message")
                    continue
                entry = runs.setdefault(base_name(b["run_name"]), {"times": [], "agg": {}})
                ms = b["real_time"] * TO_MS[b["time_unit"]]
                if b.get("run_type") == "aggregate":
                    entry["agg"][b["aggregate_name"]] = b["real_time"] if b[
                        "aggregate_name"] == "cv" else ms
                    if b["aggregate_name"] == "median":
                        entry.setdefault("counters", {}).update(
                            {k: v for k, v in b.items() if k.endswith("_blocks")})
                    if b["aggregate_name"] == "median" and "ratio" in b:
                        entry["paired_median"] = b["ratio"]
                else:
                    entry["times"].append(ms)
                    entry.setdefault("counters", {}).update(
                        {k: v for k, v in b.items() if k.endswith("_blocks")})
                    if "ratio" in b:
                        entry.setdefault("paired", []).append(b["ratio"])
    return runs


def describe(entry):
    times = entry.get("times", [])
    agg = entry.get("agg", {})
    median = statistics.median(times) if times else agg.get("median")
    cv = agg.get("cv")
    if cv is None and len(times) > 1:
        cv = statistics.stdev(times) / statistics.mean(times)
    spread = f"{min(times):.3g}-{max(times):.3g}" if times else ""
    if cv is not None:
        spread += f" (cv {100 * cv:.0f}%)"
    return median, spread.strip(), len(times) or int(agg.get("count", 0))


def main():
    runs = load(sys.argv[1:])
    print("| benchmark | median ms | yardstick | its median ms | ratio | paired ratio (range) "
          "| target | spread ms (benchmark) | spread ms (yardstick) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for mine, peer, target in PAIRS:
        if mine not in runs or peer not in runs:
            continue
        if "error" in runs[mine] or "error" in runs[peer]:
            print(f"| {mine} | error: {runs[mine].get('error') or runs[peer].get('error')} |")
            continue
        m, ms, _ = describe(runs[mine])
        p, ps, _ = describe(runs[peer])
        ratio = m / p
        paired = runs[mine].get("paired", [])
        paired_median = statistics.median(paired) if paired else runs[mine].get("paired_median")
        paired_text = "" if paired_median is None else f"{paired_median:.2f}"
        if paired:
            paired_text += f" ({min(paired):.2f}-{max(paired):.2f})"
        verdicts = [] if target is None else [
            f"{what} {'met' if r <= target else 'MISSED'}"
            for what, r in (("ratio", ratio), ("paired", paired_median)) if r is not None]
        verdict = f"<= {target}: " + ", ".join(verdicts) if verdicts else ""
        blocks = runs[mine].get("counters", {})
        if blocks:
            ms += f"; blocks {blocks.get('source_blocks', 0):.0f} -> {blocks.get('copy_blocks', 0):.0f}"
        print(f"| {mine} | {m:.3g} | {peer} | {p:.3g} | {ratio:.2f} | {paired_text} | {verdict} "
              f"| {ms} | {ps} |")


if __name__ == "__main__":
    main()
