/*
 * Keeps the colours in a vector in the order they were added and finds them through a map from
 * name to vector position; entries are only appended, so a stored position stays right.
 */
#include "game/models/ColorTable.h"

namespace game {

void ColorTable::add(std::string name, platform::Color color) {
    if (index_.contains(name)) {
        throw std::invalid_argument("colour \"" + name + "\" added twice");
    }
    // The size before the append is the position the new entry takes; the name is copied here
    // because the next line moves it away.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(std::move(name), color);
}

platform::Color ColorTable::at(std::string_view name) const {
    auto it = index_.find(name);
    if (it == index_.end()) {
        throw UnknownColor(name);
    }
    return entries_[it->second].second;
}

bool ColorTable::contains(std::string_view name) const {
    return index_.find(name) != index_.end();
}

}  // namespace game
