/*
 * Runs LocalDeviceIdentity against throw-away folders to pin down its two identifiers. The unique
 * identifier is 32 lower-case hex digits kept in the data folder, and it reads "n/a" when it is
 * switched off or cannot be kept. The Android id is derived from the first valid machine id file,
 * or kept as a random value when there is none. Most tests build a second object over the same
 * folder, since only a value that reached the disk can come back the same.
 */
#include "platform/device/DeviceIdentity.h"

#include <gtest/gtest.h>

#include "support/FileHelpers.h"
#include "support/TempDir.h"

namespace platform::device {
namespace {

namespace fs = std::filesystem;
using platform::testing::entries_starting_with;
using platform::testing::TempDir;
using platform::testing::write_text;

// Upper-case digits fail here on purpose, so the tests also fix the letter case of the
// identifiers.
bool is_lower_hex(const std::string& text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Options that never look at the machine's own identifiers.
LocalDeviceIdentityOptions isolated(std::vector<fs::path> machine_id_files = {}) {
    LocalDeviceIdentityOptions options;
    // With the default empty list there is no machine id to derive from, which leaves android_id()
    // only its stored random value.
    options.machine_id_files = std::move(machine_id_files);
    return options;
}

TEST(UniqueIdentifier, IsStableForOneDataFolderAndDiffersBetweenFolders) {
    TempDir dir;
    TempDir other_dir;
    const std::string first = LocalDeviceIdentity(dir.path(), isolated()).unique_identifier();
    EXPECT_TRUE(is_lower_hex(first, 32)) << first;
    // A new object has nothing in memory from the first one, so an equal answer must come from the
    // folder. The second call checks that asking the same object twice changes nothing.
    LocalDeviceIdentity again(dir.path(), isolated());
    EXPECT_EQ(again.unique_identifier(), first);
    EXPECT_EQ(again.unique_identifier(), first);
    EXPECT_NE(LocalDeviceIdentity(other_dir.path(), isolated()).unique_identifier(), first);
}

TEST(UniqueIdentifier, ReportsNotAvailableWhenToldToAndStoresNothing) {
    TempDir dir;
    LocalDeviceIdentityOptions options = isolated();
    options.unique_identifier_unavailable = true;
    EXPECT_EQ(LocalDeviceIdentity(dir.path(), options).unique_identifier(), "n/a");
    EXPECT_FALSE(fs::exists(dir.path() / "device_id"));
}

TEST(UniqueIdentifier, ReportsNotAvailableWhenItCannotBeKept) {
    TempDir dir;
    // A regular file sits at the path given as the data folder, so nothing can be created below
    // it.
    write_text(dir.path() / "blocked", "a file where the data folder should be");
    EXPECT_EQ(LocalDeviceIdentity(dir.path() / "blocked", isolated()).unique_identifier(), "n/a");
}

TEST(UniqueIdentifier, DamagedStoredValueIsReplacedAndKeptAside) {
    // In turn: empty, not hex, the right length but in upper case, and hex but only 4 digits long.
    const char* damaged[] = {"", "xyz", "0123456789ABCDEF0123456789ABCDEF", "0123"};
    for (const char* text : damaged) {
        TempDir dir;
        write_text(dir.path() / "device_id", text);
        const std::string id = LocalDeviceIdentity(dir.path(), isolated()).unique_identifier();
        EXPECT_TRUE(is_lower_hex(id, 32)) << text << " -> " << id;
        EXPECT_EQ(entries_starting_with(dir.path(), "device_id.corrupt-").size(), 1u) << text;
        // The replacement must have been stored, or this new object would make up another one.
        EXPECT_EQ(LocalDeviceIdentity(dir.path(), isolated()).unique_identifier(), id);
    }
}

TEST(AndroidId, IsAnApplicationScopedDigestOfTheMachineId) {
    // HMAC-SHA256, keyed with the machine id, over the application id; the first 8 bytes.
    EXPECT_EQ(android_id_from_machine_id("0123456789abcdef0123456789abcdef\n"), "3da3c473d2d3e228");
    // Neither the trailing newline nor the letter case changes the digest; the next line alters
    // only the last digit and must get another result.
    EXPECT_EQ(android_id_from_machine_id("0123456789ABCDEF0123456789ABCDEF"), "3da3c473d2d3e228");
    EXPECT_NE(android_id_from_machine_id("0123456789abcdef0123456789abcdee"), "3da3c473d2d3e228");
}

TEST(AndroidId, RejectsTextsThatAreNotMachineIds) {
    // Besides the empty text and a word, these are 16 digits, 32 zeros, 32 characters ending in a
    // "g", and 34 digits.
    const char* invalid[] = {"",
                             "uninitialized",
                             "0123456789abcdef",
                             "00000000000000000000000000000000",
                             "0123456789abcdef0123456789abcdeg",
                             "0123456789abcdef0123456789abcdef00"};
    for (const char* text : invalid) {
        EXPECT_EQ(android_id_from_machine_id(text), std::nullopt) << text;
    }
}

TEST(AndroidId, ComesFromTheFirstValidMachineIdFile) {
    TempDir dir;
    write_text(dir.path() / "empty-machine-id", "\n");
    write_text(dir.path() / "machine-id", "0123456789abcdef0123456789abcdef\n");
    // The list starts with a path that does not exist and a file holding only a newline; both must
    // be skipped without failing the call.
    LocalDeviceIdentity identity(dir.path() / "data",
                                 isolated({dir.path() / "missing", dir.path() / "empty-machine-id",
                                           dir.path() / "machine-id"}));
    Result<std::string> id = identity.android_id();
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(*id, "3da3c473d2d3e228");
    // A derived id can be computed again at any time, so no copy is written.
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "android_id"));
}

TEST(AndroidId, WithoutAMachineIdAStoredRandomValueServes) {
    TempDir dir;
    Result<std::string> first = LocalDeviceIdentity(dir.path(), isolated()).android_id();
    ASSERT_TRUE(first.ok()) << first.error();
    // 16 digits are 8 bytes, the same shape as the derived id.
    EXPECT_TRUE(is_lower_hex(*first, 16)) << *first;
    EXPECT_EQ(LocalDeviceIdentity(dir.path(), isolated()).android_id().value(), *first);
}

TEST(AndroidId, FailureCarriesItsDescription) {
    TempDir dir;
    write_text(dir.path() / "blocked", "a file where the data folder should be");
    Result<std::string> id = LocalDeviceIdentity(dir.path() / "blocked", isolated()).android_id();
    EXPECT_FALSE(id.ok());
    EXPECT_FALSE(id.error().empty());
    // The error text must not reveal where the folder lies on this machine.
    EXPECT_EQ(id.error().find(dir.path().string()), std::string::npos)
        << "local path in " << id.error();
}

}  // namespace
}  // namespace platform::device
