#pragma once

// The NFT wallet link: a verification request whose code image the player scans with the wallet
// application, then a confirmation that links the wallet the application approved. The link's
// buttons share the deposit-address button's guard (the wallet owns it): the request's end
// releases it.

#include <string>

#include "game/screens/main/MainScreenHost.h"
#include "platform/engine/Routine.h"

namespace game {

class NftLink {
  public:
    // `guard` is the deposit-address button's, borrowed; it must outlive this object. Registers
    // the verification request in the screen's web-call table.
    NftLink(MainScreenHost& host, PressGuard& guard);
    NftLink(const NftLink&) = delete;
    NftLink& operator=(const NftLink&) = delete;

    // The operations the layout's buttons name.
    [[nodiscard]] ScreenOperations operations();

    void show_link_nft_wallet();
    void confirm_nft_wallet_linked();
    void hide_nft_link();

  private:
    platform::Routine request_verification();
    platform::Routine confirm_verification();
    platform::Routine DownloadImage(std::string address);

    MainScreenHost& host_;
    PressGuard& guard_;
};

}  // namespace game
