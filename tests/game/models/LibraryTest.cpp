/*
 * Checks the one library object an engine keeps: it registers itself on creation, survives scene
 * loads, and fills its colour table on the first engine step. A second one is marked for
 * destruction at once and leaves the first in place. The colour table is also tested alone for its
 * strict lookup.
 */
#include "game/models/Library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/Engine.h"
#include "platform/time/Clock.h"

namespace game {
namespace {

class LibraryTest : public ::testing::Test {
  protected:
    // Declared before the engine, whose initializer takes the clock.
    platform::ManualClock clock;
    platform::Engine engine{clock, platform::Engine::Config{.data_dir = DELVORA_TEST_DATA_DIR}};

    Library& create_library() {
        return engine.create_object(std::string(Library::kObjectName)).add_component<Library>();
    }
};

TEST_F(LibraryTest, SurvivesAndFillsTheColourTableInOrder) {
    Library& library = create_library();
    EXPECT_TRUE(library.game_object().survives_scene_loads());
    EXPECT_EQ(Library::instance(engine), &library);
    // Creation alone leaves the table empty; the step below fills it.
    EXPECT_TRUE(library.colors.empty());

    engine.step();

    const auto& table = Library::color_table();
    ASSERT_EQ(library.colors.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Compared by index, so the order of entries has to match the source table, not just their
        // contents.
        EXPECT_EQ(library.colors.entries()[i].first, table[i].name);
        EXPECT_EQ(library.colors.entries()[i].second, table[i].color);
    }
    EXPECT_EQ(library.colors.at("gold"), (platform::Color{255, 150, 0, 255}));
    EXPECT_EQ(library.colors.at("blue_partial"), (platform::Color{0, 0, 255, 87}));
    EXPECT_EQ(library.colors.at("Legendary"), (platform::Color{255, 165, 0, 255}));
}

TEST_F(LibraryTest, SecondLibraryIsDestroyedOnCreationAndTheTableFilledOnce) {
    Library& first = create_library();
    engine.step();
    const std::size_t filled = first.colors.size();

    Library& second = create_library();
    // Destruction is only pending here; the object leaves the engine's roots during the next step.
    EXPECT_TRUE(second.game_object().destroy_pending());
    EXPECT_EQ(Library::instance(engine), &first);
    engine.step();

    EXPECT_EQ(Library::instance(engine), &first);
    EXPECT_EQ(first.colors.size(), filled);
    int libraries = 0;
    for (auto* root : engine.roots()) {
        libraries += root->get_component<Library>() != nullptr ? 1 : 0;
    }
    EXPECT_EQ(libraries, 1);
}

TEST_F(LibraryTest, StartValuesOfTheBlackboard) {
    Library& library = create_library();
    EXPECT_TRUE(library.use_rect_audio);
    EXPECT_EQ(library.liveVersion, "Live");
    EXPECT_EQ(library.ticket, "0");
    EXPECT_TRUE(library.hash.empty());
    EXPECT_TRUE(library.nft_winner.empty());
    EXPECT_EQ(library.FailSafe, 0);
    EXPECT_EQ(library.total_winners, 0);
    EXPECT_FALSE(library.initial_data);
    EXPECT_TRUE(library.email().empty());
    // email() has no storage of its own: it reads this entry, and gives an empty string while the
    // entry is absent.
    library.strings["email"] = "a@b.c";
    EXPECT_EQ(library.email(), "a@b.c");
}

TEST(ColorTable, UnknownNameFailsLoudlyAndDuplicatesAreRefused) {
    ColorTable table;
    table.add("red", {255, 0, 0, 255});
    EXPECT_TRUE(table.contains("red"));
    EXPECT_FALSE(table.contains("Red"));
    // Lookup is case-sensitive and throws instead of returning a default colour.
    EXPECT_THROW((void)table.at("Red"), UnknownColor);
    EXPECT_THROW((void)table.at(""), UnknownColor);
    EXPECT_THROW(table.add("red", {}), std::invalid_argument);
    EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace game
