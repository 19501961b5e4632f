#!/usr/bin/env python3
"""Regenerates the tapping, shop and pickaxe parts of layouts/Main.json from tables.

    tools/layout/main_shop_layout.py [layouts/Main.json]

The rest of the layout is kept as it is. Running it again changes nothing.
  - the gem takes the ClickGem behaviour (the pickaxe pointer while over it);
  - the screen controller learns the burst templates and their parent;
  - every purchase button ("buy_" + tier + a/b/c) is a frame, its colour image (the second image
    in the button and its children, which the shop paints purple when usable, else black), its
    label and its own price text ("price_" + tier + a/b/c);
  - the goblin NFT picture sits on its card;
  - the pickaxe panel lists slot 0 (none) and slots 1 ... 20, each a box picture, the pickaxe
    picture (hidden until the slot is revealed) and a name.
"""
import json
import sys
from pathlib import Path

PICKAXE_SLOTS = 20
SLOT_COLUMNS = [-345, -115, 115, 345]
SLOT_ROWS = [520, 350, 180, 10, -160, -330]
CONTROLLER_FIELDS = {
    "burstParent": "BurstParent",
    "chargeBurstPrefab": "Prefabs/ChargeBurst",
    "chargeBurstSmallPrefab": "Prefabs/ChargeBurstSmall",
}
CLICK_GEM = {"type": "ClickGem",
             "fields": {"cursorTexture": "Images/cursor_pickaxe", "hotSpot": [8, 8]}}


def walk(obj):
    yield obj
    for child in obj.get("children", []):
        yield from walk(child)


def find(roots, name):
    for root in roots:
        for obj in walk(root):
            if obj.get("name") == name:
                return obj
    raise SystemExit(f"the layout has no object {name!r}")


def image(colour, sprite=None):
    out = {"type": "Image", "color": colour}
    if sprite:
        out["sprite"] = sprite
    return out


BUTTON_SIZE = [96, 48]
BUTTON_X = {"a": -20, "b": 84, "c": 188}
BUTTON_LABEL = {"a": "x1", "b": "x5", "c": "Max"}


def purchase_button(kind, number, variant, y):
    """Frame image, the colour image filling it (the button's second image), label and price."""
    name = f"buy_{kind}{number}{variant}"
    w, h = BUTTON_SIZE
    return {
        "name": name,
        "rect": {"pos": [BUTTON_X[variant], y], "size": BUTTON_SIZE},
        "components": [image("#4A3320FF"),
                       {"type": "Button", "on_click": f"MainMenu.{name}", "interactable": False}],
        "children": [
            {"name": name + "_colour", "rect": {"pos": [0, 0], "size": [w - 6, h - 6]},
             "components": [image("#000000FF")]},
            {"name": name + "_label", "rect": {"pos": [0, 11], "size": [w, 22]},
             "components": [{"type": "Text", "text": BUTTON_LABEL[variant], "size": 18,
                             "color": "#FFB800", "align": "center"}]},
            {"name": f"price_{kind}{number}{variant}", "rect": {"pos": [0, -11], "size": [w, 22]},
             "components": [{"type": "Text", "text": "", "size": 18, "color": "#FFFFFF",
                             "align": "center"}]},
        ],
    }


def purchase_buttons(roots):
    """Each card with purchases: its three buttons, each with its own price; no shared price."""
    for panel in ("Recruit_cards", "Boosts_cards"):
        for card in find(roots, panel)["children"]:
            code = card["name"][len("card_"):]
            kind, number = code[0], code[1:]
            children = card["children"]
            buttons = [c for c in children if c["name"].startswith("buy_")]
            if not buttons:
                continue
            y = buttons[0]["rect"]["pos"][1]
            card["children"] = [c for c in children
                                if not c["name"].startswith("buy_")
                                and c["name"] != f"price_{kind}{number}"]
            card["children"] += [purchase_button(kind, number, v, y) for v in "abc"]


def pickaxe_slot(number):
    column = SLOT_COLUMNS[number % len(SLOT_COLUMNS)]
    row = SLOT_ROWS[number // len(SLOT_COLUMNS)]
    none = number == 0
    button = {"type": "Button", "on_click": f"MainMenu.axe_{number}"}
    if not none:
        button["interactable"] = False  # until revealed and owned
    return {
        "name": f"pickaxe{number}",
        "rect": {"pos": [column, row], "size": [200, 150]},
        "components": [image("#FFFFFF", "Images/rewardBoxCommon_Default"), button],
        "children": [
            {"name": f"pickaxe{number}_image", "rect": {"pos": [0, 12], "size": [110, 110]},
             "components": [image("#FFFFFF", "Images/pickaxe_basic") if none
                            else image("#00000000")]},
            {"name": f"pickaxe{number}_name", "rect": {"pos": [0, -58], "size": [196, 30]},
             "components": [{"type": "Text", "text": "None" if none else "?", "size": 22,
                             "color": "#FFFFFF", "align": "center"}]},
        ],
    }


def pickaxe_panel(roots):
    box = find(roots, "Pickaxes_box")
    kept = [c for c in box["children"] if not c["name"].startswith("pickaxe")]
    title, rest = kept[:1], kept[1:]
    box["children"] = title + [pickaxe_slot(n) for n in range(PICKAXE_SLOTS + 1)] + rest


def nft_picture(roots):
    card = find(roots, "card_u19")
    if any(c.get("name") == "delvora_nft_image" for c in card.get("children", [])):
        return
    recruit = find(roots, "Canvas_Recruit")
    picture = next(c for c in recruit["children"] if c["name"] == "delvora_nft_image")
    recruit["children"].remove(picture)
    picture["rect"] = {"pos": [200, 0], "size": [90, 90]}
    card["children"].append(picture)


def controller(roots):
    camera = find(roots, "Main Camera")
    menu = next(c for c in camera["components"] if c["type"] == "MainMenu")
    menu["fields"].update(CONTROLLER_FIELDS)
    gem = find(roots, "Gem")
    gem["components"] = [c for c in gem["components"] if c["type"] != "ClickGem"] + [CLICK_GEM]


def dump(obj, depth):
    """One object a line; children on their own lines below it."""
    pad = "  " * depth
    head = {k: v for k, v in obj.items() if k != "children"}
    text = json.dumps(head, ensure_ascii=False)
    if "children" not in obj:
        return pad + text
    inner = ",\n".join(dump(c, depth + 1) for c in obj["children"])
    return f'{pad}{text[:-1]}, "children": [\n{inner}\n{pad}] }}'


def main():
    path = Path(sys.argv[1] if len(sys.argv) > 1 else
                Path(__file__).resolve().parents[2] / "layouts" / "Main.json")
    layout = json.loads(path.read_text(encoding="utf-8"))
    roots = layout["objects"]
    controller(roots)
    purchase_buttons(roots)
    nft_picture(roots)
    pickaxe_panel(roots)
    body = ",\n".join(dump(o, 1) for o in roots)
    path.write_text('{\n"objects": [\n' + body + "\n]\n}\n", encoding="utf-8")


if __name__ == "__main__":
    main()
