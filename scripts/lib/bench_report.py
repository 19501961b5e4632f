"""Writes docs/performance.md from one scripts/bench run.

usage: bench_report.py RESULTS_DIR OUT LOAD_AVERAGE FULL LOAD_SECONDS

RESULTS_DIR holds one Google Benchmark JSON file per program (medians of three repetitions),
client-rss.txt (the headless client's peak resident memory) and bots-N.txt (the load tool's
report at N clients). Every goal below is walked in order; a figure that is missing (a program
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
    m = re.search(r"bots=(\d+) connected=(\d+) logged_in=(\d+)", text)
    if m:
        report["bots"], report["connected"], report["logged_in"] = map(int, m.groups())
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


def engine_flat_goal():
    small, large = figure("engine_bench", "BM_EngineStep/500"), figure("engine_bench", "BM_EngineStep/32000")
    if not small or not large or "objects" not in small or "objects" not in large:
        return "—", None, "engine benchmarks at 500 and 32,000 objects not measured"
    a, b = small["ns"] / small["objects"], large["ns"] / large["objects"]
    ratio = b / a
    return (f"{a:.2f} → {b:.2f} ns per object ({ratio:.2f}×)", ratio <= 1.25,
            "" if ratio <= 1.25 else f"the cost per object grows {ratio:.2f}× (flat taken as ≤ 1.25×)")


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
    ("3", "Dev-server memory per connection that has not logged in", "< 8 KB", memory_goal(0, 8.0)),
    ("3", "Dev-server memory per logged-in idle player", "< 12 KB", memory_goal(1, 12.0)),
    ("4", "Engine step with 32,000 objects", "< 70 µs", engine_step_goal),
    ("4", "Engine cost per object, 500 → 32,000 objects", "flat", engine_flat_goal),
    ("5", "Snapshot decode against a copy of its bytes", "≤ 4×",
     ratio_goal("game_snapshot_bench", "BM_DecodeSnapshot", "BM_CopySnapshotBytes", 4.0, "snapshot decode",
                SNAPSHOT_DECODE_WHY)),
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
    ("game_snapshot_bench", "BM_DecodeSnapshot", "BM_CopySnapshotBytes", "Snapshot decode vs a copy"),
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
    "",
    "## Goals",
    "",
    "| Item | Goal | Target | Measured | Met |",
    "|---|---|---|---|---|",
]
for item, goal, target, check in GOALS:
    text, met, reason = check()
    verdict = "met" if met else ("not measured" if met is None else "**not met**")
    if reason:
        verdict += f": {reason}"
    lines.append(f"| {item} | {goal} | {target} | {text} | {verdict} |")

lines += ["", "## Figures beside their baselines", "", "| Figure | Time | Baseline | Ratio |", "|---|---|---|---|"]
lines += [pair_row(*p) for p in PAIRS]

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
          f"`delvora-bots --tap-every 1000 --threads 4 --seconds {load_seconds}` against a Release"
          " `delvora-devserver` on the same machine; latencies of the steady phase.",
          "", "| Clients | Logged in | Tap replies | Tap p50 | Tap p99 | Ping+tap p99 | Login p99 | Server memory |",
          "|---|---|---|---|---|---|---|---|"]
for count in (1000, 5000, 10000):
    r = read_bots(count)
    if r is None:
        note = " (scripts/bench --full)" if count == 10000 else ""
        lines.append(f"| {count:,} | not run{note} | | | | | | |")
        continue
    replies = r["tap"]["replies"] if "tap" in r else "—"
    memory = re.search(r"^server_memory (.*)$", r["text"], re.M)
    lines.append(
        f"| {count:,} | {r.get('logged_in', 0):,} | {replies} | {ms(r, 'tap', 'p50')} | "
        f"{ms(r, 'tap', 'p99')} | {ms(r, 'ping+tap', 'p99')} | {ms(r, 'login', 'p99')} | "
        f"{memory.group(1) if memory else '—'} |")

lines += ["", "## Every benchmark", ""]
for program, runs in benchmarks.items():
    lines += [f"### {program}", "", "| Benchmark | Median time | Counters |", "|---|---|---|"]
    for run, v in runs.items():
        counters = ", ".join(f"{k}={v[k]:.4g}" for k in v if k not in ("ns",))
        lines.append(f"| `{run}` | {fmt_time(v['ns'])} | {counters} |")
    lines.append("")
missing = [p for p in ("engine_bench", "game_snapshot_bench", "realtime_codec_bench", "delvora_bench_text_formats",
                       "delvora_bench_main_screen", "delvora_bench_frontend", "devserver_bench", "web_service_bench")
           if p not in benchmarks]
if missing:
    lines += ["Programs without results (failed or not built): " + ", ".join(missing), ""]

with open(out_path, "w") as f:
    f.write("\n".join(lines).rstrip() + "\n")
