/*
 * Builds the main screen for its tests and gives access to its parts. Static player data is reset
 * first, then services and behaviour types are in place before the scene loads, as its objects are
 * created from them. The recording link is prepared before the first frame connects through it.
 */
#include "MainScreenFixture.h"

#include "game/screens/main/MainMenu.h"

namespace game::testing {

void MainScreenTest::SetUp() {
    Data::reset(clock_.utc_now());
    services_.settings = &settings_;
    engine_.set_services(services_);
    engine_.time().fixed_delta_time = kFrame;
    engine_.behaviour_types().add<Library>("Library");
    register_main_screen_behaviours(engine_.behaviour_types());
    register_advert_behaviours(engine_.behaviour_types());
    const auto loaded = engine_.load_scene_now("Main");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto link = std::make_unique<RecordingLink>();
    // The plain pointer is taken before ownership moves to the networking manager; it stays usable
    // as long as the manager keeps the link.
    link_ = link.get();
    prepare(*link_);
    ASSERT_NE(NetworkingManager::Instance(engine_, std::move(link)), nullptr);
    frame();  // start: connects and asks for the first snapshot
    // Null when the screen has already sent the player back to the title screen.
    menu_ = dynamic_cast<MainMenu*>(engine_.find_behaviour("MainMenu"));
    library_ = Library::instance(engine_);
    ASSERT_NE(library_, nullptr);
}

platform::Behaviour& MainScreenTest::screen() const {
    // This and the accessors below dereference menu_ unchecked, so a test that lets it be null
    // must not call them.
    return *menu_;
}
Wallet& MainScreenTest::wallet() const {
    return menu_->wallet();
}
NftLink& MainScreenTest::nft_link() const {
    return menu_->nft_link();
}
PrizePopups& MainScreenTest::prizes() const {
    return menu_->prizes();
}
Rankings& MainScreenTest::rankings() const {
    return menu_->rankings();
}
AccountDeletion& MainScreenTest::deletion() const {
    return menu_->deletion();
}
AdvertConsent& MainScreenTest::consent() const {
    return menu_->consent();
}
VideoAdvert& MainScreenTest::advert() const {
    return menu_->video();
}
SponsoredBanner& MainScreenTest::banner() const {
    return menu_->banner();
}

platform::UtcTime MainScreenTest::update_request_stamp() const {
    return menu_->stamps().fetch_update;
}

}  // namespace game::testing
