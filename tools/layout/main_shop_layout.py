#!/usr/bin/env python3
"""Regenerates the tapping, shop and pickaxe parts of layouts/Main.json from tables.

    tools/layout/main_shop_layout.py [layouts/Main.json]

The rest of the layout is kept as it is. Running it again changes nothing.
  - the gem takes the ClickGem behaviour (the pickaxe pointer while over it);
  - the screen controller learns the burst templates and their parent;
  - every purchase button ("buy_" + tier + a/b/c) is a frame, its colour image (the second image
    in the button and its children, which the shop paints purple when usable, else black), its
    label and its own price text ("price_" + tier + a/b/c);
  - the card of border_u1 (the first marker's border; there is no upgrade u1) is kept but hidden,
    so the upgrade panel opens with the per-tap upgrade u2;
  - the goblin NFT picture sits on its card, hidden until the player owns one;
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


BUTTON_WIDTH = 166
BUTTON_X = {"a": -169, "b": 0, "c": 169}
BUTTON_LABEL = {"a": "x1", "b": "x5", "c": "Max"}


def purchase_button(kind, number, variant, y, height):
    """Frame image, the colour image filling it (the button's second image), label and price.
    One line: the label on the left, the price on the right, so the button stays low."""
    name = f"buy_{kind}{number}{variant}"
    w, h = BUTTON_WIDTH, height
    return {
        "name": name,
        "rect": {"pos": [BUTTON_X[variant], y], "size": [w, h]},
        "components": [image("#4A3320FF"),
                       {"type": "Button", "on_click": f"MainMenu.{name}", "interactable": False}],
        "children": [
            {"name": name + "_colour", "rect": {"pos": [0, 0], "size": [w - 6, h - 6]},
             "components": [image("#000000FF")]},
            {"name": name + "_label", "rect": {"pos": [-55, 0], "size": [46, h]},
             "components": [{"type": "Text", "text": BUTTON_LABEL[variant], "size": 18,
                             "color": "#FFB800", "align": "left"}]},
            {"name": f"price_{kind}{number}{variant}", "rect": {"pos": [23, 0], "size": [108, h]},
             "components": [{"type": "Text", "text": "", "size": 20, "color": "#FFFFFF",
                             "align": "right"}]},
        ],
    }


# The two shop panels: cards in two columns between the top bar and the navigation bar, each
# card a title row (title, and the "Max +n" count on the right), a two-line description and a
# row of purchase buttons. Heights are chosen so that the rows of every panel fit the space.
CARD_WIDTH = 524
CARD_COLUMNS = [-267, 267]
CARDS_AREA = {"pos": [0, -95], "size": [1080, 1422]}
PANEL_TITLE = {"pos": [0, 648], "size": [900, 52], "font": 40}
# The description gets the room of two lines as the smallest window lays them out (its font
# rounds to fewer pixels there, and its lines come out relatively taller), clear of the title row
# above and the button row below.
CARD_STYLE = {
    "Recruit_cards": {"pitch": 142, "height": 134, "title": (48, 30, 24), "text": (1, 58, 18),
                      "buttons": (-48, 32)},
    "Boosts_cards": {"pitch": 118, "height": 112, "title": (40, 26, 22), "text": (2, 50, 16),
                     "buttons": (-40, 28)},
}
# Cards that hold an element the shop looks up but show nothing a player could use.
HIDDEN_CARDS = {"card_u1"}
TEXT_LEFT = -252
TITLE_WIDTH = 380  # leaves the right of the title row to the "Max +n" count
MAX_WIDTH = 110


def text_rect(x, y, w, h, pivot_x):
    return {"pos": [x, y], "size": [w, h], "pivot": [pivot_x, 0.5]}


def set_font(obj, size):
    for component in obj["components"]:
        if component["type"] == "Text":
            component["size"] = size


def with_active(obj, active):
    """The object with its "active" flag right after its name (omitted when active)."""
    out = {"name": obj["name"]}
    if not active:
        out["active"] = False
    out.update({k: v for k, v in obj.items() if k not in ("name", "active")})
    return out


def card_grid(roots):
    for panel, style in CARD_STYLE.items():
        cards = find(roots, panel)
        cards["rect"] = dict(CARDS_AREA)
        top = CARDS_AREA["size"][1] / 2
        title_y, title_h, title_font = style["title"]
        text_y, text_h, text_font = style["text"]
        button_y, _ = style["buttons"]
        height = style["height"]
        cards["children"] = [with_active(c, c["name"] not in HIDDEN_CARDS)
                             for c in cards["children"]]
        shown = [c for c in cards["children"] if c["name"] not in HIDDEN_CARDS]
        for index, card in enumerate(shown):
            row, column = divmod(index, len(CARD_COLUMNS))
            y = top - style["pitch"] * (row + 0.5)
            card["rect"] = {"pos": [CARD_COLUMNS[column], y], "size": [CARD_WIDTH, height]}
            code = card["name"][len("card_"):]
            has_buttons = any(c["name"].startswith("buy_") for c in card["children"])
            for child in card["children"]:
                name = child["name"]
                if name == "border_" + code:
                    child["rect"] = {"pos": [0, 0], "size": [CARD_WIDTH, height]}
                elif name == "title_" + code:
                    width = TITLE_WIDTH if has_buttons else -2 * TEXT_LEFT
                    child["rect"] = text_rect(TEXT_LEFT, title_y, width, title_h, 0)
                    set_font(child, title_font)
                elif name == "Text_" + code:
                    child["rect"] = text_rect(TEXT_LEFT, text_y, -2 * TEXT_LEFT, text_h, 0)
                    set_font(child, text_font)
                elif name == "max_" + code:
                    child["rect"] = text_rect(-TEXT_LEFT, title_y, MAX_WIDTH, title_h, 1)
                    set_font(child, 20)
                elif name == "price_" + code:
                    child["rect"] = text_rect(TEXT_LEFT, button_y, 300, style["buttons"][1], 0)
                    set_font(child, 22)
                elif name.startswith("buy_"):
                    child["rect"]["pos"][1] = button_y
    for title in ("Recruit_title", "Boosts_title"):
        obj = find(roots, title)
        obj["rect"] = {"pos": PANEL_TITLE["pos"], "size": PANEL_TITLE["size"]}
        set_font(obj, PANEL_TITLE["font"])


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
            height = CARD_STYLE[panel]["buttons"][1]
            card["children"] = [c for c in children
                                if not c["name"].startswith("buy_")
                                and c["name"] != f"price_{kind}{number}"]
            card["children"] += [purchase_button(kind, number, v, y, height) for v in "abc"]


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
            # Wider than the box so that the longest names stay on one line.
            {"name": f"pickaxe{number}_name", "rect": {"pos": [0, -58], "size": [224, 30]},
             "components": [{"type": "Text", "text": "None" if none else "?", "size": 20,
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
    picture = next((c for c in card.get("children", []) if c.get("name") == "delvora_nft_image"),
                   None)
    if picture is None:
        recruit = find(roots, "Canvas_Recruit")
        picture = next(c for c in recruit["children"] if c["name"] == "delvora_nft_image")
        recruit["children"].remove(picture)
        card["children"].append(picture)
    height = CARD_STYLE["Boosts_cards"]["height"]
    picture["rect"] = {"pos": [CARD_WIDTH / 2 - height / 2, 0], "size": [height - 12, height - 12]}
    card["children"] = [with_active(c, c is not picture) if c is picture else c
                        for c in card["children"]]
    # The title and the description end where the picture begins.
    picture_left = picture["rect"]["pos"][0] - picture["rect"]["size"][0] / 2
    text_width = picture_left - 8 - TEXT_LEFT
    for child in card["children"]:
        if child["name"] in ("title_u19", "Text_u19"):
            child["rect"]["size"][0] = text_width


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
    card_grid(roots)
    purchase_buttons(roots)
    nft_picture(roots)
    pickaxe_panel(roots)
    body = ",\n".join(dump(o, 1) for o in roots)
    path.write_text('{\n"objects": [\n' + body + "\n]\n}\n", encoding="utf-8")


if __name__ == "__main__":
    main()
