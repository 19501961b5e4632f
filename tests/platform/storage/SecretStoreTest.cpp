/*
 * Checks that secrets survive being stored, read and erased in both backends, and which backend
 * the factory picks. The file tests look behind the store's back at the mode, the raw text and the
 * names beside the file. A get can give an error, an absent key or a stored value that may be
 * empty, and many checks hold these apart. The last two tests depend on the session bus: one
 * overrides its address to force the file, the other is skipped when no secret service can be
 * reached.
 */
#include "platform/storage/SecretStore.h"

#include <sys/stat.h>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/storage/FileSecretStore.h"
#include "platform/storage/LibsecretStore.h"
#include "support/FileHelpers.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace platform::storage {
namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

class FileSecretStoreTest : public ::testing::Test {
  protected:
    // Only names the path. The file does not exist until a test or a store creates it.
    fs::path file() const { return dir_.path() / "secrets.json"; }

    TempDir dir_;
    PermissiveUmask umask_;
};

TEST_F(FileSecretStoreTest, RoundTripInAFileOnlyTheUserCanRead) {
    FileSecretStore store(file());
    EXPECT_EQ(store.get("savedPassword").value(), std::nullopt) << "absent is not a failure";
    // The value mixes a two-byte UTF-8 letter with a double quote and separators, so it comes back
    // intact only if the store escapes it in the file.
    ASSERT_TRUE(store.set("savedPassword", "p\xC3\xA4ss word;|:\"").ok());
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(store.get("savedPassword").value(), "p\xC3\xA4ss word;|:\"");
    // Storing empty text is not an erase: get gives "" here, where an absent key gives nullopt.
    ASSERT_TRUE(store.set("savedPassword", "").ok());
    EXPECT_EQ(store.get("savedPassword").value(), "");
    EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(FileSecretStoreTest, TwoStoresOnOneFileShareTheirSecrets) {
    // Both stores are opened before either one writes. The reader's set must keep "a" and the
    // writer's get must see "b", so neither may work from a copy of the file taken at
    // construction.
    FileSecretStore writer(file());
    FileSecretStore reader(file());
    ASSERT_TRUE(writer.set("a", "1").ok());
    ASSERT_TRUE(reader.set("b", "2").ok());
    EXPECT_EQ(writer.get("b").value(), "2");
    EXPECT_EQ(reader.get("a").value(), "1");
}

TEST_F(FileSecretStoreTest, EraseRemovesOnlyThatKey) {
    FileSecretStore store(file());
    ASSERT_TRUE(store.set("savedPassword", "secret").ok());
    ASSERT_TRUE(store.set("other", "kept").ok());
    EXPECT_TRUE(store.erase("savedPassword").ok());
    EXPECT_EQ(store.get("savedPassword").value(), std::nullopt);
    EXPECT_EQ(store.get("other").value(), "kept");
    EXPECT_TRUE(store.erase("savedPassword").ok()) << "erasing what is absent succeeds";
    // Searches the raw file for the erased value with its closing quote, so the secret has to be
    // gone from the disk and not merely hidden from get.
    EXPECT_EQ(read_text(file()).find("secret\""), std::string::npos);
}

TEST_F(FileSecretStoreTest, LooseFileIsMadePrivateAgain) {
    // Written by hand rather than through a store, which also pins the file format: a JSON object
    // with string values.
    write_text(file(), R"({"savedPassword": "x"})");
    ::chmod(file().c_str(), 0644);
    FileSecretStore store(file());
    EXPECT_EQ(store.get("savedPassword").value(), "x");
    EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(FileSecretStoreTest, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    // In order: JSON cut off inside a string, an array instead of an object, a number as a value,
    // and an empty file. An empty file counts as corrupt, although a missing one does not.
    const char* corrupt_texts[] = {"{\"savedPassword\": \"x", "[]", R"({"savedPassword": 5})", ""};
    for (const char* text : corrupt_texts) {
        // A new folder for each text keeps the number of moved files at one per round.
        TempDir dir;
        const fs::path path = dir.path() / "secrets.json";
        write_text(path, text);
        ::chmod(path.c_str(), 0600);
        FileSecretStore store(path);
        EXPECT_EQ(store.get("savedPassword").value(), std::nullopt) << text;
        std::vector<std::string> aside = entries_starting_with(dir.path(), "secrets.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u) << text;
        // The copy may still hold secrets, so it has to stay private as well as unchanged.
        EXPECT_EQ(mode_of(dir.path() / aside[0]), 0600u);
        EXPECT_EQ(read_text(dir.path() / aside[0]), text);
        ASSERT_TRUE(store.set("savedPassword", "new").ok()) << text;
        EXPECT_EQ(store.get("savedPassword").value(), "new");
    }
}

TEST_F(FileSecretStoreTest, TextThatIsNotUtf8IsRefusedNotAltered) {
    FileSecretStore store(file());
    // The bytes FF and FE occur in no valid UTF-8 text. Replacing them would later hand back a
    // password that differs from the one stored.
    Result<> refused = store.set("savedPassword", "\xFF\xFE");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().find("\xFF\xFE"), std::string::npos) << "the error names no secret";
    EXPECT_EQ(store.get("savedPassword").value(), std::nullopt);
}

TEST_F(FileSecretStoreTest, UnreadableFileIsLeftAlone) {
    fs::create_directory(file());  // a folder where the file should be
    FileSecretStore store(file());
    // Unlike corrupt text, a path that cannot be read is not moved aside or taken as empty: get,
    // set and erase all fail and the folder stays.
    Result<std::optional<std::string>> read = store.get("savedPassword");
    EXPECT_FALSE(read.ok()) << "a store that cannot be read is not an empty one";
    EXPECT_NE(read.error().find(file().string()), std::string::npos) << read.error();
    // The capture starts after the get, so it covers the set and the erase.
    LogCapture log;
    Result<> stored = store.set("savedPassword", "hunter2");
    EXPECT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().find("hunter2"), std::string::npos) << stored.error();
    EXPECT_FALSE(store.erase("savedPassword").ok());
    EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "the caller logs what it goes on without";
    EXPECT_TRUE(fs::is_directory(file()));
}

// Sets an environment variable for the scope of one test.
class ScopedEnv {
  public:
    // Keeps the name pointer without copying the text, so the name must outlive this object, as a
    // string literal does. A null value removes the variable, which is not the same as setting it
    // to empty text.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied at once, because the pointer from getenv may become invalid when
        // the variable is changed below.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // An empty old_ means the variable was not set before, so it is removed again instead of being
    // left with empty text.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time when it goes out of scope.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(MakeSecretStore, FallsBackToTheFileWithoutAWorkingSessionBus) {
    // Unset, empty, and an address with no bus behind it.
    const char* buses[] = {nullptr, "", "unix:path=/nonexistent/delvora-test-bus"};
    for (const char* bus : buses) {
        // Declared first in the loop body, so the address is in force before the store is made and
        // is restored last, after the store is gone.
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus);
        TempDir dir;
        std::unique_ptr<SecretStore> store = make_secret_store(dir.path());
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->backend(), "file");
        ASSERT_TRUE(store->set("savedPassword", "x").ok());
        EXPECT_TRUE(fs::exists(dir.path() / kSecretFileName));
    }
}

TEST(LibsecretStore, RoundTripWhenTheSessionOffersASecretService) {
    // A null result means no service could be reached, which depends on the machine and so skips
    // the test instead of failing it.
    std::unique_ptr<LibsecretStore> store = LibsecretStore::connect();
    if (!store) {
        GTEST_SKIP() << "no secret service on this session bus";
    }
    // The process id keeps the key apart from those of other test runs, as they may share one
    // secret service.
    const std::string key = "delvora-test-" + std::to_string(::getpid());
    ASSERT_TRUE(store->set(key, "s\xC3\xA9same").ok());
    EXPECT_EQ(store->get(key).value(), "s\xC3\xA9same");
    EXPECT_TRUE(store->erase(key).ok());
    EXPECT_EQ(store->get(key).value(), std::nullopt);
    EXPECT_TRUE(store->erase(key).ok());

    TempDir dir;
    // Reached only when the connection above worked, so the factory must prefer the service and
    // leave no secrets file behind.
    EXPECT_EQ(make_secret_store(dir.path())->backend(), "libsecret");
    EXPECT_FALSE(fs::exists(dir.path() / kSecretFileName));
}

}  // namespace
}  // namespace platform::storage
