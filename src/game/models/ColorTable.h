#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"

namespace game {

// Asking for a colour the table does not hold: a programming error, reported loudly.
class UnknownColor : public std::out_of_range {
  public:
    explicit UnknownColor(std::string_view name)
        : std::out_of_range("no colour named \"" + std::string(name) + "\"") {}
};

// Named colours, kept in the order they were added.
class ColorTable {
  public:
    using Entry = std::pair<std::string, platform::Color>;

    // Adding a name twice is a programming error (std::invalid_argument).
    void add(std::string name, platform::Color color);
    // The colour of the name; throws UnknownColor when the table has none.
    [[nodiscard]] platform::Color at(std::string_view name) const;
    [[nodiscard]] bool contains(std::string_view name) const;
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace game
