#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

    fuzz/make_seeds.py

Each seed is a well-formed input of its target (a login stream, a snapshot, a login reply, a
layout object...), so the fuzzer starts from the shapes the game really meets. Running it again
writes the same files.
"""
import json
import struct
from pathlib import Path

ROOT = Path(__file__).resolve().parent
REPO = ROOT.parent


def text(s):  # a wire text: byte count, then UTF-16 little-endian
    data = s.encode("utf-16-le")
    return struct.pack(">i", len(data)) + data


def i32(v):
    return struct.pack(">i", v)


def f64(v):
    return struct.pack(">d", v)


def frame(tag, body=b"", flags=0):
    return struct.pack(">IBH", 3 + len(body), flags, tag) + body


def run(data):  # a FuzzInput run: 16-bit length, then the bytes
    return struct.pack(">H", len(data)) + data


def snapshot():
    body = text("Gob") + f64(12.5) + f64(1e9) + i32(7)
    body += b"".join(i32(100 + i) for i in range(1, 20))
    body += b"".join(i32(200 + i) for i in range(2, 25))
    body += b"".join(i32(300 + i) for i in range(1, 21))
    body += b"".join(i32(400 + i) for i in range(1, 28))
    body += i32(5) + i32(40) + f64(1.25) + i32(3) + i32(4) + i32(9001) + f64(66.5)
    body += i32(99999) + i32(11) + i32(12) + text("wallet") + i32(13) + i32(31) + f64(2.5)
    body += text("2024-01-02T03:04:05.0000000Z") + text("2024-01-03T03:04:05.0000000Z")
    body += i32(14) + i32(428)
    return body


def rankings(rows):
    names = [f"player%20{i}" for i in range(rows)]
    board = b"".join(text(f"{i + 1}#{n}#{1000 - i}") for i, n in enumerate(names))
    return i32(rows) + board + i32(3) + f64(10.0) + f64(5.5) + f64(0.53) + i32(2) + f64(100.0)


LOGIN = text("fuzz@example.org") + text("1.0.0") + text("device-1")

SEEDS = {
    "frame_decoder": {
        "handshake_and_ping": bytes([0, 7]) + struct.pack(">IBHH", 5, 0x80, 0, 42)
        + struct.pack(">IBHH", 5, 0x40, 0, 7),
        "snapshot": bytes([0x1B, 64]) + frame(3, snapshot()),
        "texts_and_arrays": bytes([0xEE, 3]) + frame(10, rankings(3)),
        "split_length": bytes([0, 1]) + frame(0, LOGIN) + frame(4),
    },
    "datetime_parser": {
        "round_trip": b"2024-01-02T03:04:05.0000000Z",
        "offset": b"2024-02-29T23:59:59.9999999+01:00",
        "spaces": b"  2026-03-01 12:00  ",
        "first_day": b"0001-01-01",
        "last_instant": b"9999-12-31T23:59:59.9999999Z",
        "short_offset": b"2026-12-24T05:06-0130",
    },
    "client_messages": {
        "snapshot_then_updates": bytes([3]) + run(snapshot()) + bytes([4]) + run(
            f64(5000.0) + f64(12.0) + i32(30) + i32(4)) + bytes([5]) + run(
            f64(6000.0) + f64(12.0) + i32(30) + i32(4) + i32(2)),
        "buy_reply": bytes([6]) + run(text("u2") + i32(2_000_000_000) + f64(1.5) + f64(10.0)
                                      + i32(1) + i32(8) + f64(3.0)),
        "rankings": bytes([10]) + run(rankings(4)) + bytes([26]) + run(rankings(2)),
        "prize_balance_axe": bytes([31]) + run(text("Golden Pick")) + bytes([29]) + run(
            f64(2.75)) + bytes([34]) + run(i32(27)),
        "refusals": bytes([2]) + run(b"") + bytes([27]) + run(b"") + bytes([15]) + run(b""),
    },
    "main_screen_messages": {
        "snapshot_then_tap": bytes([3]) + run(snapshot()) + bytes([1, 4]) + run(
            f64(5000.0) + f64(12.0) + i32(30) + i32(4)) + bytes([2]),
        "huge_counts": bytes([3]) + run(snapshot().replace(i32(101), i32(2**31 - 1))) + bytes(
            [0, 6]) + run(text("u2") + i32(2**31 - 1) + f64(1e308) + f64(-1e308) + i32(-1)
                          + i32(2**31 - 1) + f64(float("nan"))) + bytes([251]),
        "boards_and_prize": bytes([10]) + run(rankings(5)) + bytes([0, 31]) + run(
            text("Golden Pick")) + bytes([3, 34]) + run(i32(28)) + bytes([250]),
        "way_back": bytes([3]) + run(snapshot()) + bytes([0, 15]) + run(b"") + bytes([2]),
    },
    "web_replies": {
        "login": run(b"1.0.0") + b"response:success|session:abc|hash:def|id:12|maintenance:0|"
        b"version:1.0.0|external_enj_wallet:|vnumber:1.0.0|vpn:0|proxy:0|tor:0|relay:0|"
        b"max_audio:40|max_video:20|dragon_essence:0",
        "news": run(b"1.0.1") + b"response:Welcome miners|rectaudio:5|iconaudio:4|sceneaudio:3",
        "records": run(b"") + b"rank:1|name:Ann%20B|score:12|prize:0.53;rank:2|name:Bo|score:3",
        "plain": run(b"1.0.0") + b"Registration Successful, you can now login.",
        "wallet": run(b"") + b"response:success|enj_wallet:ABCdef12345678|free_balance:2.7",
        "link": run(b"Ann") + b"response:pending|enj_wallet:",
        "web_rankings": run(b"Ann B") + b"r:1|g:1200|n:Ann%20B|p:3;r:2|g:900|n:%E2%82%AC%E2%82%AC|p:1",
    },
    "board_texts": {
        "live": run(b"Ann%20B") + struct.pack(">H", 112) + bytes([3]) + f64(12.37) + f64(0.53)
        + f64(0.00891) + run(b"Ann%20B#1200") + run(b"Bo#900") + run(b"broken") + run(b"Cy#x"),
        "previous": run(b"") + struct.pack(">H", 0) + bytes([1]) + f64(25.4)
        + run(b"1#Ann%20B#1200#25.4") + run(b"2#Bo#900#0.005"),
        "long_names": run("Zoë".encode() * 6) + struct.pack(">H", 130) + bytes([0])
        + run(("Zoë".encode() * 6) + b"#5") + run(b"%F0%9F%92%8E" * 8 + b"#7"),
    },
    "devserver_dispatch": {
        "login_and_play": bytes([64]) + frame(0, LOGIN) + frame(4) + frame(6, text("c1"))
        + frame(33, text("u2") + i32(5)) + frame(12, text("RectAudio") + i32(2)) + frame(20),
        "reconnect_and_boards": bytes([7]) + frame(30, LOGIN) + frame(10) + frame(26)
        + frame(29) + frame(34, i32(1)) + struct.pack(">IBHH", 5, 0x40, 0, 9),
        "video_and_delete": bytes([1]) + frame(0, LOGIN) + frame(9) + frame(7) + frame(8)
        + frame(32) + frame(11),
        "not_logged_in": bytes([16]) + frame(4) + frame(6, text("c1")) + frame(11),
    },
    "proxy_header": {
        "v1_tcp4": b"PROXY TCP4 203.0.113.7 10.0.0.2 51234 7780\r\n\0\0\0\x06",
        "v1_unknown": b"PROXY UNKNOWN\r\nGET / HTTP/1.1\r\n",
        "v2_inet": b"\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c"
        + bytes([203, 0, 113, 7, 10, 0, 0, 2, 0xC8, 0x22, 0x1E, 0x64]),
        "v2_inet6_tlv": b"\r\n\r\n\0\r\nQUIT\n\x21\x21\x00\x28"
        + bytes(15) + b"\x01" + bytes(15) + b"\x02" + b"\x01\xbb\x1e\x64" + b"\x04\x00\x01\x00",
        "v2_local": b"\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00",
    },
    "http_request": {
        "get_rankings": struct.pack(">HH", 0x100, 7)
        + b"GET /zelra_rankings.php?id=12&session=a%20b HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        b"Connection: keep-alive\r\n\r\n",
        "sized_form": struct.pack(">HH", 0x100, 3)
        + b"POST /zelra_login.php HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded;"
        b" charset=utf-8\r\nContent-Length: 23\r\nConnection: Keep-Alive\r\n\r\n"
        b"email=a%40b.c&password=x",
        "chunked": struct.pack(">HH", 0x40, 11)
        + b"POST /zelto_withdraw.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
        b"Expect: 100-continue\r\n\r\n5;ext=1\r\nid=12\r\n 0a \r\n&amount=1.\r\n"
        b"0\r\nTrailer: x\r\n\r\n",
        "smuggled": struct.pack(">HH", 0x10, 1)
        + b"POST / HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
        b"ffffffff0\r\n",
    },
    "devserver_form": {
        "login": run(b"extra") + b"email=fuzz%40example.org&password=pass+word&version=1.0.0",
        "withdraw": run(b"amount") + b"id=12&session=abc&amount=1.5&wallet=ABCdef12345678",
        "repeats": run(b"id") + b"id=1&id=2&amount=-1&amount=1e999&code=%00%ff",
    },
}


def layout_seeds():
    seeds = {
        "minimal": {"name": "Go"},
        "every_kind": {
            "name": "Canvas_Login", "rect": {"pos": [0, 0], "size": [1080, 1920],
                                             "pivot": [0.5, 0.5], "anchor": [0.5, 0.5],
                                             "rotation": 15, "scale": [1, 1]},
            "components": [
                {"type": "Canvas", "enabled": True},
                {"type": "Text", "text": "<color=#FFB800>Login</color>", "color": "#FFB800",
                 "size": 48, "align": "center"},
                {"type": "Image", "sprite": "Images/missing", "color": "#FFFFFFFF"},
                {"type": "Button", "on_click": "Titlescreen.Login", "interactable": True},
                {"type": "InputField", "content": "password"},
                {"type": "Toggle", "on": False, "on_change": "Titlescreen.LoginToggle"},
                {"type": "Animator", "controller": "Controllers/HumanPioneer"},
                {"type": "ParticleSystem", "duration": 1.0, "lifetime": 0.7}],
            "children": [{"name": "Child", "active": False}, {"prefab": "Prefabs/None",
                                                              "name": "P"}]},
    }
    title = json.loads((REPO / "layouts" / "Titlescreen.json").read_text())
    for index, obj in enumerate(title["objects"][1:4]):
        seeds[f"title_{index}"] = obj
    return {name: json.dumps(obj).encode() for name, obj in seeds.items()}


def main():
    SEEDS["layout_loader"] = layout_seeds()
    for target, seeds in SEEDS.items():
        folder = ROOT / "corpus" / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
