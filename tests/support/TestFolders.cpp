/*
 * Makes one fresh directory per process with mkdtemp, points the XDG variables and HOME into it
 * and deletes the tree at exit. IsolateFolders must run first, because the root it stores in
 * g_root is what TestRoot returns and what NewTempDir builds its paths on.
 */
#include "TestFolders.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace TestSupport {
namespace {
std::string g_root;

void RemoveRoot() {
  if (g_root.empty()) return;
  std::error_code ec;
  fs::remove_all(g_root, ec);
}
}  // namespace

void IsolateFolders() {
  // A second call keeps the first root, so paths already handed out stay valid.
  if (!g_root.empty()) return;
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvex-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create the test folder");
  g_root = tmpl;
  for (const char* sub : {"config", "data", "cache", "runtime", "home"}) {
    fs::create_directories(g_root + "/" + sub);
    ::chmod((g_root + "/" + sub).c_str(), 0700);
  }
  setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_root + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
  setenv("HOME", (g_root + "/home").c_str(), 1);
  std::atexit(RemoveRoot);
}

const std::string& TestRoot() { return g_root; }

std::string NewTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  // One counter serves all hints: "args" then "upgrade" give args-1 and upgrade-2.
  const std::string dir = g_root + "/" + hint + "-" + std::to_string(++counter);
  fs::create_directories(dir);
  return dir;
}

}  // namespace TestSupport
