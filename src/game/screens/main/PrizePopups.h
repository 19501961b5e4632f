#pragma once

// The NFT prize popups: one popup under "NFT_prize_holder" for each prize the game server
// announces, its picture and its texts, and the control that closes them all.

#include <string>

#include "game/screens/main/MainScreenHost.h"

namespace game {

class PrizePopups {
  public:
    explicit PrizePopups(MainScreenHost& host) : host_(host) {}
    PrizePopups(const PrizePopups&) = delete;
    PrizePopups& operator=(const PrizePopups&) = delete;

    // The operations the layout's buttons name.
    [[nodiscard]] ScreenOperations operations();

    // A popup of the prize `nft`; the loop calls it for each prize.
    void nft_winner_display(const std::string& nft);
    void close_nft_display();

  private:
    MainScreenHost& host_;
};

}  // namespace game
