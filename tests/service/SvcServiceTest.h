/*
 * Drives a service object through its Handle method, with no socket in between. Call turns a verb,
 * target, JSON body and token into a request; Login goes through Call, and TokenOf through Login,
 * to obtain a token that later calls pass back. Count looks past the replies into the same
 * service's store, so a test can check what a call really wrote. SetUp must have run first, as it
 * makes the service they share.
 */
#pragma once
// The service in-process for one test: a private copy of the demo store, a clock the test
// moves, and calls made the way the client makes them.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "SvcTestData.h"

namespace SvcTestData {

inline const std::string kClient = "ann.baker@harrowfield.example";
inline const std::string kAdmin = "carl.dunmore@harrowfield.example";
inline const std::string kStaff = "owen.hale@orvex.example";
inline const std::string kOperator = "tess.brennan@tembra.example";

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fService = std::make_unique<TSvcService>(TSvcDatabase::OpenExisting(SvcTestData::FreshCopy()),
                                             TSvcOptions{3600});
    // The service reads the time through this lambda, so a test moves time by assigning fNow; it
    // captures this and must not outlive the fixture.
    fService->SetClock([this] { return fNow; });
  }

  TSvcReply Call(const std::string& verb, const std::string& target, const TJson& body = TJson::object(),
                 const std::string& token = {}) {
    // A GET goes out without a body whatever the caller gave, and an empty token leaves its field
    // empty rather than a bare "Bearer ".
    return fService->Handle({verb, target, verb == "GET" ? std::string() : body.dump(),
                             token.empty() ? std::string() : "Bearer " + token, "127.0.0.1"});
  }

  TSvcReply Login(const std::string& email, const std::string& password, bool relogon = false) {
    const TJson body = relogon ? TJson{{"AppId", "app"}, {"EMailAddress", email}, {"Password", password}}
                               : TJson{{"appId", "app"}, {"eMailAddress", email}, {"password", password}};
    return Call("POST", "/api/v1/auth/UserLogin", body);
  }

  std::string TokenOf(const std::string& email) {
    const auto r = Login(email, SvcTestData::UserNamed(email).Password);
    EXPECT_EQ(r.Status, 200);
    return Json::Str(r.Body, "apiToken");
  }

  int64_t Count(const char* sql) {
    auto st = fService->Db().Prepare(sql);
    st.Step();
    return st.Int(0);
  }

  int64_t fNow = 1750000000;
  std::unique_ptr<TSvcService> fService;
};

inline std::vector<std::string> Keys(const TJson& obj) {
  std::vector<std::string> keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace SvcTestData
