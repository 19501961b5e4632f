// The dev server's reset pages speak in the game's own words (a refused password, a reset
// request's answer); they keep their own copy of them, held here to the title screen's.

#include <gtest/gtest.h>

#include <string_view>

#include "devserver/web/ResetPage.h"
#include "game/screens/title/TitleTexts.h"

namespace {

namespace page = devserver::web::reset_page_texts;
namespace title = game::title_texts;

std::string_view shown_for_registration_reply(std::string_view reply) {
    for (const auto& entry : title::kRegistrationReplies) {
        if (entry.reply == reply) {
            return entry.shown;
        }
    }
    return title::kServerError;
}

TEST(PasswordTextsAgreement, TheResetPageRefusesPasswordsInTheTitleScreensWords) {
    EXPECT_EQ(page::kFillAllDetails, title::kFillAllDetails);
    EXPECT_EQ(page::kPasswordsDidNotMatch, title::kPasswordsDidNotMatch);
    EXPECT_EQ(page::kPasswordIsName,
              shown_for_registration_reply("Password cannot equal Username"));
    EXPECT_EQ(page::kServerError, title::kServerError);
}

TEST(PasswordTextsAgreement, TheWebsiteAnswersAResetRequestAsTheTitleScreenDoes) {
    EXPECT_EQ(page::kResetSent, title::kResetSent);
    EXPECT_EQ(page::kFillAllDetails, title::kFillAllDetails);
}

}  // namespace
