/*
 * Checks the choice and the protection of a private folder for temporary files. Path takes
 * XDG_RUNTIME_DIR when it is usable, then XDG_CACHE_HOME, then .cache under HOME, and the two
 * cache places get an extra "tmp" level. EnsureUnder does the same protective work below a given
 * base, which lets the tests prepare links, foreign owners and open modes there. The tests steer
 * Path through environment variables, which TEnvOverride puts back when a scope ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "TestFolders.h"
#include "cls_PrivateTempFolder.h"

namespace fs = std::filesystem;

namespace {

// lstat does not follow a link, so a link in place of the folder would show its own mode. The mask
// keeps the permission, set-id and sticky bits and drops the file type.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets an environment variable for the scope of one test.
class TEnvOverride {
 public:
  // The old value is copied because the pointer from getenv may become invalid once setenv runs. A
  // null value removes the variable.
  TEnvOverride(const char* name, const char* value) : fName(name) {
    if (const char* old = std::getenv(name)) fOld = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~TEnvOverride() {
    if (fOld) setenv(fName, fOld->c_str(), 1);
    else unsetenv(fName);
  }

 private:
  // Not copied, so the name must outlive the object; the tests pass string literals.
  const char* fName;
  std::optional<std::string> fOld;
};

}  // namespace

TEST(PrivateTempFolder, LivesInTheRuntimeFolder) {
  // The test run must set this variable, since a std::string cannot be built from a null pointer.
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string path = PrivateTempFolder::Path("Orvex Report/");
  EXPECT_EQ(path, runtime + "/Orvex Report/");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ModeOf(path), 0700u);
  // A suffix without its separator still gives a path ending with one.
  EXPECT_EQ(PrivateTempFolder::Path("Orvex Report"), runtime + "/Orvex Report/");
}

TEST(PrivateTempFolder, FallsBackToTheCacheFolder) {
  const std::string cache = TestSupport::NewTempDir("cache");
  const TEnvOverride noRuntime("XDG_RUNTIME_DIR", nullptr);
  const TEnvOverride cacheHome("XDG_CACHE_HOME", cache.c_str());
  const std::string path = PrivateTempFolder::Path("Orvex Report/");
  EXPECT_EQ(path, cache + "/Orvex Report/tmp/");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ModeOf(cache + "/Orvex Report"), 0700u);
  EXPECT_EQ(ModeOf(path), 0700u);

  // A relative runtime folder counts as none. This is the second override of the same variable;
  // the objects are destroyed in reverse order, so the original value is the last one put back.
  const TEnvOverride relativeRuntime("XDG_RUNTIME_DIR", "relative/run");
  EXPECT_EQ(PrivateTempFolder::Path("Orvex Report"), cache + "/Orvex Report/tmp/");
}

TEST(PrivateTempFolder, UsesTheHomeCacheWithoutXdgSettings) {
  const std::string home = TestSupport::NewTempDir("home");
  const TEnvOverride noRuntime("XDG_RUNTIME_DIR", nullptr);
  const TEnvOverride noCache("XDG_CACHE_HOME", nullptr);
  const TEnvOverride homeDir("HOME", home.c_str());
  EXPECT_EQ(PrivateTempFolder::Path("Orvex Report/"), home + "/.cache/Orvex Report/tmp/");
}

TEST(PrivateTempFolder, SetsAnOpenModeBackToOwnerOnly) {
  const std::string base = TestSupport::NewTempDir("mode");
  // The modes are set with chmod because the umask would cut them at creation: with 022, 0777
  // would end up as 0755.
  fs::create_directories(base + "/Orvex Report/tmp");
  ::chmod((base + "/Orvex Report").c_str(), 0755);
  ::chmod((base + "/Orvex Report/tmp").c_str(), 0777);
  EXPECT_EQ(PrivateTempFolder::EnsureUnder(base, "Orvex Report/tmp/"), base + "/Orvex Report/tmp/");
  EXPECT_EQ(ModeOf(base + "/Orvex Report"), 0700u);
  EXPECT_EQ(ModeOf(base + "/Orvex Report/tmp"), 0700u);
}

TEST(PrivateTempFolder, RefusesLinks) {
  const std::string base = TestSupport::NewTempDir("link");
  const std::string elsewhere = TestSupport::NewTempDir("elsewhere");
  fs::create_directory_symlink(elsewhere, base + "/Orvex Report");
  EXPECT_THROW(PrivateTempFolder::EnsureUnder(base, "Orvex Report/"), EFolderError);
  // Not even through a link higher up the path.
  EXPECT_THROW(PrivateTempFolder::EnsureUnder(base, "Orvex Report/tmp/"), EFolderError);
  // The refusal must come before anything is created behind the link.
  EXPECT_FALSE(fs::exists(elsewhere + "/tmp"));

  // The real runtime folder too.
  const std::string runtime = TestSupport::NewTempDir("runtime");
  fs::create_directory_symlink(elsewhere, runtime + "/Linked Report");
  const TEnvOverride env("XDG_RUNTIME_DIR", runtime.c_str());
  EXPECT_THROW(PrivateTempFolder::Path("Linked Report/"), EFolderError);
}

TEST(PrivateTempFolder, RefusesFoldersOfOthersAndNonFolders) {
  const std::string base = TestSupport::NewTempDir("owner");
  // The last argument is the owner to expect. One above our own id makes our folders look like
  // another user's, so no root rights are needed.
  EXPECT_THROW(PrivateTempFolder::EnsureUnder(base, "Orvex Report/", ::geteuid() + 1), EFolderError);
  // The owner has to be checked before the mode is corrected, or this folder would end up as 0700.
  fs::create_directories(base + "/Theirs");
  ::chmod((base + "/Theirs").c_str(), 0755);
  EXPECT_THROW(PrivateTempFolder::EnsureUnder(base, "Theirs/", ::geteuid() + 1), EFolderError);
  EXPECT_EQ(ModeOf(base + "/Theirs"), 0755u);  // another user's folder is left as it is

  std::ofstream(base + "/File").put('x');
  EXPECT_THROW(PrivateTempFolder::EnsureUnder(base, "File/"), EFolderError);
  EXPECT_THROW(PrivateTempFolder::EnsureUnder(base, "../escape/"), EFolderError);
  EXPECT_THROW(PrivateTempFolder::EnsureUnder(base, "/abs/"), EFolderError);
}

// Only root can give a folder away; elsewhere the owner check is covered above.
TEST(PrivateTempFolder, RefusesAFolderChownedToAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const std::string runtime = TestSupport::NewTempDir("chown");
  fs::create_directories(runtime + "/Orvex Report");
  // A chown that fails must stop the test here, or the missing exception would be blamed on Path.
  ASSERT_EQ(::chown((runtime + "/Orvex Report").c_str(), 65534, 65534), 0);
  const TEnvOverride env("XDG_RUNTIME_DIR", runtime.c_str());
  EXPECT_THROW(PrivateTempFolder::Path("Orvex Report/"), EFolderError);
}
