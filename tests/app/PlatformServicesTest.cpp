/*
 * Constructing the services on a data folder that does not exist yet must create it, open to its
 * owner and to nobody else.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/PlatformServices.h"
#include "support/TempDir.h"

namespace app {
namespace {

namespace fs = std::filesystem;

TEST(PlatformServices, MakesTheDataFolderForTheUserAlone) {
    platform::testing::TempDir temp("delvora-services");
    platform::settings::Settings settings;
    settings.data_dir = temp.path() / "fresh" / "delvora";
    const PlatformServices services(settings);
    ASSERT_TRUE(services.error().empty()) << services.error();
    const auto made = fs::status(settings.data_dir).permissions();
    // The mask drops the set-id and sticky bits, leaving the nine rwx bits, which must equal 0700.
    EXPECT_EQ(made & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace app
