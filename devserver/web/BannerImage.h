#pragma once

// The dev server's own sponsored-banner picture: a 970 x 250 PNG (the size the client shows) of
// coloured bands, so that a banner can be offered without any outside address.

#include <cstdint>
#include <optional>
#include <vector>

namespace devserver::web {

inline constexpr int kBannerWidth = 970;
inline constexpr int kBannerHeight = 250;

[[nodiscard]] std::optional<std::vector<std::uint8_t>> banner_png(int width = kBannerWidth,
                                                                  int height = kBannerHeight);

}  // namespace devserver::web
