/*
 * Checks a key-value store of integers and strings kept in one JSON file, mostly by writing with
 * one Preferences object and reading with a second one opened on the same path. Setters change the
 * store in memory; save() or the destructor writes it out. A file that cannot be used leaves the
 * store empty instead of failing the constructor.
 */
#include "platform/storage/Preferences.h"

#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/FileHelpers.h"
#include "support/TempDir.h"

namespace platform::storage {
namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

// Provides a fresh folder for each test; file() only names a path in it, so a test starts without
// a preferences file.
class PreferencesTest : public ::testing::Test {
  protected:
    fs::path file() const { return dir_.path() / "prefs.json"; }
    TempDir dir_;
};

TEST_F(PreferencesTest, ValuesSurviveAReopen) {
    {
        // The inner block destroys this object before the second one opens the file, so the values
        // below can only come from disk.
        Preferences prefs(file());
        prefs.set_int("userDataSaved", 1);
        // The two ends of the 32-bit range, which would not survive being stored in a narrower or
        // floating type of too little precision.
        prefs.set_int("low", std::numeric_limits<std::int32_t>::min());
        prefs.set_int("high", std::numeric_limits<std::int32_t>::max());
        prefs.set_string("savedEmail", "  miner@example.invalid ");
        prefs.set_string("empty", "");
        // The literal is split because a hex escape takes in every hex digit that follows: in one
        // piece, \x9F and the e would be read as \x9Fe.
        prefs.set_string("unicode",
                         "Gr\xC3\xBC\xC3\x9F"
                         "e \xE2\x9B\x8F");
        ASSERT_TRUE(prefs.save().ok());
    }
    // Read and write for the owner only, since the file may hold personal data such as an email
    // address.
    EXPECT_EQ(mode_of(file()), 0600u);
    Preferences prefs(file());
    EXPECT_EQ(prefs.get_int("userDataSaved"), 1);
    EXPECT_EQ(prefs.get_int("low"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(prefs.get_int("high"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(prefs.get_string("savedEmail"), "  miner@example.invalid ");
    EXPECT_TRUE(prefs.has_key("empty"));
    // A stored empty string is a value of its own and must not be mistaken for a missing key.
    EXPECT_EQ(prefs.get_string("empty", "fallback"), "");
    EXPECT_EQ(prefs.get_string("unicode"),
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x9B\x8F");
}

TEST_F(PreferencesTest, AFileOfHundredsOfMegabytesIsRefusedByItsSize) {
    // Sparse: a read of it would take 200 MB, the size alone takes nothing.
    write_text(file(), "");
    // Growing the file by its size alone writes no data, so the test stays quick and takes hardly
    // any disk space where sparse files are supported.
    std::filesystem::resize_file(file(), 200'000'000);
    Preferences prefs(file());
    EXPECT_EQ(prefs.get_int("userDataSaved", -1), -1) << "started empty";
}

TEST_F(PreferencesTest, MissingKeysAndOtherKindsGiveTheFallback) {
    Preferences prefs(file());
    prefs.set_string("text", "7");
    prefs.set_int("number", 7);
    EXPECT_EQ(prefs.get_int("absent", -3), -3);
    EXPECT_EQ(prefs.get_string("absent", "none"), "none");
    // The text is "7", yet asking for an integer gives the fallback: kinds are not converted in
    // either direction.
    EXPECT_EQ(prefs.get_int("text", -1), -1);
    EXPECT_EQ(prefs.get_string("number", "none"), "none");
    EXPECT_FALSE(prefs.has_key("absent"));
}

TEST_F(PreferencesTest, SettingAnotherKindReplacesTheValue) {
    Preferences prefs(file());
    prefs.set_string("key", "text");
    prefs.set_int("key", 5);
    EXPECT_EQ(prefs.get_int("key"), 5);
    // Each key has one value, whatever its kind, so the earlier text must not linger beside the
    // integer.
    EXPECT_EQ(prefs.get_string("key", "gone"), "gone");
}

TEST_F(PreferencesTest, DeletedKeysStayDeletedAfterSave) {
    {
        Preferences prefs(file());
        prefs.set_int("eulaconfirm", 1);
        prefs.set_string("savedEmail", "a@b");
        // Saved once with the key present, so the second save has to remove it from the file and
        // not merely leave it out of memory.
        ASSERT_TRUE(prefs.save().ok());
        prefs.delete_key("savedEmail");
        // Deleting a key that was never set must do no harm.
        prefs.delete_key("never-there");
        EXPECT_FALSE(prefs.has_key("savedEmail"));
        ASSERT_TRUE(prefs.save().ok());
    }
    Preferences prefs(file());
    EXPECT_FALSE(prefs.has_key("savedEmail"));
    EXPECT_EQ(prefs.get_int("eulaconfirm"), 1);
}

TEST_F(PreferencesTest, PendingChangesAreSavedOnDestruction) {
    { Preferences(file()).set_int("userDataSaved", 0); }
    Preferences prefs(file());
    EXPECT_TRUE(prefs.has_key("userDataSaved"));
    // The fallback 9 differs from the stored 0, so a lost value cannot pass for a saved one.
    EXPECT_EQ(prefs.get_int("userDataSaved", 9), 0);
}

TEST_F(PreferencesTest, NothingIsWrittenBeforeAChange) {
    Preferences prefs(file());
    // With nothing changed, save() succeeds without creating the file.
    ASSERT_TRUE(prefs.save().ok());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PreferencesTest, FailedSaveKeepsChangesPendingForTheNextSave) {
    const fs::path blocked_dir = dir_.path() / "blocked";
    // A plain file takes the place of the folder, so the path below it cannot be created and the
    // save fails.
    write_text(blocked_dir, "a file where the folder should be");
    Preferences prefs(blocked_dir / "prefs.json");
    prefs.set_int("k", 1);
    EXPECT_FALSE(prefs.save().ok());
    fs::remove(blocked_dir);
    // No setter runs in between, so this save works only if the failed one kept the change
    // pending. It also has to create the folder, which no longer exists.
    EXPECT_TRUE(prefs.save().ok());
    EXPECT_EQ(Preferences(blocked_dir / "prefs.json").get_int("k"), 1);
}

TEST_F(PreferencesTest, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    // One bad value condemns the whole file. 4294967296 is 2 to the power of 32, and a reader that
    // cut it down to 32 bits would wrongly get 0.
    const char* corrupt_texts[] = {
        "{\"savedEmail\": \"a@b\"",  // cut short by a crash of an older writer
        "[1, 2, 3]",                 // not an object
        "{\"k\": 1.5}",              // not an integer
        "{\"k\": true}",             // neither kind
        "{\"k\": 4294967296}",       // beyond 32 bits
        "{\"k\": {\"nested\": 1}}",  // neither kind
        "",                          // empty
    };
    for (const char* text : corrupt_texts) {
        // A new folder for each text, so that exactly one file moved aside can be expected.
        TempDir dir;
        const fs::path path = dir.path() / "prefs.json";
        write_text(path, text);
        {
            Preferences prefs(path);
            EXPECT_FALSE(prefs.has_key("k")) << text;
            EXPECT_FALSE(prefs.has_key("savedEmail")) << text;
            prefs.set_int("fresh", 1);
            ASSERT_TRUE(prefs.save().ok());
        }
        // Searched by prefix, because the rest of the name is chosen by the store.
        std::vector<std::string> aside = entries_starting_with(dir.path(), "prefs.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u) << text;
        // The old content must be kept unchanged, so that it can still be recovered by hand.
        EXPECT_EQ(read_text(dir.path() / aside[0]), text);
        EXPECT_EQ(Preferences(path).get_int("fresh"), 1) << text;
    }
}

TEST_F(PreferencesTest, FileIsAPlainJsonObject) {
    {
        Preferences prefs(file());
        prefs.set_int("userDataSaved", 1);
        prefs.set_string("savedEmail", "a@b");
    }
    // No save() was called, so the file comes from the destructor. Comparing parsed JSON ignores
    // key order but allows no extra keys and no wrapping around the values.
    EXPECT_EQ(nlohmann::json::parse(read_text(file())),
              (nlohmann::json{{"userDataSaved", 1}, {"savedEmail", "a@b"}}));
}

}  // namespace
}  // namespace platform::storage
