#include "platform/storage/SecretStore.h"

#include <sys/stat.h>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/storage/FileSecretStore.h"
#include "platform/storage/LibsecretStore.h"
#include "support/FileHelpers.h"
#include "support/TempDir.h"

namespace platform::storage {
namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

class FileSecretStoreTest : public ::testing::Test {
  protected:
    fs::path file() const { return dir_.path() / "secrets.json"; }

    TempDir dir_;
    PermissiveUmask umask_;
};

TEST_F(FileSecretStoreTest, RoundTripInAFileOnlyTheUserCanRead) {
    FileSecretStore store(file());
    EXPECT_EQ(store.get("savedPassword"), std::nullopt);
    ASSERT_TRUE(store.set("savedPassword", "p\xC3\xA4ss word;|:\""));
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(store.get("savedPassword"), "p\xC3\xA4ss word;|:\"");
    ASSERT_TRUE(store.set("savedPassword", ""));
    EXPECT_EQ(store.get("savedPassword"), "");
    EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(FileSecretStoreTest, TwoStoresOnOneFileShareTheirSecrets) {
    FileSecretStore writer(file());
    FileSecretStore reader(file());
    ASSERT_TRUE(writer.set("a", "1"));
    ASSERT_TRUE(reader.set("b", "2"));
    EXPECT_EQ(writer.get("b"), "2");
    EXPECT_EQ(reader.get("a"), "1");
}

TEST_F(FileSecretStoreTest, EraseRemovesOnlyThatKey) {
    FileSecretStore store(file());
    ASSERT_TRUE(store.set("savedPassword", "secret"));
    ASSERT_TRUE(store.set("other", "kept"));
    EXPECT_TRUE(store.erase("savedPassword"));
    EXPECT_EQ(store.get("savedPassword"), std::nullopt);
    EXPECT_EQ(store.get("other"), "kept");
    EXPECT_TRUE(store.erase("savedPassword"));
    EXPECT_EQ(read_text(file()).find("secret\""), std::string::npos);
}

TEST_F(FileSecretStoreTest, LooseFileIsMadePrivateAgain) {
    write_text(file(), R"({"savedPassword": "x"})");
    ::chmod(file().c_str(), 0644);
    FileSecretStore store(file());
    EXPECT_EQ(store.get("savedPassword"), "x");
    EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(FileSecretStoreTest, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    const char* corrupt_texts[] = {"{\"savedPassword\": \"x", "[]", R"({"savedPassword": 5})", ""};
    for (const char* text : corrupt_texts) {
        TempDir dir;
        const fs::path path = dir.path() / "secrets.json";
        write_text(path, text);
        ::chmod(path.c_str(), 0600);
        FileSecretStore store(path);
        EXPECT_EQ(store.get("savedPassword"), std::nullopt) << text;
        std::vector<std::string> aside = entries_starting_with(dir.path(), "secrets.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(mode_of(dir.path() / aside[0]), 0600u);
        EXPECT_EQ(read_text(dir.path() / aside[0]), text);
        ASSERT_TRUE(store.set("savedPassword", "new")) << text;
        EXPECT_EQ(store.get("savedPassword"), "new");
    }
}

TEST_F(FileSecretStoreTest, TextThatIsNotUtf8IsRefusedNotAltered) {
    FileSecretStore store(file());
    EXPECT_FALSE(store.set("savedPassword", "\xFF\xFE"));
    EXPECT_EQ(store.get("savedPassword"), std::nullopt);
}

TEST_F(FileSecretStoreTest, UnreadableFileIsLeftAlone) {
    fs::create_directory(file());  // a folder where the file should be
    FileSecretStore store(file());
    EXPECT_EQ(store.get("savedPassword"), std::nullopt);
    EXPECT_FALSE(store.set("savedPassword", "x"));
    EXPECT_TRUE(fs::is_directory(file()));
}

// Sets an environment variable for the scope of one test.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(MakeSecretStore, FallsBackToTheFileWithoutAWorkingSessionBus) {
    const char* buses[] = {nullptr, "", "unix:path=/nonexistent/delvora-test-bus"};
    for (const char* bus : buses) {
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus);
        TempDir dir;
        std::unique_ptr<SecretStore> store = make_secret_store(dir.path());
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->backend(), "file");
        ASSERT_TRUE(store->set("savedPassword", "x"));
        EXPECT_TRUE(fs::exists(dir.path() / kSecretFileName));
    }
}

TEST(LibsecretStore, RoundTripWhenTheSessionOffersASecretService) {
    std::unique_ptr<LibsecretStore> store = LibsecretStore::connect();
    if (!store) {
        GTEST_SKIP() << "no secret service on this session bus";
    }
    const std::string key = "delvora-test-" + std::to_string(::getpid());
    ASSERT_TRUE(store->set(key, "s\xC3\xA9same"));
    EXPECT_EQ(store->get(key), "s\xC3\xA9same");
    EXPECT_TRUE(store->erase(key));
    EXPECT_EQ(store->get(key), std::nullopt);
    EXPECT_TRUE(store->erase(key));

    TempDir dir;
    EXPECT_EQ(make_secret_store(dir.path())->backend(), "libsecret");
    EXPECT_FALSE(fs::exists(dir.path() / kSecretFileName));
}

}  // namespace
}  // namespace platform::storage
