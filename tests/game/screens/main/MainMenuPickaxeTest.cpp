/*
 * Checks the pickaxe panel and the picture of the equipped pickaxe on the main screen. The redraw
 * tests set the player's data, pin the clock, have the menu redraw and then read the slots back by
 * object name. Two conditions meet in a slot: its date decides whether picture and name show, and
 * ownership on top of that decides whether its button can be pressed. The equip test goes through
 * the menu's named operations instead and counts the messages on the recording link.
 */
#include <chrono>
#include <string>

#include "MainScreenFixture.h"
#include "game/screens/main/MainMenu.h"
#include "platform/engine/Components.h"

namespace game::testing {
namespace {

using namespace std::chrono;

class Pickaxes : public MainScreenTest {
  protected:
    // The clock has to be set before the redraw, because the redraw decides by the current time
    // which slots are open.
    void redraw_at(platform::UtcTime utc) {
        clock_.set_utc(utc);
        menu_->axe_updated();
    }
    [[nodiscard]] platform::GameObject* slot(int i) const {
        return engine_.find("pickaxe" + std::to_string(i));
    }
    [[nodiscard]] bool selectable(int i) const {
        auto* b = slot(i)->get_component<platform::Button>();
        return b != nullptr && b->interactable;
    }
    // n picks among the slot's images: 0 is the box, whose sprite carries the highlight, and 1 is
    // the picture of the pickaxe.
    [[nodiscard]] platform::Image* image(int i, std::size_t n) const {
        return slot(i)->get_component_in_children<platform::Image>(n);
    }
    [[nodiscard]] bool revealed(int i) const {
        auto* picture = image(i, 1);
        return picture->sprite != nullptr && picture->color == library_->colors.at("white");
    }
    [[nodiscard]] static std::string path(const platform::Image* image) {
        return image == nullptr || image->sprite == nullptr ? "<none>"
                                                            : image->sprite->resource_path;
    }
    [[nodiscard]] bool highlighted(int i) const {
        return path(image(i, 0)) == "Images/rewardBoxUncommon_Default";
    }
    void own_all() {
        for (auto field : Player::pickaxe_fields) {
            Data::player.*field = 1;
        }
    }
    // The last argument may carry minutes as well: march(5, 11h, 59min + 59s) is 5 March 2026,
    // 11:59:59 UTC.
    static platform::UtcTime march(int day, hours h, seconds s = seconds{0}) {
        return platform::UtcTime{sys_days{2026y / March / day}} + h + s;
    }
};

TEST_F(Pickaxes, NothingIsRevealedBeforeTheFirstDate) {
    // With every pickaxe owned, only the date can keep a slot locked.
    own_all();
    redraw_at(march(1, 11h, 59min + 59s));
    for (int i = 1; i <= 20; ++i) {
        EXPECT_FALSE(selectable(i)) << i;
        EXPECT_FALSE(revealed(i)) << i;
        EXPECT_EQ(slot(i)->get_component_in_children<platform::Text>()->text, "?") << i;
    }
}

TEST_F(Pickaxes, OneSlotPerDayAtNoon) {
    own_all();
    // One second before noon on the 5th slots 1 to 4 are open; at 12:00:00 slot 5 joins them and
    // slot 6 stays closed.
    redraw_at(march(5, 11h, 59min + 59s));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(revealed(i)) << i;
        EXPECT_TRUE(selectable(i)) << i;
    }
    EXPECT_FALSE(revealed(5));
    EXPECT_FALSE(selectable(5));
    EXPECT_EQ(slot(4)->get_component_in_children<platform::Text>()->text, "Wooden");
    EXPECT_EQ(path(image(4, 1)), "Images/pickaxe_wooden");

    redraw_at(march(5, 12h));
    EXPECT_TRUE(revealed(5));
    EXPECT_EQ(slot(5)->get_component_in_children<platform::Text>()->text, "Stone");
    EXPECT_FALSE(revealed(6));
}

TEST_F(Pickaxes, OnlyOwnedRevealedPickaxesAreSelectable) {
    Data::player.p2 = 1;
    Data::player.p10 = 1;
    redraw_at(march(5, 12h));
    EXPECT_TRUE(selectable(2));
    EXPECT_FALSE(selectable(3));   // revealed, not owned
    EXPECT_FALSE(selectable(10));  // owned, not revealed
    EXPECT_TRUE(revealed(3));
}

TEST_F(Pickaxes, EquippedPictureAndHighlightedSlot) {
    struct Case {
        std::int32_t p_active;
        const char* picture;
        int highlighted_slot;  // -1: none of 0 … 20
    };
    // Values outside 0 … 20 fall back to the basic picture but do not highlight slot 0. The cases
    // share one screen, so each also shows that the previous highlight is gone: after 0 comes 5,
    // and slot 0 must be plain again.
    const Case cases[] = {
        {0, "Images/pickaxe_basic", 0},   {5, "Images/pickaxe_stone", 5},
        {20, "Images/pickaxe_royal", 20}, {21, "Images/pickaxe_basic", -1},
        {27, "Images/pickaxe_basic", -1}, {28, "Images/pickaxe_basic", -1},
        {-1, "Images/pickaxe_basic", -1},
    };
    for (const auto& c : cases) {
        Data::player.p_active = c.p_active;
        redraw_at(march(25, 0h));
        EXPECT_EQ(path(find_image(engine_, "pickaxe_active")), c.picture) << c.p_active;
        for (int i = 0; i <= 20; ++i) {
            EXPECT_EQ(highlighted(i), i == c.highlighted_slot) << c.p_active << " slot " << i;
        }
    }
}

TEST_F(Pickaxes, TheFirstSnapshotShowsTheEquippedPicture) {
    Data::player.p_active = 2;
    first_snapshot();
    EXPECT_EQ(path(find_image(engine_, "pickaxe_active")), "Images/pickaxe_bone");
}

TEST_F(Pickaxes, EquipGoesToTheServerAndThePanelToggles) {
    // The operations reach up to axe_27 although the panel ends at slot 20.
    for (const char* operation : {"axe_0", "axe_3", "axe_27"}) {
        ASSERT_TRUE(menu_->invoke(operation)) << operation;
    }
    EXPECT_EQ(link_->count(Tag::AXE), 3);
    EXPECT_FALSE(menu_->has_operation("axe_28"));
    EXPECT_EQ(engine_.find("pickaxe21"), nullptr);  // the panel lists slots 1 … 20

    Data::player.p1 = 1;
    ASSERT_FALSE(shown("Canvas_Pickaxes"));
    ASSERT_TRUE(menu_->invoke("toggle_pickaxe_view"));
    EXPECT_TRUE(shown("Canvas_Pickaxes"));
    EXPECT_TRUE(selectable(1));  // drawn on the way in (the fixture's day reveals slot 1)
    ASSERT_TRUE(menu_->invoke("toggle_pickaxe_view"));
    EXPECT_FALSE(shown("Canvas_Pickaxes"));
}

}  // namespace
}  // namespace game::testing
