/*
 * Builds small scenes in a real engine and checks where each object lands, in what order objects
 * are drawn and which one a tap reaches. The layout is 1080 by 1920 units with its origin at the
 * bottom left and y pointing up, so a centred object sits at (540, 960). Tests build a tree
 * through the fixture's helpers, flatten it with place_scene and either read the placed entries or
 * pass them to hit_test with a layout point. Advert and consent presenters are run against the
 * same engine to check what they block, and a last test covers the matrix arithmetic by itself.
 */
#include "app/frontend/SceneGeometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ads/AdvertPresenter.h"
#include "platform/consent/ConsentDialog.h"
#include "platform/consent/ConsentSdk.h"

namespace app::frontend {
namespace {

using platform::GameObject;
using platform::Vec2;

// A behaviour with no button: the kind of component that hears taps itself (the gem).
class TapListener final : public platform::Behaviour {
  public:
    // The gem tests need no more than this component's presence on an object for taps to be given
    // to that object.
    [[nodiscard]] std::string_view kind() const override { return "TapListener"; }
};

class SceneGeometryTest : public ::testing::Test {
  protected:
    SceneGeometryTest() : engine_(clock_, {.data_dir = ::testing::TempDir()}) {}

    GameObject& make(const std::string& name, GameObject* parent = nullptr) {
        return engine_.create_object(name, parent);
    }
    // Pivot and anchor keep their defaults, and the tests count on those being centred: pos is
    // then the offset of the rectangle's middle from its parent's middle. At the root, pos (100,
    // 0) with size (200, 200) covers x 540 to 740 and y 860 to 1060.
    GameObject& rect(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        GameObject& o = make(name, parent);
        o.transform().position = {pos.x, pos.y, 0};
        o.transform().size = size;
        return o;
    }
    GameObject& button(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        GameObject& o = rect(name, pos, size, parent);
        // The picture is what a tap lands on and the Button is what claims it. TheGem's test below
        // shows that a rectangle without a picture under the point is not hit.
        o.add_component<platform::Image>();
        o.add_component<platform::Button>();
        return o;
    }
    // Gives the first match, so names should be unique within a test, and nullptr if the object
    // was not placed. The result points into the vector passed in, which must outlive it.
    const Placed* placed(const std::vector<Placed>& all, const std::string& name) {
        for (const auto& p : all) {
            if (p.object->name() == name) {
                return &p;
            }
        }
        return nullptr;
    }
    std::vector<std::string> order() {
        std::vector<std::string> names;
        for (const auto& p : place_scene(engine_)) {
            names.push_back(p.object->name());
        }
        return names;
    }
    // The name of what a layout point hits, or "" for nothing.
    std::string hit(Vec2 point) {
        // The scene is placed anew on each call, so a test can change a component and ask again at
        // once, without stepping the engine.
        const auto all = place_scene(engine_);
        const GameObject* o = hit_test(all, point);
        return o ? o->name() : std::string{};
    }

    // Must stay declared before engine_: members are initialised in declaration order, and the
    // engine's constructor is given this clock.
    platform::ManualClock clock_;
    platform::Engine engine_;
};

// Corners are compared by index, so a turned or mirrored object must list its own bottom-left
// first, wherever that ends up on the screen.
void expect_corners(const Placed& p, const std::array<Vec2, 4>& want) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(p.corners[i].x, want[i].x, 1e-3) << "corner " << i;
        EXPECT_NEAR(p.corners[i].y, want[i].y, 1e-3) << "corner " << i;
    }
}

struct PlacementCase {
    const char* name;
    // The test list and failure messages show the case by its name, not as raw bytes.
    friend void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }
    platform::RectTransform transform;
    std::array<Vec2, 4> corners;  // bottom-left, bottom-right, top-right, top-left
    // In degrees, counter-clockwise: at 90, the corner at (-100, -50) from the pivot moves to (50,
    // -100).
    float rotation;
    // Expected as a positive size factor: a mirrored object with scale (-1, 1) still reports 1.
    float scale;
};

// The pivot is a fraction of the object's own rectangle and the anchor a fraction of its parent's;
// pos is the distance from the anchor point to the pivot.
platform::RectTransform transform(Vec2 pos, Vec2 size, Vec2 pivot, Vec2 anchor, float rotation = 0,
                                  Vec2 scale = {1, 1}) {
    platform::RectTransform t;
    t.position = {pos.x, pos.y, 0};
    t.size = size;
    t.pivot = pivot;
    t.anchor = anchor;
    t.rotation = rotation;
    t.scale = {scale.x, scale.y, 1};
    return t;
}

// Worked example, top-right case: the anchor point is (1080, 1920), and adding (-10, -20) puts the
// pivot at (1070, 1900). The pivot is the object's own top-right corner, so a 200 by 50 rectangle
// spans x 870 to 1070 and y 1850 to 1900. In the halved case the pivot is at (640, 960) and the
// side shrinks from 100 to 50, giving x 615 to 665.
const PlacementCase kPlacements[] = {
    {"centred by default",
     transform({0, 0}, {100, 100}, {0.5f, 0.5f}, {0.5f, 0.5f}),
     {{{490, 910}, {590, 910}, {590, 1010}, {490, 1010}}},
     0,
     1},
    {"top-right anchor and pivot",
     transform({-10, -20}, {200, 50}, {1, 1}, {1, 1}),
     {{{870, 1850}, {1070, 1850}, {1070, 1900}, {870, 1900}}},
     0,
     1},
    {"bottom-left anchor and pivot",
     transform({5, 5}, {10, 20}, {0, 0}, {0, 0}),
     {{{5, 5}, {15, 5}, {15, 25}, {5, 25}}},
     0,
     1},
    {"top stretch bar",
     transform({0, 0}, {1080, 330}, {0.5f, 1}, {0.5f, 1}),
     {{{0, 1590}, {1080, 1590}, {1080, 1920}, {0, 1920}}},
     0,
     1},
    {"quarter turn about the centre",
     transform({0, 0}, {200, 100}, {0.5f, 0.5f}, {0.5f, 0.5f}, 90),
     {{{590, 860}, {590, 1060}, {490, 1060}, {490, 860}}},
     90,
     1},
    {"quarter turn about the bottom-left pivot",
     transform({0, 0}, {200, 100}, {0, 0}, {0.5f, 0.5f}, 90),
     {{{540, 960}, {540, 1160}, {440, 1160}, {440, 960}}},
     90,
     1},
    {"doubled about the bottom-left pivot",
     transform({0, 0}, {100, 50}, {0, 0}, {0.5f, 0.5f}, 0, {2, 2}),
     {{{540, 960}, {740, 960}, {740, 1060}, {540, 1060}}},
     0,
     2},
    {"halved about the centre",
     transform({100, 0}, {100, 100}, {0.5f, 0.5f}, {0.5f, 0.5f}, 0, {0.5f, 0.5f}),
     {{{615, 935}, {665, 935}, {665, 985}, {615, 985}}},
     0,
     0.5f},
    {"mirrored keeps its place",
     transform({0, 0}, {100, 100}, {0.5f, 0.5f}, {0.5f, 0.5f}, 0, {-1, 1}),
     {{{590, 910}, {490, 910}, {490, 1010}, {590, 1010}}},
     0,
     1},
};

// The fixture is not parameterised itself; the second base adds GetParam. Each case gets a fresh
// engine, so its one object is the whole scene.
class Placement : public SceneGeometryTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, RootObjectsArePlacedInTheReferenceRectangle) {
    const auto& c = GetParam();
    GameObject& o = make("object");
    o.transform() = c.transform;
    const auto all = place_scene(engine_);
    // Fatal on failure, because the lines below read all[0].
    ASSERT_EQ(all.size(), 1u);
    expect_corners(all[0], c.corners);
    EXPECT_FLOAT_EQ(all[0].rotation, c.rotation);
    EXPECT_FLOAT_EQ(all[0].scale, c.scale);
    // Width and height stay unscaled: the doubled case expects 100 here although its corners are
    // 200 apart, the factor of 2 being reported in scale.
    EXPECT_FLOAT_EQ(all[0].width, c.transform.size.x);
    EXPECT_FLOAT_EQ(all[0].height, c.transform.size.y);
}

INSTANTIATE_TEST_SUITE_P(Transforms, Placement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. "top-right anchor and pivot"
                             // becomes "top_right_anchor_and_pivot"; a case name with other
                             // punctuation would need handling here too.
                             std::string name = info.param.name;
                             for (auto& ch : name) {
                                 if (ch == ' ' || ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(SceneGeometryTest, ChildrenArePlacedInTheirParentsRectangle) {
    GameObject& panel = make("Panel");
    // At half scale the 400 by 300 panel covers x 100 to 300 and y 200 to 350, growing from its
    // bottom-left pivot.
    panel.transform() = transform({100, 200}, {400, 300}, {0, 0}, {0, 0}, 0, {0.5f, 0.5f});
    GameObject& corner = make("Corner", &panel);
    corner.transform() = transform({0, 0}, {100, 100}, {1, 1}, {1, 1});
    GameObject& centre = make("Centre", &panel);
    centre.transform() = transform({20, 0}, {40, 40}, {0.5f, 0.5f}, {0.5f, 0.5f}, 30);
    GameObject& inner = make("Inner", &centre);
    inner.transform() = transform({0, 0}, {10, 10}, {0.5f, 0.5f}, {0.5f, 0.5f}, 15, {2, 2});

    const auto all = place_scene(engine_);
    // The parent's scale shrinks the child's rectangle and its offset from the anchor.
    expect_corners(*placed(all, "Corner"), {{{250, 300}, {300, 300}, {300, 350}, {250, 350}}});
    const Placed& c = *placed(all, "Centre");
    // With a centred pivot the local origin is the rectangle's middle. The anchor lies 200 along
    // the unscaled panel and the offset adds 20, so x is 100 + 220 * 0.5 = 210; y is 200 + 75 =
    // 275.
    const Vec2 mid = c.to_world.apply({0, 0});
    EXPECT_NEAR(mid.x, 100 + (200 + 20) * 0.5f, 1e-3);
    EXPECT_NEAR(mid.y, 200 + 150 * 0.5f, 1e-3);
    EXPECT_FLOAT_EQ(c.scale, 0.5f);
    // Rotations add up and scales multiply down the tree.
    const Placed& i = *placed(all, "Inner");
    // 30 from Centre plus 15 of its own; below, the panel's 0.5 times its own 2 gives 1.
    EXPECT_FLOAT_EQ(i.rotation, 45);
    EXPECT_FLOAT_EQ(i.scale, 1.0f);
    // The bottom edge as a vector shows the turn in the corners themselves: 10 long at 45 degrees,
    // about 7.07 each way.
    const Vec2 d = {i.corners[1].x - i.corners[0].x, i.corners[1].y - i.corners[0].y};
    EXPECT_NEAR(d.x, 10 * std::cos(45 * 3.14159265f / 180), 1e-3);
    EXPECT_NEAR(d.y, 10 * std::sin(45 * 3.14159265f / 180), 1e-3);
}

TEST_F(SceneGeometryTest, ARotatedParentTurnsItsChildrensOffsets) {
    GameObject& wheel = make("Wheel");
    wheel.transform().rotation = 90;
    GameObject& spoke = make("Spoke", &wheel);
    spoke.transform() = transform({50, 0}, {10, 10}, {0.5f, 0.5f}, {0.5f, 0.5f});
    const auto all = place_scene(engine_);
    const Placed* p = placed(all, "Spoke");
    ASSERT_NE(p, nullptr);
    // The offset (50, 0) turned by the parent's 90 degrees becomes (0, 50), so the spoke sits
    // above the centre at 960 + 50.
    const Vec2 mid = p->to_world.apply({0, 0});
    EXPECT_NEAR(mid.x, 540, 1e-3);
    EXPECT_NEAR(mid.y, 1010, 1e-3);
}

TEST_F(SceneGeometryTest, DrawingOrderFollowsCanvasSortThenHierarchy) {
    // Created first, so hierarchy order alone would draw it first; its sort order moves it, along
    // with its child, behind everything else in the list.
    GameObject& top = make("Popup");
    top.add_component<platform::Canvas>().sort_order = 10;
    make("PopupBox", &top);
    GameObject& main = make("Main");
    main.add_component<platform::Canvas>();
    make("Background", &main);
    GameObject& card = make("Card", &main);
    make("CardLabel", &card);
    make("Loose");  // no canvas: sort order 0, after Main in hierarchy order
    EXPECT_THAT(order(), ::testing::ElementsAre("Main", "Background", "Card", "CardLabel", "Loose",
                                                "Popup", "PopupBox"));
}

TEST_F(SceneGeometryTest, HiddenObjectsAndTheirChildrenAreNotPlaced) {
    // Three ways to hide a branch, each with a child that has to vanish too: a closed root canvas,
    // an inactive object and a closed canvas inside an open one.
    GameObject& closed = make("Closed");
    closed.add_component<platform::Canvas>().enabled = false;
    make("ClosedChild", &closed);
    GameObject& open = make("Open");
    open.add_component<platform::Canvas>();
    GameObject& off = make("Off", &open);
    off.set_active(false);
    make("OffChild", &off);
    GameObject& nested = make("NestedClosed", &open);
    nested.add_component<platform::Canvas>().enabled = false;
    make("NestedChild", &nested);
    make("Shown", &open);
    EXPECT_THAT(order(), ::testing::ElementsAre("Open", "Shown"));
}

TEST_F(SceneGeometryTest, HitTestFindsTheTopmostButton) {
    // Lower spans x 240 to 840 and Upper x 540 to 740, so 700 is in both while 760 is just past
    // Upper.
    button("Lower", {0, 0}, {600, 600});
    button("Upper", {100, 0}, {200, 200});
    EXPECT_EQ(hit({500, 960}), "Lower");  // only the lower one reaches x 500
    EXPECT_EQ(hit({700, 960}), "Upper");  // both: the later one is on top
    EXPECT_EQ(hit({760, 960}), "Lower");
    EXPECT_EQ(hit({100, 100}), "");
}

TEST_F(SceneGeometryTest, HitTestSortedCanvasesBeatHierarchyOrder) {
    GameObject& popup = make("Popup");
    popup.add_component<platform::Canvas>().sort_order = 5;
    // Made before MainButton, which covers the same rectangle, so only the canvas sort order can
    // let this one win.
    button("PopupButton", {0, 0}, {200, 200}, &popup);
    GameObject& main = make("Main");
    main.add_component<platform::Canvas>();
    button("MainButton", {0, 0}, {200, 200}, &main);
    EXPECT_EQ(hit({540, 960}), "PopupButton");
}

TEST_F(SceneGeometryTest, TapsOnALabelOrPictureGoToTheObjectThatHandlesThem) {
    GameObject& play = button("Play", {0, -400}, {300, 100});
    GameObject& label = rect("Play_label", {0, 0}, {300, 100}, &play);
    label.add_component<platform::Text>().text = "Play";
    GameObject& icon = rect("Play_icon", {-100, 0}, {60, 60}, &play);
    icon.add_component<platform::Image>();
    // The gem: a behaviour on an object without a picture, its pictures on children.
    GameObject& gem = rect("TheGem", {0, 100}, {620, 620});
    gem.add_component<TapListener>();
    rect("Gem", {0, 0}, {520, 520}, &gem).add_component<platform::Image>();
    rect("pickaxe", {200, -10}, {260, 260}, &gem).add_component<platform::Image>();

    EXPECT_EQ(hit({540, 560}), "Play");
    // On the icon, which spans x 410 to 470 and handles nothing itself, so the tap goes up to its
    // parent.
    EXPECT_EQ(hit({440, 560}), "Play");
    EXPECT_EQ(hit({540, 1060}), "TheGem");
    EXPECT_EQ(hit({800, 1050}), "TheGem");  // on the pickaxe, beyond the gem picture
    EXPECT_EQ(hit({250, 1060}), "");        // inside TheGem's rectangle, but on no picture
}

TEST_F(SceneGeometryTest, APanelBackdropStopsThePointerAndTextsLetItThrough) {
    button("Behind", {0, 0}, {400, 400});
    GameObject& modal = make("Modal");
    modal.add_component<platform::Canvas>().sort_order = 1;
    modal.transform().size = {1080, 1920};
    modal.add_component<platform::Image>().color = {0, 0, 0, 0};  // transparent still blocks
    // The backdrop catches the tap but nothing on Modal handles it, so the answer is empty instead
    // of Behind.
    EXPECT_EQ(hit({540, 960}), "");

    modal.get_component<platform::Image>()->enabled = false;
    EXPECT_EQ(hit({540, 960}), "Behind");

    GameObject& caption = rect("Caption", {0, 0}, {1000, 100}, &modal);
    caption.add_component<platform::Text>().text = "floating +5";
    EXPECT_EQ(hit({540, 960}), "Behind");

    // A closed panel stops nothing.
    modal.get_component<platform::Image>()->enabled = true;
    // The backdrop picture is switched back on just before this, so the closed canvas is the one
    // reason left for the tap to reach Behind.
    modal.get_component<platform::Canvas>()->enabled = false;
    EXPECT_EQ(hit({540, 960}), "Behind");
}

// An audio advert's picture plays over the game while the player goes on: it shows, but taps
// reach the gem and the buttons under it. A full-screen video still stops every tap.
TEST_F(SceneGeometryTest, AnAudioAdvertsPictureLetsTapsThroughAndAVideoDoesNot) {
    GameObject& gem = rect("TheGem", {0, 100}, {620, 620});
    gem.add_component<TapListener>();
    rect("Gem", {0, 0}, {520, 520}, &gem).add_component<platform::Image>();
    // Spans y 790 to 890 and overlaps the Gem picture, which starts at y 800. At (540, 850) both
    // are under the point, and the button wins because it was made later.
    button("Listen", {0, -120}, {400, 100});
    platform::ads::EnginePresenter presenter(engine_, nullptr);

    presenter.begin(platform::ads::AdvertKind::RectAudio, 8, {});
    const auto all = place_scene(engine_);
    // Without this check the tap tests below would also pass if no picture were shown at all.
    ASSERT_NE(placed(all, "Advert_RectAudio_picture"), nullptr) << "the companion is shown";
    EXPECT_EQ(hit({540, 1060}), "TheGem");
    EXPECT_EQ(hit({540, 850}), "Listen");
    // Ended before the video begins, so the next result depends on the video alone.
    presenter.end(platform::ads::AdvertKind::RectAudio);

    presenter.begin(platform::ads::AdvertKind::Video, 30, {});
    EXPECT_NE(hit({540, 1060}), "TheGem");
    presenter.end(platform::ads::AdvertKind::Video);
}

TEST_F(SceneGeometryTest, TheConsentDialogTakesEveryTapWhileItIsOpen) {
    button("Behind", {0, 0}, {1080, 1920});
    platform::consent::EngineConsentPresenter presenter(engine_);
    platform::consent::ConsentSdk service(clock_, nullptr, {}, &presenter);
    // The two need each other: the service is built with the presenter's address, then handed back
    // to the presenter before the first layer is shown.
    presenter.set_service(service);
    platform::Subscriptions owner;
    service.show_first_layer(owner, nullptr);
    // The answers sit 230 below the middle, 200 either side of it.
    EXPECT_EQ(hit({740, 730}), "ConsentDialog_Accept");
    EXPECT_EQ(hit({340, 730}), "ConsentDialog_Reject");
    // Elsewhere the dimmed backdrop holds the tap: nothing behind the dialog is pressed.
    EXPECT_EQ(hit({100, 100}), "ConsentDialog");
    EXPECT_EQ(hit({540, 1200}), "ConsentDialog");
}

TEST_F(SceneGeometryTest, HitTestFollowsRotationAndIgnoresFlatRectangles) {
    // Once turned, it covers x 520 to 560 and y 660 to 1260. The point (700, 960) lies within the
    // unturned bar, so a hit there would mean the rotation was ignored.
    GameObject& bar = button("Bar", {0, 0}, {600, 40});
    bar.transform().rotation = 90;  // now 40 wide and 600 tall
    EXPECT_EQ(hit({540, 1200}), "Bar");
    EXPECT_EQ(hit({700, 960}), "");

    GameObject& flat = button("Flat", {0, 0}, {0, 0});
    (void)flat;
    EXPECT_EQ(hit({540, 960}), "Bar");  // the empty rectangle on top covers nothing
    EXPECT_EQ(hit({300, 960}), "");

    // Made last and covering y 460 to 1460, it would take the tap at (540, 1200) if inactive
    // objects were still placed.
    GameObject& hidden = button("Hidden", {0, 0}, {1000, 1000});
    hidden.set_active(false);
    EXPECT_EQ(hit({540, 1200}), "Bar");
}

TEST(Affine, InverseUndoesTheTransform) {
    // The determinant is 0.8 * 1.6 + 0.6 * 1.2 = 2, so an inverse exists.
    const Affine m{0.8f, 0.6f, -1.2f, 1.6f, 30, -40};
    Affine inv;
    ASSERT_TRUE(m.invert(inv));
    for (const Vec2 p : {Vec2{0, 0}, Vec2{10, -3}, Vec2{1000, 1900}}) {
        const Vec2 q = inv.apply(m.apply(p));
        // Looser than the 1e-3 used below, since float rounding grows with the coordinates and one
        // of these points reaches 1900.
        EXPECT_NEAR(q.x, p.x, 1e-2);
        EXPECT_NEAR(q.y, p.y, 1e-2);
    }
    const Vec2 composed = m.then(inv).apply({7, 9});
    EXPECT_NEAR(composed.x, 7, 1e-3);
    EXPECT_NEAR(composed.y, 9, 1e-3);
    Affine ignored;
    // Here the determinant is 1 * 4 - 2 * 2 = 0: the plane collapses onto a line, and invert has
    // to report failure through its result.
    EXPECT_FALSE((Affine{1, 2, 2, 4, 0, 0}).invert(ignored));
}

}  // namespace
}  // namespace app::frontend
