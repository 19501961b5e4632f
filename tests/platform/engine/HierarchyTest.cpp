// The active-in-hierarchy state the engine keeps per object: it follows every ancestor's flag and
// every move of a subtree, so the frame loop can read it without walking the parents.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "EngineWorld.h"

namespace platform::engine_test {
namespace {

// root → mid → leaf, and a second root `other` to move subtrees under.
struct Tree {
    // Members are initialised in the order they are declared, so each parent must stay declared
    // before its child: mid needs root, and leaf needs mid.
    explicit Tree(Engine& engine)
        : root(engine.create_object("Root")),
          mid(engine.create_object("Mid", &root)),
          leaf(engine.create_object("Leaf", &mid)),
          other(engine.create_object("Other")) {}
    // These are references to the engine's objects, so a Tree must not be used after its engine is
    // gone.
    GameObject& root;
    GameObject& mid;
    GameObject& leaf;
    GameObject& other;

    // Moves mid (and its leaf) below `to`.
    void move_mid_under(GameObject& to) const { to.add_child(root.detach_child(mid)); }
};

struct Edit {
    // Also becomes the end of the test's name, so it must be unique and use only letters, digits
    // and underscores.
    std::string name;
    std::function<void(Tree&)> apply;
    // The expected states of the three original objects, wherever the edit has moved them; `other`
    // is not checked.
    bool root, mid, leaf;  // active in the hierarchy afterwards
    // GoogleTest finds this by its name and prints the case with it instead of dumping the bytes
    // of the struct.
    friend void PrintTo(const Edit& edit, std::ostream* out) { *out << edit.name; }
};

class ActiveInHierarchy : public ::testing::TestWithParam<Edit> {};

// Each case makes one edit and checks the result twice: through the objects' own answer, then
// through which behaviours the next frame really updates. A state that is right on the object but
// stale on its behaviour fails only the second check.
TEST_P(ActiveInHierarchy, FollowsFlagsAndMoves) {
    EngineWorld world;
    Tree tree(world.engine());
    // A behaviour on each object: the frame loop runs it exactly while its object is active in
    // the hierarchy, which it reads from the behaviour alone.
    for (GameObject* o : {&tree.root, &tree.mid, &tree.leaf}) {
        // The recorders are added before the edit, so the state they hold must be brought up to
        // date by the edit itself.
        o->add_component<Recorder>(world.log, world.census);
    }
    GetParam().apply(tree);
    EXPECT_EQ(tree.root.active_in_hierarchy(), GetParam().root);
    EXPECT_EQ(tree.mid.active_in_hierarchy(), GetParam().mid);
    EXPECT_EQ(tree.leaf.active_in_hierarchy(), GetParam().leaf);
    // Drops whatever was logged so far, leaving only the hooks of the one frame below to be
    // searched.
    world.take_log();
    world.frame();
    const HookLog log = world.take_log();
    // Looks for an entry such as "Mid.update"; other hooks of the same object do not count.
    auto updated = [&](const char* name) {
        return std::find(log.begin(), log.end(), std::string(name) + ".update") != log.end();
    };
    EXPECT_EQ(updated("Root"), GetParam().root);
    EXPECT_EQ(updated("Mid"), GetParam().mid);
    EXPECT_EQ(updated("Leaf"), GetParam().leaf);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ActiveInHierarchy,
    ::testing::Values(Edit{"all_on", [](Tree&) {}, true, true, true},
                      Edit{"root_off", [](Tree& t) { t.root.set_active(false); }, false, false,
                           false},
                      Edit{"mid_off", [](Tree& t) { t.mid.set_active(false); }, true, false, false},
                      Edit{"root_back_on_leaves_mid_off",
                           [](Tree& t) {
                               // Switching the root off and on must not touch mid's own flag: mid
                               // stays off, and leaf with it, although leaf's flag is on.
                               t.mid.set_active(false);
                               t.root.set_active(false);
                               t.root.set_active(true);
                           },
                           true, false, false},
                      Edit{"leaf_off_then_root_off_and_on",
                           [](Tree& t) {
                               // Here only the leaf was switched off itself, so the root's return
                               // brings back mid but not the leaf.
                               t.leaf.set_active(false);
                               t.root.set_active(false);
                               t.root.set_active(true);
                           },
                           true, true, false},
                      Edit{"moved_under_an_inactive_object",
                           [](Tree& t) {
                               // The target is already inactive when the subtree arrives, so the
                               // move alone has to turn off mid and leaf, whose own flags are
                               // still on.
                               t.other.set_active(false);
                               t.move_mid_under(t.other);
                           },
                           true, false, false},
                      Edit{"moved_out_of_an_inactive_object",
                           [](Tree& t) {
                               // The opposite move: root stays off, but mid and leaf wake up as
                               // soon as they hang below the active `other`.
                               t.root.set_active(false);
                               t.move_mid_under(t.other);
                           },
                           false, true, true},
                      Edit{"detached_keeps_its_own_flag",
                           [](Tree& t) {
                               t.root.set_active(false);
                               // While detached, mid has no parent and counts by its own flag,
                               // which is on. Putting it back below the inactive root turns it and
                               // the leaf off again.
                               auto detached = t.root.detach_child(t.mid);
                               EXPECT_TRUE(detached->active_in_hierarchy());
                               t.root.add_child(std::move(detached));
                           },
                           false, false, false},
                      Edit{"made_below_an_inactive_object",
                           [](Tree& t) {
                               t.mid.set_active(false);
                               // The new object's nearest inactive ancestor is two levels up, as
                               // its parent leaf is off only because of mid. It must start out
                               // inactive without any later flag change to correct it.
                               auto& late = t.mid.engine().create_object("Late", &t.leaf);
                               EXPECT_FALSE(late.active_in_hierarchy());
                           },
                           true, false, false}),
    [](const ::testing::TestParamInfo<Edit>& info) { return info.param.name; });

}  // namespace
}  // namespace platform::engine_test
