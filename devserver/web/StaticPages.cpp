// The outward pages the game opens in the browser (store, terms, guides, channels, the web wallet,
// the NFT collection, the sister product), served as small static pages of the dev server so that
// every link of a local game leads somewhere. The address is "pages/" + name + ".html"; any other
// name answers 404 (the password-reset page, a form, is ResetPage.cpp's).

#include <array>
#include <string>
#include <string_view>

#include "devserver/web/Script.h"
#include "devserver/web/WebPage.h"

namespace devserver::web {
namespace {

struct Page {
    std::string_view name;
    std::string_view title;
    std::string_view text;
};

constexpr std::array<Page, 11> kPages{{
    {"store", "Delvora in the store", "Install or update Delvora from the store."},
    {"terms", "Terms and conditions", "The terms of play of the Delvora development server."},
    {"guide", "How to play", "Tap the gem, hire goblins, buy upgrades and climb the rankings."},
    {"telegram", "Delvora on Telegram", "The maker's channel."},
    {"discord", "Delvora on Discord", "The game's community server."},
    {"twitter", "Delvora on X", "The maker's account."},
    {"maker", "More games", "The maker's website."},
    {"wallet", "Web wallet", "Deposits and withdrawals on the web."},
    {"nft_collection", "The Delvora collection", "The game's NFT collection."},
    {"brenlow_guide", "Brenlow guide", "How to play Brenlow."},
    {"brenlow", "Brenlow", "The sister product's website."},
}};

Reply page(WebContext&, const ScriptRequest& request) {
    if (request.captures.size() == 1) {
        for (const Page& entry : kPages) {
            if (entry.name == request.captures.front()) {
                const std::string text = "<p>" + html_escaped(entry.text) + "</p>\n";
                return {html_page(entry.title, text), "text/html; charset=utf-8", 200};
            }
        }
    }
    return {"not found", "text/plain", 404};
}

}  // namespace

std::vector<Script> page_scripts() {
    return {
        {R"(pages/([a-z_]{1,32})\.html)", Method::Get, page,
         [](const Form&) {
             return Reply{"unavailable", "text/plain", 503};
         },
         PathKind::Pattern},
    };
}

}  // namespace devserver::web
