// The sponsored banner on the main screen against a loopback web service: the offer, the
// picture and its cut, the taps and their one report in flight.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WalletWorld.h"
#include "game/ads/SponsoredBanner.h"
#include "platform/engine/Components.h"

namespace game::testing {
namespace {

// The start of a PNG file: its signature and the header chunk that gives its size.
std::string png_header(int width, int height) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The explicit length 4 keeps the zero bytes, at which a plain C string would end at once.
    // 0x0d is 13, the length of the header data that follows the name: two four-byte sizes and
    // five single bytes.
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (int value : {width, height}) {
        // PNG stores sizes with the high byte first, so 1200, which is 0x04B0, becomes 00 00 04
        // B0.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    // Bit depth 8 and colour type 6 (RGBA), then zeros for compression, filter and interlace. The
    // last four zeros fill the checksum's place without being computed, and no pixel data follows.
    bytes += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
    return bytes;
}

// Two servers take part: pictures_ gives out the offer and its picture, and the scripted service_
// receives the tap reports. settings_.web.base_url decides which one the game reaches, so a test
// that needs both loads the banner first and then switches the address.
class BannerScreenTest : public WalletScreenTest {
  protected:
    void SetUp() override {
        WalletScreenTest::SetUp();
        ASSERT_TRUE(pictures_.ok());
    }
    // Call it before load_banner(), which fetches what is set here. The success reply is scripted
    // on service_, the side that gets the report of a tap.
    void offer(int width, int height) {
        picture_ = png_header(width, height);
        service_.set("zelto_clickBanners.php", "response:success");
        banner_reply_ = "response:success|banner_ad:" + pictures_.base_url() +
                        "banner.png|banner_url:https://sponsor.example/page|banner_id:B-7";
    }
    // The first snapshot arrives; the screen asks for the banner and downloads its picture.
    void load_banner() {
        first_snapshot();
        settle();
    }
    [[nodiscard]] platform::Image& custom_ads() {
        return *engine_.find("CustomAds")->get_component<platform::Image>();
    }

    // This reply and picture_ are declared before pictures_, so they are built before the server
    // and outlive it. Its handlers read them on each request, which is why offer() can change them
    // while the server runs.
    std::string banner_reply_ = "response:none|banner_ad:|banner_url:|banner_id:";
    std::string picture_;
    delvora_test::LoopbackHttpServer pictures_{[this](httplib::Server& s) {
        s.Get("/zelto_banner.php", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(banner_reply_, "text/plain");
        });
        s.Get("/banner.png", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(picture_, "image/png");
        });
    }};
};

TEST_F(BannerScreenTest, TheOfferedPictureIsCutAndShownAndOpensTheTaps) {
    // The banner script is asked for under the web service's base address.
    settings_.web.base_url = pictures_.base_url();
    // Larger than the cut both ways, so the sprite is expected to use a 970 by 250 part of the
    // 1200 by 300 picture.
    offer(1200, 300);
    EXPECT_FALSE(engine_.find("CustomAds")->get_component<platform::Button>()->interactable);
    load_banner();
    ASSERT_TRUE(banner().banner_shown());
    EXPECT_TRUE(Data::banner_active);
    EXPECT_EQ(Data::banner_url, "https://sponsor.example/page");
    EXPECT_EQ(Data::banner_id, "B-7");
    const auto& sprite = custom_ads().sprite;
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->cut.has_value());
    EXPECT_EQ(sprite->cut->width, 970);
    EXPECT_EQ(sprite->cut->height, 250);
    EXPECT_EQ(sprite->cut->pivot_x, 1.0f);
    EXPECT_EQ(sprite->cut->pivot_y, 1.0f);
    EXPECT_EQ(custom_ads().color, (platform::Color{255, 255, 255, 255}));
    EXPECT_TRUE(engine_.find("CustomAds")->get_component<platform::Button>()->interactable);
}

TEST_F(BannerScreenTest, APictureSmallerThanTheCutIsShownWhole) {
    settings_.web.base_url = pictures_.base_url();
    offer(300, 100);
    load_banner();
    const auto& sprite = custom_ads().sprite;
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->cut.has_value());
    // Both sides are below 970 and 250, so the cut takes the picture's own size instead of
    // reaching past its edges.
    EXPECT_EQ(sprite->cut->width, 300);
    EXPECT_EQ(sprite->cut->height, 100);
}

TEST_F(BannerScreenTest, NoBannerOfferedLeavesCustomAdsAsTheLayoutMadeItAndDeafToTaps) {
    settings_.web.base_url = pictures_.base_url();
    // offer() is not called, so the default reply with response:none is served.
    load_banner();
    EXPECT_FALSE(banner().banner_shown());
    EXPECT_EQ(custom_ads().sprite, nullptr);
    ASSERT_TRUE(engine_.invoke({"MainMenu", "click_banner", {}}));
    EXPECT_TRUE(engine_.application().opened_urls().empty());
    EXPECT_FALSE(banner().banner_clicked_bool);
}

TEST_F(BannerScreenTest, TwoTapsWhileTheReportIsInFlightOpenThePageTwiceAndSendOneReport) {
    // The banner comes from the picture server; the report goes to the scripted service.
    offer(970, 250);
    settings_.web.base_url = pictures_.base_url();
    load_banner();
    ASSERT_TRUE(banner().banner_shown());
    settings_.web.base_url = server_.base_url();
    Data::player.Id = 77;

    // Holding the answer before the first tap keeps banner_clicked_bool set across the second,
    // which opens the page again but finds a report in flight and sends none.
    service_.hold();
    banner().click_banner();
    for (int i = 0; i < 5; ++i) {
        web_frame();
    }
    ASSERT_TRUE(banner().banner_clicked_bool);
    banner().click_banner();
    EXPECT_EQ(
        engine_.application().opened_urls(),
        (std::vector<std::string>{"https://sponsor.example/page", "https://sponsor.example/page"}));
    service_.release();
    settle();
    EXPECT_FALSE(banner().banner_clicked_bool);
    const auto forms = service_.forms("zelto_clickBanners.php");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].field("user"), "77");
    EXPECT_EQ(forms[0].field("id"), "B-7");

    // Once the report has ended, the next tap sends the next one.
    banner().click_banner();
    settle();
    EXPECT_EQ(service_.count("zelto_clickBanners.php"), 2u);
}

TEST_F(BannerScreenTest, AnEmptyReplyOrNoServiceEndsTheReportAndFreesTheNextTap) {
    offer(970, 250);
    settings_.web.base_url = pictures_.base_url();
    load_banner();
    settings_.web.base_url = server_.base_url();
    service_.set("zelto_clickBanners.php", "");
    banner().click_banner();
    settle();
    EXPECT_FALSE(banner().banner_clicked_bool);
    EXPECT_EQ(service_.count("zelto_clickBanners.php"), 1u) << "no re-run is asked for";

    settings_.web.base_url = "http://127.0.0.1:1/";  // nothing listens there
    banner().click_banner();
    settle();
    // The flag has to clear after a failed connection as well; left set, it would keep later taps
    // from being reported.
    EXPECT_FALSE(banner().banner_clicked_bool);
}

}  // namespace
}  // namespace game::testing
