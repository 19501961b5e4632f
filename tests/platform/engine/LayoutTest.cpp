// Layout files and resources: what a layout object builds, which layouts are refused, prefabs
// instantiated under a parent, and pictures by path (a missing one is "none").

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineWorld.h"

namespace platform::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// nlohmann::json throws on malformed text, so a typing mistake in a test's JSON fails as an
// exception and is not taken for a refused layout.
nlohmann::json parse(const char* text) {
    return nlohmann::json::parse(text);
}

// The layout gives some values and leaves others out, so the checks cover both what is read and
// the defaults.
TEST(Layout, BuildsTheTreeWithItsPlacementAndComponents) {
    EngineWorld world;
    const auto layout = parse(R"({
        "name": "Canvas_Login", "active": true,
        "components": [ { "type": "Canvas", "enabled": false, "sort": 3 } ],
        "children": [
            { "name": "Title", "active": false,
              "rect": { "pos": [10, -20, 5], "size": [300, 80], "pivot": [0, 1],
                        "anchor": [0.5, 1], "rotation": 15, "scale": [2, 3] },
              "components": [ { "type": "Text", "text": "<color=#FFB800>Login</color>",
                                "color": "#FFB800", "size": 48, "align": "left" } ] },
            { "name": "Go",
              "components": [ { "type": "Image", "color": "#10203040", "fill": 0.5 },
                              { "type": "Button", "on_click": "Recorder.ping",
                                "interactable": false },
                              { "type": "Recorder" } ] },
            { "name": "Email",
              "components": [ { "type": "InputField", "content": "email", "limit": 40, "byte_limit": 90 } ],
              "children": [ { "name": "Hint",
                              "components": [ { "type": "Text", "text": "e-mail" } ] } ] },
            { "name": "Sound",
              "components": [ { "type": "Toggle", "on": true,
                                "on_change": { "behaviour": "Recorder", "operation": "ping",
                                               "target": "Go" } },
                              { "type": "Animator", "controller": "Controllers/Miner" },
                              { "type": "ParticleSystem", "duration": 2.5, "lifetime": 0.7,
                                "play_on_awake": true } ] }
        ] })");
    // The built tree belongs to the result until it is handed to the engine; add_root then takes
    // it over and wakes it.
    auto built = build_layout_object(world.engine(), layout);
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_THAT(world.take_log(), IsEmpty());  // built, not yet placed: nothing woken
    GameObject& root = world.engine().add_root(std::move(built).value());
    // Go wakes although the canvas is disabled, since waking depends on active objects and not on
    // a shown canvas. The toggle is loaded as on and its report is bound to Go's Recorder, so the
    // missing Go.ping shows that loading a value does not count as a change.
    EXPECT_THAT(world.take_log(), ElementsAre("Go.awake"));

    const auto* canvas = root.get_component<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_FALSE(canvas->enabled);
    EXPECT_EQ(canvas->sort_order, 3);
    // The canvas object gives no rect and takes the reference size, unlike an ordinary object
    // without a rect, such as Go below.
    EXPECT_EQ(root.transform().size, (Vec2{kReferenceWidth, kReferenceHeight}));

    const GameObject& title = *root.find_child("Title");
    EXPECT_FALSE(title.active_self());
    EXPECT_EQ(title.transform().position, (Vec3{10, -20, 5}));
    EXPECT_EQ(title.transform().size, (Vec2{300, 80}));
    EXPECT_EQ(title.transform().pivot, (Vec2{0, 1}));
    EXPECT_EQ(title.transform().anchor, (Vec2{0.5f, 1}));
    EXPECT_EQ(title.transform().rotation, 15.0f);
    // The layout gives two numbers; the third axis keeps its scale of 1.
    EXPECT_EQ(title.transform().scale, (Vec3{2, 3, 1}));
    const auto& text = *title.get_component<Text>();
    // The markup stays in the text as written; it is not stripped or applied on loading.
    EXPECT_EQ(text.text, "<color=#FFB800>Login</color>");
    // Six digits leave the alpha at FF. Eight digits carry it last, as in #10203040 on Go's image,
    // where it is 0x40.
    EXPECT_EQ(text.color, (Color{0xFF, 0xB8, 0x00, 0xFF}));
    EXPECT_EQ(text.font_size, 48);
    EXPECT_EQ(text.align, TextAlign::Left);

    const GameObject& go = *root.find_child("Go");
    EXPECT_EQ(go.transform().size, (Vec2{100, 100}));  // no rect and no canvas: the default
    EXPECT_EQ(go.get_component<Image>()->color, (Color{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(go.get_component<Image>()->sprite, nullptr);
    EXPECT_FLOAT_EQ(go.get_component<Image>()->fill_amount, 0.5f);
    const auto& button = *go.get_component<Button>();
    EXPECT_FALSE(button.interactable);
    // The short form of a binding, one string split at the dot into behaviour and operation.
    EXPECT_EQ(button.on_click.to_string(), "Recorder.ping");

    const auto& field = *root.find_child("Email")->get_component<InputField>();
    EXPECT_EQ(field.content, InputContent::Email);
    EXPECT_EQ(field.character_limit, 40);
    EXPECT_EQ(field.byte_limit, 90);
    // The layout does not name a placeholder: the Text on the child object Hint takes that part.
    ASSERT_NE(field.placeholder(), nullptr);
    EXPECT_EQ(field.placeholder()->text, "e-mail");

    const GameObject& sound = *root.find_child("Sound");
    const auto& toggle = *sound.get_component<Toggle>();
    EXPECT_TRUE(toggle.is_on);
    EXPECT_EQ(toggle.on_value_changed.target, "Go");
    // The long form of a binding can also name a target, which to_string leaves out.
    EXPECT_EQ(toggle.on_value_changed.to_string(), "Recorder.ping");
    EXPECT_EQ(sound.get_component<Animator>()->controller, "Controllers/Miner");
    const auto& particles = *sound.get_component<ParticleSystem>();
    EXPECT_FLOAT_EQ(particles.duration, 2.5f);
    EXPECT_FLOAT_EQ(particles.start_lifetime_max, 0.7f);
    // No frame has run yet, so play_on_awake has to take effect when the tree is placed.
    EXPECT_TRUE(particles.is_playing());
}

// Apart from the two prefab cases, each layout puts a sound Recorder ahead of the faulty part or
// beside it. A build that gives up halfway then has a behaviour to clean up, which the census
// checks.
TEST(Layout, MalformedLayoutsAreReportedAndLeaveNoBehaviourBehind) {
    struct Case {
        const char* name;
        const char* layout;
        // A piece of the error message, enough to show that the build failed for the intended
        // reason and not for another.
        const char* reason;
    };
    // The numeric cases are valid JSON and are refused for their field's type: 7.3e78 does not fit
    // an int, and 1e300 and -1e39 fit a double but pass the float limit of about 3.4e38.
    // "0FFFFFFF" has eight good digits and fails for lack of a hash.
    const Case cases[] = {
        {"unknown component type",
         R"({"name":"A","components":[{"type":"Recorder"},{"type":"Sparkles"}]})", "Sparkles"},
        {"colour too short", R"({"name":"A","components":[{"type":"Recorder"},
            {"type":"Text","color":"#FFF"}]})",
         "colour"},
        {"colour not hexadecimal", R"({"name":"A","components":[{"type":"Recorder"},
            {"type":"Image","color":"#GG0000"}]})",
         "colour"},
        {"colour without its hash", R"({"name":"A","components":[{"type":"Recorder"},
            {"type":"Toggle","normal_color":"0FFFFFFF"}]})",
         "colour"},
        {"operation without a behaviour", R"({"name":"A","components":[{"type":"Recorder"},
            {"type":"Button","on_click":"ping"}]})",
         "Behaviour.operation"},
        {"number where a text belongs",
         R"({"name":"A","components":[{"type":"Recorder"},{"type":"Text","text":5}]})", "string"},
        {"position of texts",
         R"({"name":"A","components":[{"type":"Recorder"}],"rect":{"pos":["a","b"]}})", "number"},
        {"a bad child below good ones",
         R"({"name":"A","components":[{"type":"Recorder"}],
             "children":[{"name":"B","components":[{"type":"Recorder"}]}, 7]})",
         "JSON object"},
        // Numbers beyond what their field holds are refused, never narrowed.
        {"a font size beyond an int",
         R"({"name":"A","components":[{"type":"Recorder"},{"type":"Text","size":7.3e78}]})",
         "size must be a whole number in range"},
        {"a fractional sort order",
         R"({"name":"A","components":[{"type":"Recorder"},{"type":"Canvas","sort":1.5}]})",
         "sort must be a whole number"},
        {"a position beyond a float",
         R"({"name":"A","components":[{"type":"Recorder"}],"rect":{"pos":[1e300,0]}})",
         "out of range"},
        {"a rotation beyond a float",
         R"({"name":"A","components":[{"type":"Recorder"}],"rect":{"rotation":-1e39}})",
         "rotation is out of range"},
        {"missing prefab", R"({"prefab":"Prefabs/Nowhere"})", "Prefabs/Nowhere"},
        {"a prefab that contains itself", R"({"prefab":"Loop"})", "deeply"},
    };
    EngineWorld world;
    // Building this prefab asks for the same prefab again, so it would never end without a limit
    // on nesting; the expected error speaks of nesting too deeply.
    world.data.write_prefab("Loop", parse(R"({"prefab":"Loop"})"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = build_layout_object(world.engine(), parse(c.layout));
        EXPECT_FALSE(built.ok());
        EXPECT_THAT(built.error(), HasSubstr(c.reason));
        // Checked after each case, since the world is shared: a behaviour left over would
        // otherwise show up under a later case.
        EXPECT_EQ(world.census.alive, 0);
    }
    // The recorders that were built and dropped heard no hook at all, neither awake nor destroy.
    EXPECT_THAT(world.take_log(), IsEmpty());
}

class PrefabTest : public ::testing::Test {
  protected:
    PrefabTest() {
        // Recorders sit on both the root and its child, so each instance adds two to the census
        // and shows the waking order.
        world.data.write_prefab("Prefabs/GemParticle", parse(R"({
            "name": "GemParticle", "rect": { "pos": [200, 300] },
            "components": [ { "type": "Recorder" }, { "type": "Text", "text": "+1" } ],
            "children": [ { "name": "Spark", "components": [ { "type": "Recorder" } ] } ] })"));
        world.data.write_prefab("Sleeping", parse(R"({
            "name": "Sleeping", "active": false, "components": [ { "type": "Recorder" } ] })"));
        // Grandparent at (10, 10), parent at (100, 50): the parent is at (110, 60) in the world.
        auto& grandparent = world.engine().create_object("Canvas_Main");
        grandparent.transform().position = {10, 10, 0};
        parent = &world.engine().create_object("Panel", &grandparent);
        parent->transform().position = {100, 50, 0};
    }
    EngineWorld world;
    GameObject* parent = nullptr;
};

TEST_F(PrefabTest, InstantiatesUnderAParentRelativeOrKeepingItsWorldPlacement) {
    // Without a third argument the prefab's position is taken as relative to the parent and stays
    // as written.
    GameObject* relative = world.engine().instantiate("Prefabs/GemParticle", parent);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(relative->parent(), parent);
    EXPECT_EQ(relative->transform().position, (Vec3{200, 300, 0}));
    // Waking happens inside instantiate, the parent before its child.
    EXPECT_THAT(world.take_log(), ElementsAre("GemParticle.awake", "Spark.awake"));

    GameObject* kept = world.engine().instantiate("Prefabs/GemParticle", parent, true);
    ASSERT_NE(kept, nullptr);
    // Keeping the world placement subtracts the parent's world position: 200 - 110 = 90 and 300 -
    // 60 = 240.
    EXPECT_EQ(kept->transform().position, (Vec3{90, 240, 0}));
    EXPECT_NE(kept, relative);  // every instance is its own tree
    EXPECT_EQ(parent->children().size(), 2u);
    // Two instances with two recorders each.
    EXPECT_EQ(world.census.alive, 4);

    GameObject* root = world.engine().instantiate("Prefabs/GemParticle", nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent(), nullptr);
    // Drops the awake entries so that the frame's own hooks can be counted.
    world.take_log();
    world.frame();
    const auto log = world.take_log();
    // No frame has run before this one, so the three instances are all still waiting for their
    // start.
    EXPECT_EQ(std::count(log.begin(), log.end(), "GemParticle.start"), 3);
}

TEST_F(PrefabTest, AnInactivePrefabWakesWhenActivated) {
    GameObject* sleeping = world.engine().instantiate("Sleeping", parent);
    ASSERT_NE(sleeping, nullptr);
    EXPECT_THAT(world.take_log(), IsEmpty());
    // Activating wakes the object at once; no frame is needed.
    sleeping->set_active(true);
    EXPECT_THAT(world.take_log(), ElementsAre("Sleeping.awake"));
}

TEST_F(PrefabTest, AMissingOrOutsidePrefabIsNull) {
    // The content would build as a layout, but it is written with plain write and not as a prefab.
    world.data.write("outside.json", R"({"name":"Outside"})");
    for (const char* path : {"Prefabs/Nothing", "../outside", "/etc/passwd", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(world.engine().instantiate(path, parent), nullptr);
    }
    // A failed instantiate must not leave a partly made child under the parent.
    EXPECT_TRUE(parent->children().empty());
}

// The layout's own name and rect replace those of the prefab; what it does not mention, such as
// the child Spark, comes from the prefab.
TEST_F(PrefabTest, ALayoutMayPlaceAPrefabUnderItsOwnNameAndPlacement) {
    auto built = build_layout_object(world.engine(), parse(R"({
        "prefab": "Prefabs/GemParticle", "name": "Reward", "rect": { "pos": [1, 2] } })"));
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ((*built)->name(), "Reward");
    EXPECT_EQ((*built)->transform().position, (Vec3{1, 2, 0}));
    EXPECT_NE((*built)->find_child("Spark"), nullptr);
}

// The first 24 bytes of a PNG: signature, IHDR length and type, width and height.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    std::string bytes = "\x89PNG\r\n\x1A\n";
    // The length is passed because the literal starts with zero bytes; without it the string would
    // end at the first one.
    bytes += std::string("\0\0\0\x0DIHDR", 8);
    for (std::uint32_t v : {width, height}) {
        // PNG stores numbers with the highest byte first, so 64 becomes 00 00 00 40.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((v >> shift) & 0xFF);
        }
    }
    // Five more bytes fill up the 13 of the IHDR data, after four each for width and height. No
    // checksum or pixels follow, so these files serve for reading a size and not for decoding.
    return bytes + std::string(5, '\0');
}

TEST(Pictures, LoadByPathFromAssetsAndAMissingOneIsNone) {
    EngineWorld world;
    world.data.write("assets/Images/pickaxe.png", png_header(64, 32));
    // 0x90000000 is 2415919104, beyond the 2147483647 that a 32-bit int holds.
    world.data.write("assets/Images/huge.png", png_header(0x90000000u, 1));
    // Longer than the 24 header bytes, so it is the content that fails and not a short read.
    world.data.write("assets/Images/junk.png", "not a picture at all, not at all");
    // A well-formed picture just above the assets folder: "../secret" leads to a real file, so its
    // null result comes from refusing the path.
    world.data.write("secret.png", png_header(1, 1));
    auto& resources = world.engine().resources();

    const auto sprite = resources.load_sprite("Images/pickaxe");
    // Sprites are asked for without their extension, relative to assets; resource_path keeps that
    // same form.
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->resource_path, "Images/pickaxe");
    EXPECT_EQ(sprite->width, 64);
    EXPECT_EQ(sprite->height, 32);
    // Compares pointers: the second request must give back the same sprite, not an equal copy.
    EXPECT_EQ(resources.load_sprite("Images/pickaxe"), sprite);  // loaded once

    struct Case {
        const char* path;
        int width;
    };
    for (const Case& c : {Case{"Images/huge", 0}, Case{"Images/junk", 0}}) {
        SCOPED_TRACE(c.path);
        const auto odd = resources.load_sprite(c.path);
        ASSERT_NE(odd, nullptr);  // the file is there; its size is unknown
        EXPECT_EQ(odd->width, c.width);
        // The size is dropped as a whole: huge.png states a height of 1, yet it is not kept beside
        // an unusable width.
        EXPECT_EQ(odd->height, 0);
    }
    for (const char* none : {"Images/missing", "../secret", "/secret", ""}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(resources.load_sprite(none), nullptr);
    }

    auto built =
        build_layout_object(world.engine(), parse(R"({"name":"Icon","components":[{"type":"Image",
                                  "sprite":"Images/missing"}]})"));
    // A missing picture leaves the image empty and the layout still builds, whereas a missing
    // prefab refuses the layout.
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ((*built)->get_component<Image>()->sprite, nullptr);
}

}  // namespace
}  // namespace platform::engine_test
