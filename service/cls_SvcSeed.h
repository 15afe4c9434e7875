#pragma once
// Demo data: client firms with policies, sites, locations and assets, two years of
// inspection reports with defects, comments and documents, and one user per role mix.
// Everything but the passwords follows from the random seed and "today".

#include <cstdint>
#include <string>
#include <vector>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcDates.h"

namespace SvcSeed {

struct TSeedOptions {
  SvcDates::TDate Today;
  int KdfIterations = 0;  // 0: the default count
  uint64_t RandomSeed = 0x0A7E5EED;
};

struct TSeedUser {
  std::string EMail;
  std::string Password;  // generated at seeding; stored only hashed
  std::string FullName;
  std::string Roles;
  bool TembraUser = false;
  bool PasswordDue = false;  // must choose a new password at the first logon
};

// Fills a new, empty store; returns the users with their passwords.
std::vector<TSeedUser> Seed(TSvcDatabase& db, const TSeedOptions& options);

// [{"eMailAddress", "password", "fullName", "roles", "tembraUser", "passwordDue"}, ...]
TJson UsersJson(const std::vector<TSeedUser>& users);

// A one-page PDF showing the lines; a stand-in for documents' real content.
std::string MinimalPdf(const std::vector<std::string>& lines);

}  // namespace SvcSeed
