#include "app/frontend/DrawnBoxes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/engine/Components.h"

namespace app::frontend {
namespace {

using platform::GameObject;
using platform::Vec2;

// The font the window uses; the package that ships it is a dependency of the build.
const std::filesystem::path kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A small screen: a card with a two-line description over a button row, a picture laid over it
// from outside, and a caption of the picture's own.
class DrawnBoxesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kFont)) {
            GTEST_SKIP() << "no font at " << kFont;
        }
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        card_ = &rect("card", {0, 0}, {500, 140});
        card_->add_component<platform::Image>();
        description_ = &text("description", {0, 10}, {480, 60},
                             "Each goblin digs thirty gems a minute", card_);
        button_ = &rect("buy", {0, -50}, {300, 34}, card_);
        button_->add_component<platform::Image>();
        button_->add_component<platform::Button>();
        text("buy_label", {0, 0}, {300, 34}, "Buy", button_);
        picture_ = &rect("picture", {100, -50}, {200, 100});
        picture_->add_component<platform::Image>();
        text("picture_label", {0, 0}, {200, 100}, "Ad", picture_);
    }
    void TearDown() override {
        if (TTF_WasInit() != 0) {
            TTF_Quit();
        }
    }
    GameObject& rect(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        GameObject& o = engine_.create_object(name, parent);
        o.transform().position = {pos.x, pos.y, 0};
        o.transform().size = size;
        return o;
    }
    GameObject& text(const std::string& name, Vec2 pos, Vec2 size, const std::string& words,
                     GameObject* parent) {
        GameObject& o = rect(name, pos, size, parent);
        auto& t = o.add_component<platform::Text>();
        t.text = words;
        t.font_size = 30;
        return o;
    }
    std::vector<DrawnBox> measure(int width, int height) {
        DrawnBoxes boxes(FontFiles{{kFont}, {}});
        return boxes.measure(engine_, Letterbox::fit(width, height));
    }

    platform::ManualClock clock_;
    platform::Engine engine_{clock_, {.data_dir = ::testing::TempDir()}};
    GameObject* card_ = nullptr;
    GameObject* description_ = nullptr;
    GameObject* button_ = nullptr;
    GameObject* picture_ = nullptr;
};

TEST_F(DrawnBoxesTest, APictureLaidOverAButtonIsNamedAndItsOwnCaptionIsNot) {
    const auto boxes = measure(540, 960);
    const std::string faults = DrawnBoxes::apart(boxes, *picture_);
    EXPECT_NE(faults.find("the picture \"picture\" covers the button \"buy\""), std::string::npos)
        << faults;
    EXPECT_EQ(faults.find("picture_label\" covers the text \"picture_label"), std::string::npos)
        << faults;
    picture_->transform().position = {300, -300, 0};  // moved clear of the card
    EXPECT_EQ(DrawnBoxes::apart(measure(540, 960), *picture_), "");
}

// The description fits on one line in its box when the card is wide; narrowed, it wraps onto
// lines that reach the button row and run out of the card.
TEST_F(DrawnBoxesTest, ATextWrappedTallerThanItsRoomIsNamed) {
    picture_->set_active(false);
    EXPECT_EQ(DrawnBoxes::tidy(measure(540, 960), *card_), "");
    description_->transform().size = {120, 60};
    const std::string faults = DrawnBoxes::tidy(measure(360, 640), *card_);
    EXPECT_NE(faults.find("the text \"description\" and the button \"buy\" overlap"),
              std::string::npos)
        << faults;
    EXPECT_NE(faults.find("the text \"description\" runs out of \"card\""), std::string::npos)
        << faults;
}

TEST_F(DrawnBoxesTest, AnEmptyOrHiddenTextDrawsNothing) {
    description_->get_component<platform::Text>()->text = "<color=#FFB800></color> ";
    const auto boxes = measure(540, 960);
    for (const auto& box : boxes) {
        EXPECT_FALSE(box.object == description_ && box.kind == DrawnBox::Kind::Text);
    }
}

}  // namespace
}  // namespace app::frontend

namespace app::frontend {
namespace {

// The interface scale makes texts larger as far as their rectangles let them: the card's
// description grows but stays in its box, and no two of the card's texts and buttons overlap;
// in high contrast a button's label keeps clear of the button's frame.
TEST_F(DrawnBoxesTest, LargerTextsKeepToTheirRectangles) {
    picture_->set_active(false);
    description_->get_component<platform::Text>()->text = "Thirty gems a minute";
    auto drawn = [this](const GameObject* object, DrawnBox::Kind kind) {
        for (const auto& box : measure(1080, 1920)) {
            if (box.object == object && box.kind == kind) {
                return box;
            }
        }
        ADD_FAILURE() << object->name() << " drew nothing of that kind";
        return DrawnBox{};
    };
    const DrawnBox own = drawn(description_, DrawnBox::Kind::Text);
    for (const float scale : {1.5f, 2.0f}) {
        engine_.application().appearance = {.scale = scale, .high_contrast = false};
        const DrawnBox larger = drawn(description_, DrawnBox::Kind::Text);
        EXPECT_GT(larger.right - larger.left, own.right - own.left) << scale;
        EXPECT_LE(larger.top - larger.bottom, 60.0f + 1.0f) << scale;
        EXPECT_EQ(DrawnBoxes::tidy(measure(1080, 1920), *card_), "") << scale;
    }
    engine_.application().appearance = {.scale = 2.0f, .high_contrast = true};
    const DrawnBox button = drawn(button_, DrawnBox::Kind::Button);
    const DrawnBox label = drawn(engine_.find("buy_label"), DrawnBox::Kind::Text);
    EXPECT_GT(label.left, button.left + 4.0f);
    EXPECT_LT(label.right, button.right - 4.0f);
}

}  // namespace
}  // namespace app::frontend
