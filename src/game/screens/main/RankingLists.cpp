/*
 * Feeds the two ranking lists from row vectors that MainMenu's rankings controller owns. In
 * awake() a source borrows its vector and registers with the scroll list, which gets the row count
 * from GetItemCount() and has row objects filled through SetCell(). SetCell() passes the row on to
 * RecycleScrollCell, which keeps a copy and writes the texts.
 */
#include "game/screens/main/RankingLists.h"

#include "game/models/GameLog.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/Rankings.h"
#include "platform/engine/Engine.h"

namespace game {

namespace {

// `texts_` and the `values` array in ConfigureCell() follow this order; all three must change
// together, or a value lands in the wrong column.
constexpr std::array<std::string_view, 6> kCellTexts{"rank",  "name",   "score",
                                                     "prize", "prize2", "prize3"};

}  // namespace

RecycleScrollCell::RecycleScrollCell() {
    add_operation("ButtonListener", [] {});  // a row answers a tap with nothing
}

void RecycleScrollCell::awake() {
    resolve_texts();
}

void RecycleScrollCell::resolve_texts() {
    resolved_ = true;
    for (std::size_t i = 0; i < kCellTexts.size(); ++i) {
        platform::GameObject* child = game_object().find_descendant(kCellTexts[i]);
        texts_[i] = child != nullptr ? child->get_component<platform::Text>() : nullptr;
    }
}

void RecycleScrollCell::ConfigureCell(const RankingInfo& info, std::size_t index) {
    if (!resolved_) {
        resolve_texts();  // a row filled in the frame it was made, before its creation hook
    }
    _rankingInfo = info;
    _cellIndex = index;
    const std::array<const std::string*, 6> values{&info.rank,  &info.name,   &info.score,
                                                   &info.prize, &info.prize2, &info.prize3};
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        if (texts_[i] != nullptr) {
            texts_[i]->text = *values[i];
        }
    }
}

void RankingListSource::awake() {
    platform::GameObject* camera = engine().find(MainMenu::kObjectName);
    auto* menu = camera != nullptr ? camera->get_component<MainMenu>() : nullptr;
    if (menu == nullptr) {
        GameLog::LogError("ERROR a ranking list found no MainMenu on \"Main Camera\"");
        return;
    }
    // Bound before set_data_source(), so the rows are there should the list ask for them at once.
    // The early return above leaves the pointer null, which GetItemCount() answers with 0 and
    // SetCell() with no change.
    _rankingList = &rows_of(*menu);
    _dataLength = _rankingList->size();
    _recyclableScrollRect = game_object().get_component<platform::RecyclableScrollRect>();
    if (_recyclableScrollRect != nullptr) {
        _recyclableScrollRect->set_data_source(this);
    } else {
        GameLog::LogError("ERROR a ranking list has no RecyclableScrollRect: " +
                          game_object().name());
    }
    menu->hideLoading();
}

std::size_t RankingListSource::GetItemCount() {
    // Counted afresh on each call, because the borrowed vector can change length after awake().
    _dataLength = _rankingList != nullptr ? _rankingList->size() : 0;
    return _dataLength;
}

void RankingListSource::SetCell(platform::GameObject& row, std::size_t index) {
    auto* cell = row.get_component<RecycleScrollCell>();
    // The index check covers a vector that has shrunk since the list last asked for its count.
    if (cell == nullptr || _rankingList == nullptr || index >= _rankingList->size()) {
        return;
    }
    cell->ConfigureCell((*_rankingList)[index], index);
}

// Has to return the controller's own vector and not a temporary, because awake() keeps its
// address.
const std::vector<RankingInfo>& RecycleScrollHandler::rows_of(const MainMenu& menu) const {
    return menu.rankings().live_rows();
}

const std::vector<RankingInfo>& RecycleScrollHandlerPrevious::rows_of(const MainMenu& menu) const {
    return menu.rankings().previous_rows();
}

void register_ranking_list_behaviours(platform::BehaviourRegistry& registry) {
    registry.add<RecycleScrollCell>(std::string(RecycleScrollCell::kTypeName));
    registry.add<RecycleScrollHandler>(std::string(RecycleScrollHandler::kTypeName));
    registry.add<RecycleScrollHandlerPrevious>(
        std::string(RecycleScrollHandlerPrevious::kTypeName));
}

}  // namespace game
