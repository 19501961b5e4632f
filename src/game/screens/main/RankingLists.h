#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "game/screens/main/RankingTexts.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/RecyclingList.h"

namespace platform {
class BehaviourRegistry;
class Text;
}  // namespace platform

namespace game {

class MainMenu;

// One row view of a ranking list: the behaviour on the row template "Prefabs/RankingCell" with
// its six texts (the objects "rank", "name", "score", "prize", "prize2", "prize3" below it).
class RecycleScrollCell final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "RecycleScrollCell";
    RecycleScrollCell();
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
    void awake() override;

    // Keeps the row and its index and writes the six texts.
    void ConfigureCell(const RankingInfo& info, std::size_t index);

    RankingInfo _rankingInfo;
    std::size_t _cellIndex = 0;

  private:
    void resolve_texts();
    bool resolved_ = false;
    // rank, name, score, prize, prize2, prize3; null where the template lacks one.
    std::array<platform::Text*, 6> texts_{};
};

// The data source of a ranking list, on the list's scene object beside its RecyclableScrollRect.
// When it is first activated it borrows a row list of the rankings controller of the MainMenu on
// "Main Camera", makes itself the list's data source and hides the loading overlay. Which list it
// binds is the one difference between this week's handler and last week's.
class RankingListSource : public platform::Behaviour, public platform::RecyclingListDataSource {
  public:
    void awake() override;
    std::size_t GetItemCount() override;
    void SetCell(platform::GameObject& row, std::size_t index) override;

    platform::RecyclableScrollRect* _recyclableScrollRect = nullptr;
    std::size_t _dataLength = 0;                             // row count when last bound
    const std::vector<RankingInfo>* _rankingList = nullptr;  // the rankings', borrowed

  protected:
    RankingListSource() = default;
    [[nodiscard]] virtual const std::vector<RankingInfo>& rows_of(const MainMenu& menu) const = 0;
};

// This week's list ("rankings_scroll"): binds Rankings::live_rows().
class RecycleScrollHandler final : public RankingListSource {
  public:
    static constexpr std::string_view kTypeName = "RecycleScrollHandler";
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }

  private:
    [[nodiscard]] const std::vector<RankingInfo>& rows_of(const MainMenu& menu) const override;
};

// Last week's list ("previous_rankings_scroll"): binds Rankings::previous_rows().
class RecycleScrollHandlerPrevious final : public RankingListSource {
  public:
    static constexpr std::string_view kTypeName = "RecycleScrollHandlerPrevious";
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }

  private:
    [[nodiscard]] const std::vector<RankingInfo>& rows_of(const MainMenu& menu) const override;
};

void register_ranking_list_behaviours(platform::BehaviourRegistry& registry);

}  // namespace game
