/*
 * Drives the purchase cards of the main screen and checks both what they show and what is sent. A
 * test writes counts and gems straight into the shared static player, asks the menu for a redraw
 * with characters_updated or upgrades_updated, then reads texts, colours and button states back
 * from the engine. Purchases go in by operation name or by an engine press, and are judged by the
 * gems left and the messages counted on the recording link. No purchase reply arrives, so owned
 * counts stay as set. Between two purchases next_second has to run, or the guard swallows the
 * second.
 */
#include <string>

#include "MainScreenFixture.h"
#include "game/screens/main/MainMenu.h"
#include "platform/engine/Components.h"

namespace game::testing {
namespace {

class MainShop : public MainScreenTest {
  protected:
    platform::Button* button(const std::string& name) { return find_button(engine_, name); }
    // The colour image of a purchase button: the second image in it and its children.
    platform::Color colour(const std::string& name) {
        // A missing object or image gives the colour 1, 2, 3, 4 instead of a null dereference, so
        // the comparison in the caller fails rather than the whole run.
        platform::GameObject* object = engine_.find(name);
        auto* image =
            object == nullptr ? nullptr : object->get_component_in_children<platform::Image>(1);
        return image == nullptr ? platform::Color{1, 2, 3, 4} : image->color;
    }
    platform::Color named(const char* colour_name) { return library_->colors.at(colour_name); }
    // Button state and colour have to agree: usable with purple, or unusable with black. A missing
    // button gives false for both values of usable, so expecting buying(name, false) still proves
    // that the button exists.
    bool buying(const std::string& name, bool usable) {
        auto* b = button(name);
        return b != nullptr && b->interactable == usable &&
               colour(name) == named(usable ? "button_purple" : "black");
    }
    // Past the next one-second duty, which releases the purchase guard.
    void next_second() {
        // The count depends on the default step of frame(): with a shorter step, 21 frames would
        // no longer get past the second and the guard would stay closed.
        for (int i = 0; i < 21; ++i) {
            frame();
        }
    }
    // An alias of the static player that the menu reads, so a field is set first and the redraw
    // called after it.
    Player& player = Data::player;
};

// Nothing is redrawn here, so these are the texts present right after SetUp. Numbers do not line
// up between the panels: c7 and u9 name the same goblin.
TEST_F(MainShop, DescriptionsNameEachTierAndItsRate) {
    EXPECT_EQ(text("Text_c1"),
              "Each Digger Goblin collects <color=#FFB800>30</color> gems per minute");
    EXPECT_EQ(text("Text_c7"),
              "Each Prospector Goblin collects <color=#FFB800>1,200</color> gems per minute");
    EXPECT_EQ(text("Text_u9"), "Each Prospector Goblin collects +10% gems per minute");
    EXPECT_EQ(text("Text_u24"), "Each Mountain King Goblin collects +10% gems per minute");
}

// Prices grow by a tenth for each goblin owned, from 10: 10, 11, 12.1. Five from zero cost 10 ×
// (1.1^5 − 1) / 0.1 = 61.051, which is why 61.06 gems open the five-unit button.
TEST_F(MainShop, GoblinCardPricesButtonsAndTitle) {
    struct Case {
        std::int32_t owned;
        double gems;
        const char* price_a;
        bool a, b, c;
        const char* price_c;
        const char* max;
    };
    // With one owned and 10.5 gems the price of 11 is out of reach, so the Max price is empty and
    // its label has no number. At 1e12 gems the label stops at +101, though the money would reach
    // further.
    const Case cases[] = {
        {0, 10, "10", true, false, true, "10", "Max +1"},
        {1, 10.5, "11", false, false, false, "", "Max "},
        {2, 12.2, "12", true, false, true, "12", "Max +1"},
        {0, 61.06, "10", true, true, true, "61", "Max +5"},
        {0, 1e12, "10", true, true, true, nullptr, "Max +101"},
    };
    for (const auto& c : cases) {
        player.c1 = c.owned;
        player.gems = c.gems;
        menu_->characters_updated();
        EXPECT_EQ(text("price_c1a"), c.price_a) << c.gems;
        EXPECT_TRUE(buying("buy_c1a", c.a)) << c.gems;
        EXPECT_TRUE(buying("buy_c1b", c.b)) << c.gems;
        EXPECT_TRUE(buying("buy_c1c", c.c)) << c.gems;
        // A null price_c means that the row leaves the Max price unchecked.
        if (c.price_c != nullptr) {
            EXPECT_EQ(text("price_c1c"), c.price_c) << c.gems;
        }
        EXPECT_EQ(text("max_c1"), c.max) << c.gems;
    }
    // The last two rows own no goblin, yet the title still says 2: a redraw with none owned leaves
    // the text from the third row standing.
    EXPECT_EQ(text("title_c1"), "<color=#FFB800>2</color> Digger Goblins");
    player.c2 = 1;
    menu_->characters_updated();
    // Exactly one owned switches the title to the singular.
    EXPECT_EQ(text("title_c2"), "<color=#FFB800>1</color> Hauler Goblin");
    // None owned: the title is left as it started.
    EXPECT_EQ(text("title_c3"), "<color=#FFB800>0</color> Miner Goblins");
}

TEST_F(MainShop, UpgradeOfAnUnownedTierStaysBlackAndInactive) {
    // Gems are plentiful throughout, so ownership of the goblin is the one thing that can keep
    // these buttons black.
    player.gems = 1e15;
    player.u3 = 3;
    menu_->upgrades_updated();
    for (const char* b : {"buy_u3a", "buy_u3b", "buy_u3c", "buy_u24a"}) {
        EXPECT_TRUE(buying(b, false)) << b;
    }
    // The title follows the upgrade level even while its goblin is missing: three levels at 10%
    // make 30%.
    EXPECT_EQ(text("title_u3"), "<color=#FFB800>30%</color> Digger Goblins");
    // c1 opens the u3 card and c19 the u24 card; the distance between the two numbers is not
    // constant, so it cannot be computed from the code.
    player.c1 = 1;
    player.c19 = 1;
    menu_->upgrades_updated();
    for (const char* b : {"buy_u3a", "buy_u3b", "buy_u3c", "buy_u24a"}) {
        EXPECT_TRUE(buying(b, true)) << b;
    }
    EXPECT_EQ(text("max_u3"), "Max +101");
}

TEST_F(MainShop, SpecialGoblinTitle) {
    struct Case {
        std::int32_t u18, m16;
        const char* title;
    };
    // The rows build on one another and must stay in this order: the last one writes no title and
    // passes because the text of the row before it is still there. In that earlier row the two
    // fields add up, 0.1 + 1 = 1.1, and the name turns plural although u18 is 1.
    const Case cases[] = {
        {1, 0, "Golden Goblin + <color=#FFB800>0.2% boost to all</color>"},
        {2, 0, "Golden Goblins + <color=#FFB800>0.2% boost to all</color>"},
        {3, 0, "Golden Goblins + <color=#FFB800>0.3% boost to all</color>"},
        {1, 1, "Golden Goblins + <color=#FFB800>1.1% boost to all</color>"},
        {0, 0, "Golden Goblins + <color=#FFB800>1.1% boost to all</color>"},  // unchanged
    };
    for (const auto& c : cases) {
        player.u18 = c.u18;
        player.m16 = c.m16;
        menu_->upgrades_updated();
        EXPECT_EQ(text("title_u18"), c.title) << c.u18 << " " << c.m16;
    }
}

TEST_F(MainShop, GoblinNftPictureStepsUpAtNineAndTwelve) {
    struct Case {
        std::int32_t level;
        const char* picture;
    };
    // Levels on both sides of each step are listed: 8 and 9 for the first change of picture, 11
    // and 12 for the second.
    const Case cases[] = {{1, "Images/Goblin_Cart_small"},
                          {8, "Images/Goblin_Cart_small"},
                          {9, "Images/Goblin_Drill_small"},
                          {11, "Images/Goblin_Drill_small"},
                          {12, "Images/Goblin_Drill_Squad_small"}};
    for (const auto& c : cases) {
        player.u19 = c.level;
        menu_->upgrades_updated();
        auto* image = find_image(engine_, "delvora_nft_image");
        // These two checks must stop the test, since the lines after them dereference the image
        // and its sprite.
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->sprite, nullptr) << c.level;
        EXPECT_EQ(image->sprite->resource_path, c.picture) << c.level;
        EXPECT_EQ(text("title_u19"),
                  "Goblin NFTs + <color=#FFB800>" + std::to_string(c.level) + "%</color>");
    }
    EXPECT_EQ(text("Text_u19"), "Goblin nfts boost entire production");
    EXPECT_EQ(find_image(engine_, "border_u19")->color, named("gold"));
}

TEST_F(MainShop, DragonPowerAndBorders) {
    player.dragon_power = 7;
    player.m16 = 1;
    player.m17 = 1;
    player.m3 = 1;
    menu_->characters_updated();
    menu_->upgrades_updated();
    // Each point of dragon power is worth 0.025%, so 7 points give 0.175%, shown with all three
    // decimals.
    EXPECT_EQ(text("title_u20"), "Dragon Power + <color=#FFB800>0.175% boost to all</color>");
    const platform::Color gold = named("gold");
    for (const char* border :
         {"border_u20", "border_u18", "border_u21", "border_c16", "border_c3", "border_u3"}) {
        EXPECT_EQ(find_image(engine_, border)->color, gold) << border;
    }
    // The number of an m field is not simply the number of the border it turns gold: m16 is set
    // and border_u16 stays plain, m17 is set and border_c17 does too.
    for (const char* border : {"border_c15", "border_c17", "border_u16", "border_u22"}) {
        EXPECT_NE(find_image(engine_, border)->color, gold) << border;
    }
}

// invoke returns true for the blocked press as well, so its result says that the operation was
// handled, not that something was bought. The gems and the BUY count tell the two apart.
TEST_F(MainShop, OnePurchaseAttemptPerSecond) {
    player.c1 = 2;
    player.gems = 100;
    ASSERT_TRUE(menu_->invoke("buy_c1a"));
    EXPECT_DOUBLE_EQ(player.gems, 88);  // 12.1 is charged as 12
    EXPECT_EQ(link_->count(Tag::BUY), 1);
    EXPECT_TRUE(menu_->invoke("buy_c1b"));  // same second: nothing happens
    EXPECT_DOUBLE_EQ(player.gems, 88);
    EXPECT_EQ(link_->count(Tag::BUY), 1);

    next_second();
    player.c1 = 3;  // the server's reply would have said so
    ASSERT_TRUE(menu_->invoke("buy_c1c"));
    EXPECT_EQ(link_->count(Tag::BUY_ALL), 1);
    // With three owned one goblin costs 13.31, charged as 13, which would leave exactly 75. Less
    // than 75 therefore means that Max bought more than one.
    EXPECT_LT(player.gems, 88 - 13);
}

TEST_F(MainShop, ARefusedPurchaseStillUsesUpItsSecond) {
    player.gems = 5;
    next_second();
    // No frame runs between this press and the next, so both fall in the same second. The first is
    // refused for lack of gems, the second by the guard although 500 gems would be enough.
    ASSERT_TRUE(menu_->invoke("buy_c1a"));
    EXPECT_DOUBLE_EQ(player.gems, 5);
    player.gems = 500;
    ASSERT_TRUE(menu_->invoke("buy_c1a"));
    EXPECT_EQ(link_->count(Tag::BUY), 0);
    EXPECT_DOUBLE_EQ(player.gems, 500);
    next_second();
    ASSERT_TRUE(menu_->invoke("buy_u2a"));
    // The count covers the whole test, so 1 also shows that neither press of buy_c1a was sent. The
    // 50 gems charged are the base price of u2.
    EXPECT_EQ(link_->count(Tag::BUY), 1);
    EXPECT_DOUBLE_EQ(player.gems, 450);
}

// A missing element ends the goblin panel's redraw there; the failure goes to the game log.
TEST_F(MainShop, MissingCardElementEndsTheRedraw) {
    LogCapture log;
    player.gems = 1e6;
    player.c5 = 1;
    player.c7 = 1;
    engine_.find("title_c5")->set_name("renamed");
    menu_->characters_updated();
    EXPECT_TRUE(buying("buy_c4a", true)) << "drawn before the failure";
    EXPECT_TRUE(buying("buy_c6a", false)) << "left as it was after it";
    EXPECT_EQ(text("title_c7"), "<color=#FFB800>0</color> Prospector Goblins")
        << "not redrawn for the goblin owned";
    // The log is counted just in builds where it is routed somewhere; the checks on the cards
    // above hold in any build.
    if (GameLog::routed()) {
        EXPECT_EQ(log.count("CHARACTERS UPDATED"), 1);
        EXPECT_EQ(log.count("ERROR the text \"title_c5\""), 1);
    }
}

// A price text that cannot be written costs only that price: the card goes on.
TEST_F(MainShop, MissingOneUnitPriceIsLoggedAndTheCardGoesOn) {
    LogCapture log;
    player.gems = 1e15;
    engine_.find("price_c2a")->set_name("renamed");
    menu_->characters_updated();
    // The five-unit button and the Max label belong to the card whose price text is gone, so they
    // show that the same card was finished, not merely skipped.
    EXPECT_TRUE(buying("buy_c2b", true));
    EXPECT_EQ(text("max_c2"), "Max +101");
    EXPECT_TRUE(buying("buy_c19a", true)) << "the later cards are drawn too";
    if (GameLog::routed()) {
        EXPECT_EQ(log.count("ERROR 2 || the text \"price_c2a\""), 1);
    }
}

TEST_F(MainShop, OneUnitOfTheSixteenthTierLeavesATrail) {
    if (!GameLog::routed()) {
        GTEST_SKIP() << "the game log goes nowhere in this build";
    }
    LogCapture log;
    player.gems = 60'000'000;
    next_second();
    ASSERT_TRUE(menu_->invoke("buy_c16a"));
    ASSERT_TRUE(menu_->invoke("buy_c16a"));  // refused by the guard: the first line only
    EXPECT_EQ(log.count("buy_c16a"), 4);     // "buy_c16a" twice, "buy_c16a 2", "buy_c16a 3"
    EXPECT_EQ(log.count("buy_c16a 2"), 1);
    EXPECT_EQ(log.count("buy_c16a 3"), 1);
    EXPECT_EQ(link_->count(Tag::BUY), 1);
    // One unit at no goblins owned costs 50,000,000, taken once from 60,000,000. A second charge
    // would not have been affordable anyway, so the BUY count and the log tell that the guard
    // held.
    EXPECT_DOUBLE_EQ(player.gems, 10'000'000);

    next_second();
    ASSERT_TRUE(menu_->invoke("buy_c16b"));  // the other purchases of the tier leave none
    EXPECT_EQ(log.count("buy_c16a"), 4);
}

// The per-tap upgrade's card: its own base price (50), usable without any goblin, a title of its
// own once a level is owned.
TEST_F(MainShop, TapUpgradeCardPricesButtonsAndTitle) {
    struct Case {
        std::int32_t level;
        double gems;
        const char* price_a;
        bool a, b, c;
        const char* max;
        const char* title;
    };
    // Gems sit just above a price: 305.26 against 50 × 6.1051 = 305.255 for five, 55.01 against 55
    // for the second level. At level 3 the price is 66.55 and the text drops the fraction. Levels
    // never fall from row to row, so no title is left over from a higher one.
    const Case cases[] = {
        {0, 0, "50", false, false, false, "Max ", "<color=#FFB800>0</color> Sharper Picks"},
        {0, 50, "50", true, false, true, "Max +1", "<color=#FFB800>0</color> Sharper Picks"},
        {0, 305.26, "50", true, true, true, "Max +5", "<color=#FFB800>0</color> Sharper Picks"},
        {1, 55.01, "55", true, false, true, "Max +1", "<color=#FFB800>1</color> Sharper Pick"},
        {3, 1e12, "66", true, true, true, "Max +101", "<color=#FFB800>3</color> Sharper Picks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(player.c1, 0) << "no goblin of any tier";
        player.u2 = c.level;
        player.gems = c.gems;
        menu_->upgrades_updated();
        EXPECT_EQ(text("price_u2a"), c.price_a);
        EXPECT_TRUE(buying("buy_u2a", c.a));
        EXPECT_TRUE(buying("buy_u2b", c.b));
        EXPECT_TRUE(buying("buy_u2c", c.c));
        EXPECT_EQ(text("max_u2"), c.max);
        EXPECT_EQ(text("title_u2"), c.title);
    }
    EXPECT_EQ(text("Text_u2"), "Each Sharper Pick adds <color=#FFB800>4</color> gems to every tap");
}

// Its three buttons, pressed in the shipped layout, send the three purchases, one a second.
TEST_F(MainShop, TapUpgradeButtonsOfTheLayoutBuy) {
    first_snapshot();
    player.gems = 1000;
    // The panel is opened before the presses, because they go through the engine to the button in
    // the layout instead of calling the operation by name.
    menu_->showBoosts();
    struct Case {
        const char* button;
        Tag tag;
        double price;
    };
    // The level stays 0 throughout, so five units cost 305.255 even after the first purchase. That
    // amount is charged with its fraction, unlike a single unit. A price of 0 means that the
    // amount is not pinned down, just that gems were spent.
    for (const Case& c : {Case{"buy_u2a", Tag::BUY, 50}, Case{"buy_u2b", Tag::BUY, 305.255},
                          Case{"buy_u2c", Tag::BUY_ALL, 0}}) {
        SCOPED_TRACE(c.button);
        // The order matters: the frames release the guard, the redraw sets the buttons for the
        // gems now held, and the balance is read last so that nothing but the purchase changes it.
        next_second();
        menu_->upgrades_updated();
        const double before = player.gems;
        const int sent = link_->count(c.tag);
        ASSERT_EQ(engine_.press(*engine_.find(c.button)), platform::Engine::PressResult::Pressed);
        EXPECT_EQ(link_->count(c.tag), sent + 1);
        if (c.price > 0) {
            EXPECT_NEAR(before - player.gems, c.price, 1e-9);
        } else {
            EXPECT_LT(player.gems, before);
        }
    }
}

// Every purchase the shop offers is a button of the shipped layout that a player can press once
// its tier is affordable (and, for an upgrade, its goblin owned): all 117, u2 included.
TEST_F(MainShop, EveryPurchaseButtonOfTheLayoutCanBePressed) {
    first_snapshot();
    // One goblin of each tier satisfies the ownership rule of the upgrades, so the loop needs no
    // setup per tier.
    for (const auto field : Player::goblin_fields) {
        player.*field = 1;
    }
    int presses = 0;
    for (const PurchaseTier& tier : purchase_tiers()) {
        // The first letter of the code picks the panel: c for recruits, any other letter for
        // upgrades.
        const bool goblin = tier.code.front() == 'c';
        for (const PurchaseVariant variant : kPurchaseVariants) {
            const std::string name = purchase_operation_name(tier, variant);
            SCOPED_TRACE(name);
            next_second();
            // Refilled for each press, since a Max purchase can use up most of the balance. It is
            // set before the panel is shown, as no redraw is called by hand here.
            player.gems = 1e15;
            goblin ? menu_->showRecruit() : menu_->showBoosts();
            const Tag tag = variant == PurchaseVariant::Max ? Tag::BUY_ALL : Tag::BUY;
            const int sent = link_->count(tag);
            platform::GameObject* object = engine_.find(name);
            ASSERT_NE(object, nullptr);
            ASSERT_EQ(engine_.press(*object), platform::Engine::PressResult::Pressed);
            EXPECT_EQ(link_->count(tag), sent + 1);
            ++presses;
        }
    }
    // Three variants for each of 39 tiers. The number guards against a shortened tier list, which
    // would otherwise pass with fewer presses, and has to change along with that list.
    EXPECT_EQ(presses, 117);
}

// No card of either panel is blank for a new player: each one it shows has a title and a
// description from the start, before the first goblin of its tier is bought.
TEST_F(MainShop, EveryShownCardOfBothPanelsHasItsTitleAndDescription) {
    struct Panel {
        bool upgrades;  // the upgrade panel, else the recruit panel
        const char* cards;
        int shown_cards;
        const char* codes;
    };
    // The codes string appears just in the failure message; the check itself uses the count of
    // active cards.
    const Panel panels[] = {
        {true, "Boosts_cards", 23, "u2 … u24"},
        {false, "Recruit_cards", 19, "c1 … c19"},
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.cards);
        panel.upgrades ? menu_->showBoosts() : menu_->showRecruit();
        const platform::GameObject* cards = engine_.find(panel.cards);
        ASSERT_NE(cards, nullptr);
        int shown_cards = 0;
        for (const auto& card : cards->children()) {
            if (!card->active_self()) {
                continue;
            }
            ++shown_cards;
            // The first five characters are cut off without a look at them, so card_u2 gives u2. A
            // child of another naming scheme would lead to wrong text names.
            const std::string code = card->name().substr(std::string("card_").size());
            SCOPED_TRACE(code);
            EXPECT_NE(text(("title_" + code).c_str()), "");
            EXPECT_NE(text(("Text_" + code).c_str()), "");
        }
        EXPECT_EQ(shown_cards, panel.shown_cards) << panel.codes;
    }
    EXPECT_FALSE(engine_.find("card_u1")->active_self()) << "border_u1 has no upgrade card to show";
    EXPECT_NE(find_image(engine_, "border_u1"), nullptr) << "but the redraw still finds it";
    EXPECT_EQ(text("title_c1"), "<color=#FFB800>0</color> Digger Goblins");
}

// The goblin NFT picture is hidden, not a blank square, until the player owns one.
TEST_F(MainShop, GoblinNftPictureIsHiddenUntilOwned) {
    menu_->showBoosts();
    platform::GameObject* picture = engine_.find("delvora_nft_image");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(engine_.is_shown(*picture));
    // Going back to 0 after 1 shows that the picture is hidden again when none is owned, not
    // merely hidden at the start.
    for (const std::int32_t level : {1, 0, 9}) {
        player.u19 = level;
        menu_->upgrades_updated();
        EXPECT_EQ(engine_.is_shown(*picture), level > 0) << level;
    }
}

TEST_F(MainShop, ConfirmationPanelButtonsHideIt) {
    for (const char* operation : {"purchase_confirm", "purchase_cancel"}) {
        // Shown anew in each round, because the operation of the round before has hidden it.
        set_panel_shown(engine_, "Canvas_Purchase_Confirmation", true);
        ASSERT_TRUE(menu_->invoke(operation));
        EXPECT_FALSE(shown("Canvas_Purchase_Confirmation")) << operation;
    }
}

}  // namespace
}  // namespace game::testing
