#pragma once
// In-process service tests: one seeded store per test program, a private copy per test.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestFolders.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcSeed.h"
#include "cls_SvcService.h"

namespace SvcTestData {

struct TSeeded {
  std::string Db;
  std::vector<SvcSeed::TSeedUser> Users;
};

// Seeded once, with a fixed "today" and a low key-derivation count.
inline const TSeeded& Seeded() {
  static const TSeeded seeded = [] {
    TSeeded s;
    s.Db = TestSupport::NewTempDir("seed") + "/template.db";
    auto db = TSvcDatabase::CreateNew(s.Db);
    SvcSeed::TSeedOptions options;
    options.Today = *SvcDates::Parse("2025-06-30");
    options.KdfIterations = 1000;
    s.Users = SvcSeed::Seed(*db, options);
    return s;
  }();
  return seeded;
}

inline const SvcSeed::TSeedUser& UserNamed(const std::string& email) {
  for (const auto& u : Seeded().Users)
    if (u.EMail == email) return u;
  throw std::runtime_error("no demo user " + email);
}

// A private copy of the seeded store.
inline std::string FreshCopy() {
  const std::string path = TestSupport::NewTempDir("db") + "/service.db";
  std::filesystem::copy_file(Seeded().Db, path);
  return path;
}

}  // namespace SvcTestData
