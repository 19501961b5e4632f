// The title screen's web calls: news, login, registration and password reset, and their re-runs.

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screenkit/WebReply.h"
#include "game/screens/title/LoginReply.h"
#include "game/screens/title/TitleTexts.h"
#include "game/screens/title/Titlescreen.h"
#include "platform/engine/Engine.h"
#include "platform/http/WebClient.h"

namespace game {

namespace texts = title_texts;
using platform::http::Form;
using platform::http::Response;

bool Titlescreen::start_routine_by_name(const std::string& name) {
    return web_.start(name);
}

// A re-run that goes ahead is counted before it is started, so a name that web_ does not know
// still uses up one count.
void Titlescreen::retry(const std::string& name) {
    // The count lives in the blackboard, so without it there is neither a re-run nor a reload,
    // only the report.
    if (library == nullptr) {
        report_missing("blackboard", "Library");
        return;
    }
    // The count is read before it is raised: at 50 the re-run still goes ahead and leaves 51, and
    // the next call takes this branch. The branch leaves the count as it is.
    if (library->FailSafe > kMaxReruns) {
        web_.after_delay([this] { engine().load_scene("Titlescreen"); });
        return;
    }
    ++library->FailSafe;
    if (!web_.rerun(name)) {
        GameLog::LogWarning("no routine to re-run called " + name);
    }
}

platform::Routine Titlescreen::fetchUpdate() {
    auto call = web_.post("fetchUpdate", "zelto_news.php", {{"referral_string", referral_string}});
    WebResult result = co_await call;
    // A failed call leaves the news panel, the allowances and the buttons as they were; only a
    // reply that arrived reaches the lines below.
    if (!result) {
        co_return;
    }
    data = std::move(result.records);
    // This refers into the member data, which must not be replaced or resized until the loop below
    // is done. No co_await follows, so no other routine can run in between.
    const std::string& record = data.front();
    set_text(engine(), "newsText", GetDataValue(record, "response:"));
    set_panel_shown(engine(), "Canvas_news", true);

    // An allowance that is not a number keeps its earlier value, so a bad reply cannot lock the
    // player out of the login and register buttons.
    const std::array<std::pair<std::string_view, std::int32_t*>, 4> allowances{{
        {"1:", &Data::rectaudio},
        {"2:", &Data::iconaudio},
        {"3:", &Data::sceneaudio},
        {"4:", &Data::network4},
    }};
    // Each key is judged by itself: if "3:" holds "abc" and the others hold numbers, only
    // Data::sceneaudio keeps its earlier value and the other three are overwritten.
    for (const auto& [key, into] : allowances) {
        if (auto value = parse_int32(GetDataValue(record, key))) {
            *into = *value;
        } else {
            GameLog::LogWarning("the news reply's " + std::string(key) + " is not a number");
        }
    }
    set_buttons_usable(true);
}

platform::Routine Titlescreen::LoginProcess() {
    showLoading();
    // The fields are read after this wait, so what is sent is what they hold one frame after the
    // overlay was asked for.
    co_await platform::NextFrame{};
    const std::string login_email = strip_spaces(field_text(emailLogin));
    const std::string login_password = strip_spaces(field_text(passwordLogin));
    const std::string client_version = engine().application().version;
    // The form takes copies of the e-mail and the version, because both are needed again after the
    // reply: one to be remembered, the other for decide_login.
    Form form{{"email", login_email},
              {"password", login_password},
              {"version", client_version},
              {"platform", "Android"}};
    auto call = web_.post("LoginProcess", "zelto_login2.php", std::move(form));
    WebResult result = co_await call;
    // With no client the overlay is taken down here. The other failures leave it up, since the
    // re-run carries on under it.
    if (result.status == WebResult::Status::NoClient) {
        hideLoading();
        co_return;
    }
    if (!result) {
        co_return;  // the re-run logs in again
    }
    data = std::move(result.records);
    std::string bad_key;
    // The whole reply is read before any of it is stored, so one bad number leaves the blackboard,
    // the player and the Data values untouched. Only the member data already holds the new
    // records.
    const auto reply = read_login_reply(data.front(), &bad_key);
    if (!reply) {
        GameLog::LogError("ERROR the login reply's " + bad_key + " is not a number");
        hideLoading();
        co_return;
    }
    // Without a blackboard the login still goes on, but the session, the hash and the id are not
    // kept.
    if (library != nullptr) {
        library->session = reply->session;
        library->hash = reply->hash;
        library->strings["id"] = reply->id_text;
    }
    maintenance = reply->maintenance;
    version = reply->version;
    Player& player = Data::player;
    // An address that fails the wallet rule links nothing: the player sees the link controls and
    // no withdraw controls, and no withdrawal is sent to it.
    const LinkedWallet wallet = linked_wallet_of(*reply);
    // A refused wallet does not stop the login. The log line gives the length of the address, not
    // the address itself.
    if (wallet.refused) {
        GameLog::LogWarning("the login reply's linked wallet (" +
                            std::to_string(reply->external_enj_wallet.size()) +
                            " characters) is not 8 to 100 letters and digits; no wallet is linked");
    }
    player.External_Wallet = wallet.address;
    player.Id = reply->id;
    Data::vpn = reply->vpn;
    Data::proxy = reply->proxy;
    Data::tor = reply->tor;
    Data::relay = reply->relay;
    Data::max_audio = reply->max_audio;
    Data::max_video = reply->max_video;
    player.dragon_essence = reply->dragon_essence;

    // The decision carries one step and several independent flags. The flags are applied first, so
    // the overlay and the buttons are settled before a panel opens or the scene changes.
    const LoginDecision decision = decide_login(*reply, client_version);
    if (decision.keep_email && library != nullptr) {
        library->strings["email"] = login_email;
    }
    if (decision.hide_loading) {
        hideLoading();
    }
    if (decision.disable_buttons) {
        set_buttons_usable(false);
    }
    // The flag is only ever raised here: a later login with a matching version does not lower it.
    if (decision.version_wrong) {
        version_wrong = true;
    }
    // There is no default case, so a step added to LoginStep needs its own case here or it passes
    // without any effect.
    switch (decision.step) {
        case LoginStep::EnterMain:
            engine().load_scene("Main");
            break;
        case LoginStep::VersionPanel:
            show_version_panel(decision.panel_text);
            break;
        case LoginStep::WrongVersion:
            wrongVersion(reply->vnumber);
            break;
        case LoginStep::IncorrectDetails:
            incorrectDetails();
            break;
        case LoginStep::ComingSoon:
            comingSoon();
            break;
        case LoginStep::NotRegistered:
            notRegistered();
            break;
    }
}

// The fields are read anew on each run, so a re-run sends what the form holds at that moment, not
// what the first attempt sent.
platform::Routine Titlescreen::RegisterProcess() {
    // The password goes with the spaces at its ends stripped, as login sends it, so that an
    // account registered with such a space can log in; the name and e-mail go as typed.
    Form form{{"username", field_text(username)},
              {"password", strip_spaces(field_text(password))},
              {"email", field_text(email)}};
    auto call = web_.post("RegisterProcess", "zelto_register.php", std::move(form));
    WebResult result = co_await call;
    // Leaving before registering_ is cleared keeps further submits refused while the re-run is
    // pending.
    if (result.status == WebResult::Status::Lost) {
        co_return;  // still on its way: the re-run sends it again
    }
    // Every outcome other than Lost ends the attempt, so the form accepts a submit again even when
    // the call failed.
    registering_ = false;
    if (!result) {
        co_return;
    }
    const std::string& reply_body = result.reply.body;
    // A bare reply: compared as a whole, though split like every reply.
    data = std::move(result.records);
    // The match is exact: a body with one extra character, such as a line break at its end, finds
    // no entry and is shown as a server error.
    const auto* known =
        std::find_if(std::begin(texts::kRegistrationReplies), std::end(texts::kRegistrationReplies),
                     [&](const auto& r) { return r.reply == reply_body; });
    if (known == std::end(texts::kRegistrationReplies)) {
        serverError();
        co_return;
    }
    show_message(known->shown);
    // The form closes only for replies marked so in the table; after the others it stays open with
    // its fields for another try.
    if (known->hides_form && registerCanvas != nullptr) {
        registerCanvas->enabled = false;
    }
}

platform::Routine Titlescreen::ResetPasswordProcess() {
    auto call = web_.post("ResetPasswordProcess", "zelpi_reset_password.php",
                          {{"email", input_text(engine(), "ResetField_email")}});
    WebResult result = co_await call;
    if (!result) {
        co_return;
    }
    data = std::move(result.records);
    // Any body other than exactly "sent" leaves the reset panel open and shows no message from
    // here.
    if (result.reply.body != "sent") {
        co_return;
    }
    set_panel_shown(engine(), "Canvas_ResetPassword", false);
    show_message(texts::kResetSent);
    if (registerCanvas != nullptr) {
        registerCanvas->enabled = false;
    }
}

}  // namespace game
