"""Writes docs/performance.md from one scripts/bench run.

usage: bench_report.py RESULTS_DIR OUT LOAD_AVERAGE FULL LOAD_SECONDS [PINNED]

RESULTS_DIR holds one Google Benchmark JSON file per program (medians of three repetitions),
client-rss.txt (the headless client's peak resident memory) and bots-N.txt (the load tool's
report at N clients). The summary (each figure beside its anchor as a ratio) is printed and
heads the report. Every goal below is walked in order; a figure that is missing (a program
that was renamed or failed) is reported as not measured, never as met.
"""

import datetime
import fnmatch
import json
import os
import platform
import re
import subprocess
import sys

results_dir, out_path, load_average, full, load_seconds = sys.argv[1:6]
# The cores the benchmark programs were held to (scripts/bench's BENCH_CPUS), if any.
PINNED = sys.argv[6] if len(sys.argv) > 6 and sys.argv[6] else "no (any core)"

NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_benchmarks():
    """program -> run name -> {"ns": median real time, counters...}"""
    programs = {}
    for name in sorted(os.listdir(results_dir)):
        if not name.endswith(".json"):
            continue
        try:
            with open(os.path.join(results_dir, name)) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        runs = {}
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            entry = {"ns": b["real_time"] * NS[b.get("time_unit", "ns")]}
            for key, value in b.items():
                if isinstance(value, (int, float)) and key not in (
                    "real_time", "cpu_time", "iterations", "repetitions", "repetition_index",
                    "threads", "family_index", "per_family_instance_index"):
                    entry[key] = value
            if b.get("label"):
                entry["label"] = b["label"]
            runs[b.get("run_name", b["name"])] = entry
        programs[name[:-5]] = runs
    return programs


benchmarks = load_benchmarks()


def figure(program, run):
    return benchmarks.get(program, {}).get(run)


def family(program, pattern):
    return {k: v for k, v in benchmarks.get(program, {}).items() if fnmatch.fnmatch(k, pattern)}


def fmt_time(ns):
    if ns is None:
        return "—"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def read_bots(count):
    path = os.path.join(results_dir, f"bots-{count}.txt")
    if not os.path.exists(path):
        return None
    text = open(path).read()
    report = {"text": text}
    for kind in ("login", "ping", "tap", "ping+tap"):
        m = re.search(rf"^\s+{re.escape(kind)}\s+replies=(\d+) p50_ms=([\d.]+) p99_ms=([\d.]+)", text, re.M)
        if m:
            report[kind] = {"replies": int(m.group(1)), "p50": float(m.group(2)), "p99": float(m.group(3))}
    m = re.search(r"^bots=(\d+) connected=(\d+) logged_in=(\d+) connect_failures=\d+ ramp_s=([\d.]+)",
                  text, re.M)
    if m:
        report["bots"], report["connected"], report["logged_in"] = map(int, m.groups()[:3])
        report["ramp_s"] = float(m.group(4))
    m = re.search(r"^versus_anchor taps_per_s=(\d+) anchor_taps_per_s=(\d+) share=([\d.]+) "
                  r"tap_p99_ms=([\d.]+) anchor_tap_p99_ms=([\d.]+)", text, re.M)
    if m:
        report["anchor"] = {"taps_per_s": int(m.group(1)), "anchor_taps_per_s": int(m.group(2)),
                            "share": float(m.group(3)), "tap_p99": float(m.group(4)),
                            "anchor_tap_p99": float(m.group(5))}
    return report


# --- goals: each returns (figure text, met: True/False/None, reason) -----------------------------

def frame_goal(size, limit_ms):
    def check():
        f = figure("delvora_bench_frontend", f"BM_MainSceneFrame/{size}/real_time")
        if not f:
            return "—", None, "front-end benchmark not measured"
        ms = f["ns"] / 1e6
        return f"{ms:.2f} ms", ms < limit_ms, "" if ms < limit_ms else f"{ms:.2f} ms is over {limit_ms} ms"
    return check


def load_goal():
    r = read_bots(10000)
    if r is None:
        return "—", None, "the 10,000-client load was not run (scripts/bench --full)"
    if r.get("logged_in") != 10000 or "tap" not in r:
        return "—", False, f"only {r.get('logged_in', 0)} of 10,000 clients logged in"
    p99 = max(r["tap"]["p99"], r.get("ping+tap", r["tap"])["p99"])
    return f"p99 {p99:.2f} ms", p99 < 20.0, "" if p99 < 20 else f"p99 {p99:.2f} ms is over 20 ms"


def heavy_load_goal():
    r = read_bots("10000x5")
    if r is None:
        return "—", None, "the 50,000 taps/s load was not run (scripts/bench --full)"
    if r.get("logged_in") != 10000 or "tap" not in r or "anchor" not in r:
        return "—", False, f"only {r.get('logged_in', 0)} of 10,000 clients logged in"
    p99 = r["tap"]["p99"]
    share = r["anchor"]["share"]
    login_p99 = r.get("login", {}).get("p99", 0.0)
    ramp = r.get("ramp_s", 0.0)
    figure_text = (f"tap p99 {p99:.2f} ms, {share:.0%} of the bare server's taps; "
                   f"logins in {ramp:.1f} s, p99 {login_p99:.0f} ms")
    misses = []
    if p99 >= 20:
        misses.append(f"tap p99 {p99:.2f} ms is over 20 ms (the bare server's: "
                      f"{r['anchor']['anchor_tap_p99']:.2f} ms)")
    if share < 0.9:
        misses.append(f"{share:.0%} of the bare server's taps is under 90 %")
    if ramp > 10 or login_p99 >= 100:
        misses.append(f"logins took {ramp:.1f} s with p99 {login_p99:.0f} ms (goal: 10 s, 100 ms)")
    return figure_text, not misses, "; ".join(misses)


def memory_goal(arg, limit_kb):
    def check():
        f = figure("devserver_bench", f"BM_DevServerMemoryPerConnection/{arg}/iterations:1/real_time")
        if not f or "bytes_per_connection" not in f:
            return "—", None, "dev-server memory benchmark not measured"
        kb = f["bytes_per_connection"] / 1000.0
        return (f"{kb:.1f} KB of heap", kb < limit_kb,
                "" if kb < limit_kb else f"{kb:.1f} KB is over {limit_kb} KB")
    return check


def engine_step_goal():
    f = figure("engine_bench", "BM_EngineStep/32000")
    if not f:
        return "—", None, "engine benchmark BM_EngineStep/32000 not measured"
    us = f["ns"] / 1e3
    return f"{us:.1f} µs", us < 70, "" if us < 70 else f"{us:.1f} µs is over 70 µs"


ENGINE_SIZES = (500, 2000, 8000, 32000)


def per_object_ns(objects):
    f = figure("engine_bench", f"BM_EngineStep/{objects}")
    return f["ns"] / f["objects"] if f and f.get("objects") else None


def engine_flat_goal():
    a, b = per_object_ns(2000), per_object_ns(32000)
    if a is None or b is None:
        return "—", None, "engine benchmarks at 2,000 and 32,000 objects not measured"
    ratio = b / a
    return (f"{a:.2f} → {b:.2f} ns per object ({ratio:.2f}×)", ratio <= 1.3,
            "" if ratio <= 1.3 else f"the cost per object grows {ratio:.2f}× (flat taken as ≤ 1.3×)")


def window_run(kind, size):
    return figure("delvora_bench_window_frame", f"BM_{kind}/{size}/real_time")


def window_goal(size):
    def check():
        frame, anchor = window_run("MainScreenWindowFrame", size), window_run("BareGradientWindow", size)
        if not frame or not anchor:
            return "—", None, "the window benchmark was not measured (no display?)"
        ratio = frame["ns"] / anchor["ns"]
        return (f"{fmt_time(frame['ns'])} beside {fmt_time(anchor['ns'])} ({ratio:.2f}×)", ratio <= 1.3,
                "" if ratio <= 1.3 else f"{ratio:.2f}× is over 1.3×; {WINDOW_FRAME_WHY}")
    return check


# What the main screen's frame costs beyond the anchor's one full-window copy, as profiled.
WINDOW_FRAME_WHY = (
    "what keeps still comes from the cached layer in one copy, as the anchor's gradient does; on "
    "top of it, each frame, the software renderer's threads shade what a tap moves (the gem's "
    "punch and tilt, the swinging pickaxe, nine rising numbers and the shaken panel: some 40 % of "
    "the window's pixels, turned, filtered and blended, where the anchor only copies), and the "
    "main thread steps the game and records the frame before the present")


def snapshot_floor():
    memcpy = figure("game_snapshot_bench", "BM_MemcpySnapshotBytes")
    swap = figure("game_snapshot_bench", "BM_ByteSwapSnapshotWords")
    decode = figure("game_snapshot_bench", "BM_DecodeSnapshot")
    if not memcpy or not swap or not decode:
        return None
    return decode["ns"] / memcpy["ns"], swap["ns"] / memcpy["ns"], int(swap.get("words", 0))


def snapshot_floor_goal():
    floor = snapshot_floor()
    if not floor:
        return "—", None, "the memcpy and byte-swap anchors were not measured"
    decode_x, swap_x, words = floor
    return (f"decode {decode_x:.2f}× a memcpy; byte swap of its {words} whole numbers {swap_x:.2f}×",
            "stated", f"the byte swap is the floor: the decode is {decode_x / swap_x:.2f}× it, and no goal is "
                      "set below it")


def ratio_goal(program, figure_pattern, baseline_pattern, limit, what, why_over=""):
    def check():
        figs, bases = family(program, figure_pattern), family(program, baseline_pattern)
        if not figs or not bases:
            return "—", None, f"{what} benchmarks not measured"
        ratio = sum(v["ns"] for v in figs.values()) / sum(v["ns"] for v in bases.values())
        over = f"{ratio:.2f}× is over {limit}×" + (f"; {why_over}" if why_over else "")
        return f"{ratio:.2f}× the copy", ratio <= limit, "" if ratio <= limit else over
    return check


# Why the snapshot decode stays above its goal, as profiling showed it.
SNAPSHOT_DECODE_WHY = (
    "the 92 whole numbers are read with one length check and one byte swap each, and what is "
    "left is storing them into 92 separately named fields of the player record, which alone "
    "costs about 3.4× the copy; reaching 4× would mean turning those named data-model fields "
    "into arrays")


def web_keepalive_goal():
    kept = figure("web_service_bench", "BM_WebKeptAliveRequest/real_time")
    fresh = figure("web_service_bench", "BM_WebFreshConnectionRequest/real_time")
    if not kept or not fresh:
        return "—", None, "web-service benchmarks not measured"
    ok = kept["ns"] <= fresh["ns"]
    return (f"{fmt_time(kept['ns'])} kept-alive, {fmt_time(fresh['ns'])} fresh", ok,
            "" if ok else "a kept-alive request is slower than a fresh one")


def web_whole_goal():
    f = figure("web_service_bench", "BM_Web50KeptAliveClients/real_time")
    if not f or "odd_replies" not in f:
        return "—", None, "the 50-client benchmark was not measured"
    odd = int(f["odd_replies"])
    return f"{odd} odd replies", odd == 0, "" if odd == 0 else f"{odd} replies differed"


GOALS = [
    ("1", "Front-end frame at 540 × 960 (software renderer)", "< 5 ms", frame_goal(540, 5.0)),
    ("1", "Front-end frame at 1080 × 1920", "< 20 ms", frame_goal(1080, 20.0)),
    ("2", "10,000 logged-in clients, a tap batch every second each", "p99 < 20 ms", load_goal),
    ("2", "10,000 clients tapping five times a second (50,000 taps/s offered), beside the bare server",
     "tap p99 < 20 ms, ≥ 90 % of its taps, all logged in within 10 s, login p99 < 100 ms",
     heavy_load_goal),
    ("3", "Dev-server memory per connection that has not logged in", "< 8 KB", memory_goal(0, 8.0)),
    ("3", "Dev-server memory per logged-in idle player", "< 12 KB", memory_goal(1, 12.0)),
    ("4", "Engine step with 32,000 objects", "< 70 µs", engine_step_goal),
    ("1", "Main screen's frame in a window, present included, 540 × 960, against a bare SDL window presenting a gradient",
     "≤ 1.3×", window_goal(540)),
    ("1", "Main screen's frame in a window, present included, 1080 × 1920, against the bare SDL window",
     "≤ 1.3×", window_goal(1080)),
    ("4", "Engine cost per object, 2,000 → 32,000 objects", "≤ 1.3×", engine_flat_goal),
    ("5", "Snapshot decode against a copy of its bytes into a new buffer (allocates and copies)", "≤ 4×",
     ratio_goal("game_snapshot_bench", "BM_DecodeSnapshot", "BM_CopySnapshotBytes", 4.0, "snapshot decode",
                SNAPSHOT_DECODE_WHY)),
    ("5", "Snapshot decode against a plain memcpy of its bytes (no allocation), beside a byte swap of its "
     "whole numbers", "the byte swap's floor", snapshot_floor_goal),
    ("5", "Request encode (every kind) against a copy of its bytes", "≤ 8×",
     ratio_goal("game_snapshot_bench", "BM_EncodeRequest/*", "BM_CopyRequestBytes/*", 8.0, "request encode")),
    ("6", "Web request on a kept-alive connection against a fresh one", "no slower", web_keepalive_goal),
    ("6", "50 concurrent kept-alive web clients", "every reply whole", web_whole_goal),
]

# --- figures beside their baselines (program, figure, baseline, what) ---------------------------
PAIRS = [
    ("engine_bench", "BM_EngineStep/500", "BM_EngineStepEmpty", "Engine step, 500 objects, vs an empty step"),
    ("engine_bench", "BM_EngineStep/2000", "BM_EngineStepEmpty", "Engine step, 2,000 objects"),
    ("engine_bench", "BM_EngineStep/8000", "BM_EngineStepEmpty", "Engine step, 8,000 objects"),
    ("engine_bench", "BM_EngineStep/32000", "BM_EngineStepEmpty", "Engine step, 32,000 objects"),
    ("game_snapshot_bench", "BM_DecodeSnapshot", "BM_CopySnapshotBytes", "Snapshot decode vs a copy into a new buffer"),
    ("game_snapshot_bench", "BM_DecodeSnapshot", "BM_MemcpySnapshotBytes", "Snapshot decode vs a plain memcpy"),
    ("game_snapshot_bench", "BM_ByteSwapSnapshotWords", "BM_MemcpySnapshotBytes", "Byte swap of the snapshot's whole numbers vs a plain memcpy (the floor)"),
    ("game_snapshot_bench", "BM_EncodeRequest/*", "BM_CopyRequestBytes/*", "Request encode (sum of every kind) vs a copy"),
    ("realtime_codec_bench", "BM_WriteBody", "BM_MemcpyBody", "Body write vs memcpy"),
    ("realtime_codec_bench", "BM_ReadBody", "BM_MemcpyBody", "Body read vs memcpy"),
    ("realtime_codec_bench", "BM_DecodeFrames", "BM_MemcpyBody", "Frame decoding vs memcpy"),
    ("delvora_bench_text_formats", "format_each/general", "to_chars_each", "General number text vs std::to_chars"),
    ("delvora_bench_text_formats", "format_each/general", "snprintf_each/general", "General number text vs snprintf %.15g"),
    ("delvora_bench_text_formats", "format_each/fixed_3", "snprintf_each/fixed_3", "F3 number text vs snprintf %.3f"),
    ("delvora_bench_main_screen", "BM_MainMenuIdle", None, "Main screen, idle frame"),
    ("delvora_bench_frontend", "BM_MainSceneFrame/540/real_time", "BM_BlankFrame/540/real_time", "Front-end frame 540 × 960 vs a blank frame"),
    ("delvora_bench_frontend", "BM_MainSceneFrame/1080/real_time", "BM_BlankFrame/1080/real_time", "Front-end frame 1080 × 1920 vs a blank frame"),
    ("delvora_bench_window_frame", "BM_MainScreenWindowFrame/540/real_time", "BM_BareGradientWindow/540/real_time", "Main screen in a window with present, 540 × 960, vs a bare SDL window"),
    ("delvora_bench_window_frame", "BM_MainScreenWindowFrame/1080/real_time", "BM_BareGradientWindow/1080/real_time", "Main screen in a window with present, 1080 × 1920, vs a bare SDL window"),
    ("devserver_bench", "BM_DevServerPingRoundTrip/real_time", "BM_EchoServerRoundTrip/real_time", "Dev-server ping round trip vs a bare echo server"),
    ("web_service_bench", "BM_WebKeptAliveRequest/real_time", "BM_WebFreshConnectionRequest/real_time", "Web request, kept-alive vs fresh connection"),
]


def pair_row(program, fig, base, what):
    figs = family(program, fig)
    fig_ns = sum(v["ns"] for v in figs.values()) if figs else None
    bases = family(program, base) if base else {}
    base_ns = sum(v["ns"] for v in bases.values()) if bases else None
    ratio = f"{fig_ns / base_ns:.2f}×" if fig_ns and base_ns else "—"
    return f"| {what} | {fmt_time(fig_ns)} | {fmt_time(base_ns) if base else 'none'} | {ratio} |"


def machine():
    model = platform.processor() or "unknown"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = ""
    try:
        for line in open("/proc/meminfo"):
            if line.startswith("MemTotal"):
                memory = f"{int(line.split()[1]) / 1024 / 1024:.0f} GiB"
    except OSError:
        pass
    return model, os.cpu_count(), memory, platform.release()


def git_commit():
    try:
        head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout.strip()
        dirty = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"], capture_output=True, text=True).stdout.strip()
        return head + (" (with uncommitted changes)" if dirty else "")
    except OSError:
        return "unknown"


def summary_lines():
    """The figures the run is for, each beside its anchor as a ratio."""
    out = ["Dev server beside the bare Asio server (same bots, same run):"]
    for key, count, rate in (("1000", 1000, "1/s"), ("5000", 5000, "1/s"), ("10000", 10000, "1/s"),
                             ("10000x5", 10000, "5/s")):
        r = read_bots(key)
        a = r.get("anchor") if r else None
        if not a:
            note = " (scripts/bench --full)" if count == 10000 else ""
            out.append(f"- {count:,} clients tapping {rate}: not run{note}")
            continue
        p99_ratio = a["tap_p99"] / a["anchor_tap_p99"] if a["anchor_tap_p99"] > 0 else float("nan")
        out.append(f"- {count:,} clients tapping {rate}: {a['taps_per_s']:,} taps/s beside {a['anchor_taps_per_s']:,} "
                   f"({a['share']:.2f}×); tap p99 {a['tap_p99']:.2f} ms beside {a['anchor_tap_p99']:.2f} ms "
                   f"({p99_ratio:.2f}×)")
    out.append("Front end in a window, present included, beside a bare SDL program presenting a gradient:")
    for size in (540, 1080):
        frame, anchor = window_run("MainScreenWindowFrame", size), window_run("BareGradientWindow", size)
        if not frame or not anchor:
            out.append(f"- {size} × {size * 16 // 9}: not measured (no display?)")
            continue
        cpu = ""
        if "cpu_ms" in frame and "cpu_ms" in anchor and anchor["cpu_ms"] > 0:
            cpu = (f"; CPU of every thread {frame['cpu_ms']:.2f} ms beside {anchor['cpu_ms']:.2f} ms "
                   f"({frame['cpu_ms'] / anchor['cpu_ms']:.2f}×)")
        out.append(f"- {size} × {size * 16 // 9}: {fmt_time(frame['ns'])} beside {fmt_time(anchor['ns'])} "
                   f"({frame['ns'] / anchor['ns']:.2f}×){cpu}")
    out.append("Engine step, cost per object beside its cost at 2,000 objects:")
    base = per_object_ns(2000)
    for objects in ENGINE_SIZES:
        each = per_object_ns(objects)
        if each is None or base is None:
            out.append(f"- {objects:,} objects: not measured")
            continue
        step = figure("engine_bench", f"BM_EngineStep/{objects}")
        out.append(f"- {objects:,} objects: {each:.2f} ns per object ({each / base:.2f}×), step {fmt_time(step['ns'])}")
    return out


SUMMARY = summary_lines()
print("\n".join(SUMMARY))

lines = []
model, cores, memory, kernel = machine()
now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
lines += [
    "# Performance",
    "",
    "Written by `scripts/bench` from one run (`scripts/bench --full` adds the 10,000-client load).",
    "Release build, software renderer, no GPU; every micro-benchmark figure is the median of three",
    "repetitions, each beside its baseline measured in the same run.",
    "",
    f"- Date: {now}",
    f"- Commit: {git_commit()}",
    f"- Machine: {model}, {cores} logical cores, {memory} memory, Linux {kernel}",
    f"- Load average when the run began: {load_average} (other work on the machine shows in the figures)",
    f"- Pinned: {PINNED}",
    "",
    "## Summary",
    "",
] + SUMMARY + [
    "",
    "## Goals",
    "",
    "| Item | Goal | Target | Measured | Met |",
    "|---|---|---|---|---|",
]
for item, goal, target, check in GOALS:
    text, met, reason = check()
    verdict = ("floor stated" if met == "stated" else "met" if met
               else ("not measured" if met is None else "**not met**"))
    if reason:
        verdict += f": {reason}"
    lines.append(f"| {item} | {goal} | {target} | {text} | {verdict} |")

lines += ["", "## Figures beside their baselines", "", "| Figure | Time | Baseline | Ratio |", "|---|---|---|---|"]
lines += [pair_row(*p) for p in PAIRS]

lines += ["", "Engine cost per object beside its cost at 2,000 objects (one in ten objects with a behaviour):", "",
          "| Objects | Step | Per object | Ratio to 2,000 |", "|---|---|---|---|"]
for objects in ENGINE_SIZES:
    f, base = figure("engine_bench", f"BM_EngineStep/{objects}"), per_object_ns(2000)
    each = per_object_ns(objects)
    ratio = f"{each / base:.2f}×" if each and base else "—"
    lines.append(f"| {objects:,} | {fmt_time(f['ns'] if f else None)} | "
                 f"{f'{each:.2f} ns' if each else '—'} | {ratio} |")

floor = snapshot_floor()
if floor:
    decode_x, swap_x, words = floor
    lines += ["", f"Snapshot decode floor: a plain memcpy of the body is the unit; the decode takes {decode_x:.2f}× it, "
              f"and a byte swap of its {words} whole numbers alone, one word at a time into a buffer made once, "
              f"{swap_x:.2f}×. That swap is the floor under any decode that stores each number: no goal is set below it."]
window = [window_run(k, 540) for k in ("MainScreenWindowFrame", "BareGradientWindow")]
if all(window):
    lines += ["", "The window figures run under `xvfb-run` with the renderer SDL picks on that display "
              "(named in the benchmark's label); the main screen shows an audio advert's companion picture "
              "and its gem is tapped every sixth frame, so floating numbers rise."]

lines += ["", "## Memory", ""]


def per_connection(arg):
    f = figure("devserver_bench", f"BM_DevServerMemoryPerConnection/{arg}/iterations:1/real_time")
    if not f or "bytes_per_connection" not in f:
        return "not measured"
    return "%.1f KB" % (f["bytes_per_connection"] / 1000.0)


def client_rss():
    try:
        m = re.search(r"maxrss_kb=(\d+)", open(os.path.join(results_dir, "client-rss.txt")).read())
    except OSError:
        return "not measured"
    return "%.1f MiB" % (int(m.group(1)) / 1024.0) if m else "not measured"


def ms(report, kind, key):
    return "%.2f ms" % report[kind][key] if kind in report else "—"


lines += [
    f"- Headless client, peak resident memory over an idle title screen: {client_rss()}",
    f"- Dev server, heap held per connection that never logs in: {per_connection(0)}",
    f"- Dev server, heap held per logged-in idle player: {per_connection(1)}",
    "  (1,000 connections over loopback to an in-process server; the clients hold only a socket;",
    "  the load tool's table below gives the server process's resident memory per player as well)",
]

lines += ["", "## Load tool", "",
          f"`delvora-bots --threads 4 --seconds {load_seconds}` against a Release `delvora-devserver`,"
          " then the same bots against `delvora-bare-server` (the same framing, every frame answered at"
          " once) in the same run; latencies of the steady phase. Taps/s are the tap batches answered"
          " per second.",
          "", "| Clients | Taps each | Logged in | Taps/s | Bare server taps/s | Share | Tap p50 | Tap p99 |"
          " Bare server tap p99 | Ping+tap p99 | Login p99 | Server memory |",
          "|---|---|---|---|---|---|---|---|---|---|---|---|"]
for key, count, rate in (("1000", 1000, "1/s"), ("5000", 5000, "1/s"), ("10000", 10000, "1/s"),
                         ("10000x5", 10000, "5/s")):
    r = read_bots(key)
    if r is None:
        note = " (scripts/bench --full)" if count == 10000 else ""
        lines.append(f"| {count:,} | {rate} | not run{note} | | | | | | | | | |")
        continue
    anchor = r.get("anchor", {})
    memory = re.search(r"^server_memory (.*)$", r["text"], re.M)
    lines.append(
        f"| {count:,} | {rate} | {r.get('logged_in', 0):,} | {anchor.get('taps_per_s', '—')} | "
        f"{anchor.get('anchor_taps_per_s', '—')} | "
        f"{'%.0f %%' % (100 * anchor['share']) if 'share' in anchor else '—'} | "
        f"{ms(r, 'tap', 'p50')} | {ms(r, 'tap', 'p99')} | "
        f"{'%.2f ms' % anchor['anchor_tap_p99'] if 'anchor_tap_p99' in anchor else '—'} | "
        f"{ms(r, 'ping+tap', 'p99')} | {ms(r, 'login', 'p99')} | "
        f"{memory.group(1) if memory else '—'} |")

lines += ["", "## Every benchmark", ""]
for program, runs in benchmarks.items():
    lines += [f"### {program}", "", "| Benchmark | Median time | Counters |", "|---|---|---|"]
    for run, v in runs.items():
        counters = ", ".join(f"{k}={v[k]:.4g}" for k in v if k not in ("ns", "label"))
        if "label" in v:
            counters = f"{v['label']}" + (f", {counters}" if counters else "")
        lines.append(f"| `{run}` | {fmt_time(v['ns'])} | {counters} |")
    lines.append("")
missing = [p for p in ("engine_bench", "game_snapshot_bench", "realtime_codec_bench", "delvora_bench_text_formats",
                       "delvora_bench_main_screen", "delvora_bench_frontend", "delvora_bench_window_frame",
                       "devserver_bench", "web_service_bench")
           if p not in benchmarks]
if missing:
    lines += ["Programs without results (failed or not built): " + ", ".join(missing), ""]

with open(out_path, "w") as f:
    f.write("\n".join(lines).rstrip() + "\n")
