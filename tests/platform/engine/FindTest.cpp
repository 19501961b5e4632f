// How screens find their elements: the global find in load order, the find among an object's
// children, the n-th component of a kind below an object, and the first behaviour of a type (by
// its type name, or by a class or interface it implements).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineWorld.h"

namespace platform::engine_test {
namespace {

class FindTest : public ::testing::Test {
  protected:
    GameObject& make(const std::string& name, GameObject* parent = nullptr) {
        return engine().create_object(name, parent);
    }
    Engine& engine() { return world.engine(); }
    EngineWorld world;
};

TEST_F(FindTest, GlobalFindTakesTheFirstMatchInLoadOrder) {
    // Scene: First{ Deep{ X#1 }, X#2 (inactive) }, Second{ X#3 }; and a survivor Kept{ X#0 }.
    auto& first = make("First");
    auto& deep = make("Deep", &first);
    auto& x1 = make("X", &deep);
    auto& x2 = make("X", &first);
    x2.set_active(false);
    auto& second = make("Second");
    auto& x3 = make("X", &second);
    EXPECT_EQ(engine().find("X"), &x1);  // depth first in hierarchy order
    EXPECT_EQ(engine().find("Deep"), &deep);
    EXPECT_EQ(engine().find("Nobody"), nullptr);
    EXPECT_EQ(engine().find(""), nullptr);

    engine().destroy(x1);
    EXPECT_EQ(engine().find("X"), &x2);  // a destroyed object is not found; an inactive one is
    engine().destroy(deep);
    engine().destroy(x2);
    EXPECT_EQ(engine().find("X"), &x3);

    auto& kept = make("Kept");
    auto& x0 = make("X", &kept);
    engine().dont_destroy_on_load(x0);  // marks its root
    EXPECT_TRUE(kept.survives_scene_loads());
    EXPECT_EQ(engine().find("X"), &x0);  // surviving objects were loaded first
    world.frame();
    EXPECT_EQ(engine().find("X"), &x0);
    EXPECT_EQ(engine().find("Deep"), nullptr);
}

TEST_F(FindTest, TheGlobalFindFollowsEveryChangeOfTheTree) {
    // Each step changes the tree after "Target" was looked up (found or absent); the next find
    // must see the change.
    world.data.write_prefab("Prefabs/Target", {{"name", "Target"}});
    world.data.write_scene("Other", nlohmann::json::array({{{"name", "Target"}}}));
    auto& holder = make("Holder");
    GameObject* made = nullptr;
    std::unique_ptr<GameObject> detached;
    struct Step {
        const char* what;
        std::function<GameObject*()> change;  // the object "Target" must name afterwards
    };
    const Step steps[] = {
        {"a new child", [&] { return made = &make("Target", &holder); }},
        {"renamed away",
         [&] {
             made->set_name("Renamed");
             return nullptr;
         }},
        {"renamed back",
         [&] {
             made->set_name("Target");
             return made;
         }},
        {"detached",
         [&] {
             detached = holder.detach_child(*made);
             return nullptr;
         }},
        {"an earlier root",
         [&] {
             auto& early = make("Early");
             engine().dont_destroy_on_load(early);  // survivors come first in load order
             return made = &make("Target", &early);
         }},
        {"destroyed",
         [&] {
             engine().destroy(*made);
             return nullptr;
         }},
        {"a prefab", [&] { return made = engine().instantiate("Prefabs/Target", &holder); }},
        {"the scene replaced",
         [&] {
             EXPECT_TRUE(engine().load_scene_now("Other"));
             return engine().roots().back();
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        (void)engine().find("Target");
        GameObject* expected = step.change();
        EXPECT_EQ(engine().find("Target"), expected);
        EXPECT_EQ(engine().find("Target"), expected);  // asked again, the same answer
    }
}

TEST_F(FindTest, ChildFindLooksAtDirectChildrenOrAPath) {
    // Panel{ Title, Body{ Title, Row{ Label } }, Title }
    auto& panel = make("Panel");
    auto& title = make("Title", &panel);
    auto& body = make("Body", &panel);
    auto& inner_title = make("Title", &body);
    auto& row = make("Row", &body);
    auto& label = make("Label", &row);
    make("Title", &panel);

    struct Case {
        const char* query;
        GameObject* expected;
    };
    const Case cases[] = {
        {"Title", &title},  // the first of several, in hierarchy order
        {"Body", &body},    {"Body/Title", &inner_title}, {"Body/Row/Label", &label},
        {"Label", nullptr},  // not a direct child
        {"Row", nullptr},   {"Body/Nope", nullptr},       {"Nope/Title", nullptr},
        {"", nullptr},      {"Body//Row", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(panel.find_child(c.query), c.expected);
    }
    EXPECT_EQ(panel.find_descendant("Label"), &label);
    EXPECT_EQ(panel.find_descendant("Title"), &title);
    EXPECT_EQ(body.find_descendant("Title"), &inner_title);
    EXPECT_EQ(panel.find_descendant("Panel"), nullptr);  // the object itself is not its child
    EXPECT_EQ(&label.root(), &panel);
}

TEST_F(FindTest, TheNthComponentOfAKindCountsTheObjectThenItsChildrenInOrder) {
    // Card (Text a){ Left{ Deep (Text b) }, Hidden (Text c, inactive), Right (Text d, Image) }
    auto& card = make("Card");
    auto& left = make("Left", &card);
    auto& deep = make("Deep", &left);
    auto& hidden = make("Hidden", &card);
    auto& right = make("Right", &card);
    card.add_component<Text>().text = "a";
    deep.add_component<Text>().text = "b";
    hidden.add_component<Text>().text = "c";
    hidden.set_active(false);
    right.add_component<Image>();
    right.add_component<Text>().text = "d";

    const char* expected[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Text* text = card.get_component_in_children<Text>(i);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, expected[i]);
    }
    EXPECT_EQ(card.get_component_in_children<Text>(4), nullptr);
    EXPECT_EQ(left.get_component_in_children<Text>()->text, "b");
    EXPECT_EQ(card.get_component<Image>(), nullptr);  // only the object itself
    EXPECT_EQ(card.get_component_in_children<Image>(), right.get_component<Image>());
    EXPECT_EQ(card.get_components_in_children<Text>(false).size(), 3u);  // without inactive
    EXPECT_EQ(card.get_component_in_children<Canvas>(), nullptr);
}

TEST_F(FindTest, TheFirstBehaviourOfATypeIsTheFirstCreatedThatIsStillAlive) {
    auto& a = world.add_recorder("A");
    auto& b = world.add_recorder("B");
    EXPECT_EQ(engine().find_behaviour("Recorder"), &a);
    EXPECT_EQ(engine().find_behaviour("Survivor"), nullptr);
    EXPECT_EQ(engine().behaviour_by_id(b.id()), &b);
    engine().destroy(a.game_object());
    EXPECT_EQ(engine().find_behaviour("Recorder"), &b);
    const auto a_id = a.id();
    world.frame();
    EXPECT_EQ(engine().behaviour_by_id(a_id), nullptr);
    EXPECT_EQ(engine().find_behaviour("Recorder"), &b);
}

// An interface a behaviour may implement, as a screen implements what its controllers see.
class Marked {
  public:
    virtual ~Marked() = default;
};
class MarkedBehaviour final : public Behaviour, public Marked {
  public:
    [[nodiscard]] std::string_view kind() const override { return "MarkedBehaviour"; }
};

TEST_F(FindTest, ABehaviourIsFoundByItsClassOrAnInterfaceWhileItIsAlive) {
    auto& recorder = world.add_recorder("R");
    EXPECT_EQ(engine().find_behaviour_as<Marked>(), nullptr);
    auto& first = make("M1").add_component<MarkedBehaviour>();
    auto& second = make("M2").add_component<MarkedBehaviour>();
    EXPECT_EQ(engine().find_behaviour_as<Recorder>(), &recorder);
    EXPECT_EQ(engine().find_behaviour_as<MarkedBehaviour>(), &first);
    EXPECT_EQ(engine().find_behaviour_as<Marked>(), static_cast<Marked*>(&first));
    engine().destroy(first.game_object());
    EXPECT_EQ(engine().find_behaviour_as<Marked>(), static_cast<Marked*>(&second));
    world.frame();
    EXPECT_EQ(engine().find_behaviour_as<MarkedBehaviour>(), &second);
}

}  // namespace
}  // namespace platform::engine_test
