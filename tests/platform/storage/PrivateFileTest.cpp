/*
 * Exercises the writing, reading, tightening and moving aside of private files in a real temporary
 * folder, checking permission bits as well as contents. A read has three outcomes that the tests
 * keep apart: an error, success with no file, and success with the text and a flag for corrected
 * permissions. For that reason a result is tested with ok() before its value is used. The user
 * data folder rules at the end are plain table cases without the fixture.
 */
#include "platform/storage/PrivateFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/storage/UserDataDir.h"
#include "support/FileHelpers.h"
#include "support/TempDir.h"

namespace platform::storage {
namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

// GoogleTest builds a new fixture object for each test, so files do not carry over. Members are
// built in declaration order and destroyed in reverse: dir_ exists before umask_ and outlives it.
class PrivateFileTest : public ::testing::Test {
  protected:
    TempDir dir_;
    PermissiveUmask umask_;
};

TEST_F(PrivateFileTest, WriteCreatesFoldersAndAPrivateFile) {
    // Neither "a" nor "b" exists yet, so the write has to create both levels first.
    const fs::path file = dir_.path() / "a" / "b" / "prefs.json";
    ASSERT_TRUE(write_private_file(file, "first").ok());
    EXPECT_EQ(read_text(file), "first");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(dir_.path() / "a"), 0700u);
    EXPECT_EQ(mode_of(dir_.path() / "a" / "b"), 0700u);
}

TEST_F(PrivateFileTest, RewriteReplacesTheWholeFileAndLeavesNoTemporary) {
    const fs::path file = dir_.path() / "prefs.json";
    // The long text comes first so that a rewrite without truncation would show: 9,995 of the x
    // characters would remain after "short".
    ASSERT_TRUE(write_private_file(file, std::string(10000, 'x')).ok());
    ASSERT_TRUE(write_private_file(file, "short").ok());
    EXPECT_EQ(read_text(file), "short");
    // The prefix also matches longer names that begin with prefs.json, so a count of one means the
    // file itself and no leftover named after it.
    EXPECT_EQ(entries_starting_with(dir_.path(), "prefs.json").size(), 1u);
}

TEST_F(PrivateFileTest, WriteIntoAFileInsteadOfAFolderFails) {
    write_text(dir_.path() / "blocker", "I am a file");
    // The parent path is a regular file, so no folder can be made there. The failure has to arrive
    // as a status with a message; an exception would fail the test.
    Result<> status = write_private_file(dir_.path() / "blocker" / "prefs.json", "x");
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.error().empty());
}

TEST_F(PrivateFileTest, ReadReportsAbsentReadAndTightensLoosePermissions) {
    // A missing file is a success that holds no value, which lets a caller tell absence from a
    // failed read.
    const auto absent = read_private_file(dir_.path() / "none");
    ASSERT_TRUE(absent.ok()) << absent.error();
    EXPECT_FALSE(absent->has_value());

    const fs::path file = dir_.path() / "loose";
    write_text(file, "content");
    ::chmod(file.c_str(), 0644);
    // Mode 0644 lets group and others read. The read still delivers the text, removes those bits
    // on disk and says so in the flag.
    const auto read = read_private_file(file);
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->text, "content");
    EXPECT_TRUE((*read)->permissions_tightened);
    EXPECT_EQ(mode_of(file), 0600u);

    // The file is already at 0600 now, so the flag must be false: it reports a change made by this
    // call.
    const auto again = read_private_file(file);
    ASSERT_TRUE(again.ok() && again->has_value());
    EXPECT_FALSE((*again)->permissions_tightened);
}

TEST_F(PrivateFileTest, ReadRefusesAFileAboveTheLimitBeforeReadingIt) {
    // The limit is inclusive: a file of exactly kMaxPrivateFileBytes is read, one byte more is
    // refused.
    struct Case {
        std::uintmax_t size;
        bool read;
    };
    // A 200 MB file is sparse here: refusing it by its size reads none of it.
    for (const Case& c : {Case{kMaxPrivateFileBytes, true}, Case{kMaxPrivateFileBytes + 1, false},
                          Case{200'000'000, false}}) {
        SCOPED_TRACE(c.size);
        const fs::path file = dir_.path() / "big.json";
        write_text(file, "");
        fs::resize_file(file, c.size);
        const auto read = read_private_file(file);
        EXPECT_EQ(read.ok(), c.read);
        if (read.ok()) {
            ASSERT_TRUE(read->has_value());
            EXPECT_EQ((*read)->text.size(), c.size);
        }
    }
}

TEST_F(PrivateFileTest, AFolderOpenToOthersIsTightened) {
    // The first three modes grant something to group or others and must report true. 0700 needs no
    // change and must report false.
    for (const unsigned mode : {0777u, 0755u, 0710u, 0700u}) {
        SCOPED_TRACE(mode);
        const fs::path folder = dir_.path() / "data";
        // From the second round on the folder already exists, which create_directories accepts;
        // the chmod then sets the mode for this round.
        fs::create_directories(folder);
        ::chmod(folder.c_str(), mode);
        const auto tightened = tighten_private_directory(folder);
        ASSERT_TRUE(tightened.ok()) << tightened.error();
        EXPECT_EQ(tightened.value(), mode != 0700u);
        EXPECT_EQ(mode_of(folder), 0700u);
    }
    EXPECT_FALSE(tighten_private_directory(dir_.path() / "none").ok());
}

TEST_F(PrivateFileTest, ReadRefusesSymbolicLinksAndFolders) {
    const fs::path target = dir_.path() / "target";
    write_text(target, "elsewhere");
    fs::create_symlink(target, dir_.path() / "link");
    // The target is an ordinary file, so the link itself has to be the reason for the refusal.
    EXPECT_FALSE(read_private_file(dir_.path() / "link").ok());
    fs::create_directory(dir_.path() / "folder");
    EXPECT_FALSE(read_private_file(dir_.path() / "folder").ok());
}

TEST_F(PrivateFileTest, MoveAsideKeepsEveryCorruptCopy) {
    const fs::path file = dir_.path() / "prefs.json";
    write_text(file, "one");
    // The two moves follow each other at once and must still get different names, or the second
    // would overwrite the copy holding "one".
    fs::path first = move_aside_corrupt(file);
    write_text(file, "two");
    fs::path second = move_aside_corrupt(file);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_text(first), "one");
    EXPECT_EQ(read_text(second), "two");
    EXPECT_TRUE(first.filename().string().starts_with("prefs.json.corrupt-"));
}

TEST(UserDataDir, FollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // Only an absolute first value wins. A null, empty or relative one falls back to .local/share
    // under the home folder.
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg/delvora"},
        {nullptr, "/home/u", "/home/u/.local/share/delvora"},
        {"relative/ignored", "/home/u", "/home/u/.local/share/delvora"},
        {"", "/home/u", "/home/u/.local/share/delvora"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(user_data_dir(c.xdg, c.home), fs::path(c.expected))
            << (c.xdg ? c.xdg : "(unset)");
    }
    // A configured folder is taken as it stands, with no application name appended.
    EXPECT_EQ(resolve_data_dir("/configured"), fs::path("/configured"));
}

}  // namespace
}  // namespace platform::storage
