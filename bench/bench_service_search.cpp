// The stand-in's search against its visibility query alone, over the demo data.
//
//   Visibility/<user>   "RunSearchQuery" with an empty criteria object: every report row the
//                       session may see, built as the search builds its rows
//   Search20/<user>     the same call with 20 criteria in two groups (all of the first, any of
//                       the second) of every kind the settings offer: text contains / starts
//                       with / ends with / is exactly / is blank, numeric ranges, dates before
//                       and after (relative dates included) and between, checks and a field
//                       match; they keep a part of the rows
//   goal: Search20 <= 2 x Visibility, for each user and each layer
//
// Layers: "Handler" calls the route's handler with a parsed body and the session's identity
// (no HTTP, no token check); "Http" makes the call over loopback TLS through the client's
// request layer against the orvex-service program. Users: the client user who sees the most
// reports, and an operator user who sees every firm's.
//
// Each benchmark runs three times; the summary compares the medians. The program ends non-zero
// when a call fails or the two calls give rows they should not (the search none, or not fewer
// than the visibility query).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/search/SearchTestSupport.h"
#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "TestFolders.h"
#include "cls_JsonHelpers.h"
#include "cls_SearchCriteriaList.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcDates.h"
#include "cls_SvcSeed.h"
#include "cls_SvcService.h"
#include "cls_SvcTokens.h"
#include "dm_WebApiModule.h"

namespace {

constexpr int kRepetitions = 3;
constexpr double kGoal = 2.0;

bool g_failed = false;
std::string g_errors;

void Fail(const std::string& what) {
  g_failed = true;
  g_errors += "  " + what + "\n";
}

// ---- The criteria ----

struct TRule {
  const char* Field;
  TKavlinSearchType Type;
  TSearchOpType Op;
  TSearchValue V1 = {}, V2 = {};
  int Bit = -1;
};

TSearchValue Day(double date) { return TSearchValue::FromDateTime(date); }

void AddRules(TSearchGroupObj& group, const std::vector<TRule>& rules) {
  for (const auto& r : rules) AddCriteria(group, r.Field, r.Type, r.Op, r.V1, r.V2)->CheckBitPos = r.Bit;
}

// Today: the date the demo data were made for (days since 1899-12-30).
TJson TwentyCriteria(double today) {
  TSearchCriteriaList list;
  list.MatchType = mtAllCriteria;
  TSearchGroupObj* all = list.NewSearchGroup();
  all->MatchType = mtAllCriteria;
  AddRules(*all, {
      {"reportDate", KavlinSearchDate, sorIsOnOrAfter, Text("-18 Months")},
      {"reportDate", KavlinSearchDate, sotIsOnOrBefore, Text("+0 Days")},
      {"inspectionDate", KavlinSearchDate, sotIsBetween, Day(today - 600), Day(today - 7)},
      {"reportId", KavlinSearchNumeric, sotGreaterThanEqual, Text("1")},
      {"reportId", KavlinSearchNumeric, sotIsBetween, Text("1"), Text("99999999")},
      {"registrationNo", KavlinSearchText, sotIsNotBlank},
      {"assetDescription", KavlinSearchText, sotDoesntContain, Text("Distribution Board")},
      {"ignoreOverdue", KavlinSearchCheck, sotIsExactly, Flag(false)},
      {"plantBlock", KavlinSearchText, sotDoesntMatchField, Text("unitBlock")},
      {"inspector", KavlinSearchText, sotIsNot, Text("Nobody")},
  });
  TSearchGroupObj* any = list.NewSearchGroup();
  any->MatchType = mtAnyCriteria;
  AddRules(*any, {
      {"assetDescription", KavlinSearchText, sotContains, Text("Crane")},
      {"assetDescription", KavlinSearchText, sotSatrtsWith, Text("Chain")},
      {"manufacturer", KavlinSearchText, sotIsExactly, Text("Atlas Copco")},
      {"safeWorkingLoad", KavlinSearchText, sotEndsWith, Text("persons")},
      {"location", KavlinSearchText, sotContains, Text("Shop")},
      {"siteName", KavlinSearchText, sotSatrtsWith, Text("Wakefield")},
      {"clientName", KavlinSearchText, sotContains, Text("Pennine")},
      {"inspectionDate", KavlinSearchDate, sotIsAfter, Text("-2 Months")},
      {"reportId", KavlinSearchNumeric, sotIsLessThan, Text("1000")},
      {"actionsComplete", KavlinSearchCheck, sotIsExactly, Flag(false)},
  });
  return list.SaveAsJson();
}

TJson NoCriteria() {
  TSearchCriteriaList list;
  return list.SaveAsJson();
}

TJson SearchBody(const TJson& criteria) {
  return {{"categoryCode", 0}, {"currentReportsOnly", false}, {"searchCritera", criteria}};
}

// ---- In-process: the handler with a parsed body ----

struct TInProcess {
  std::unique_ptr<TSvcService> Service;
  std::vector<SvcSeed::TSeedUser> Users;
  double Today = 0;
};

TInProcess& InProcess() {
  static TInProcess* p = [] {
    auto* s = new TInProcess;
    const std::string path = TestSupport::NewTempDir("search-bench") + "/service.db";
    {
      auto db = TSvcDatabase::CreateNew(path);
      SvcSeed::TSeedOptions options;
      options.Today = SvcDates::LocalToday();
      options.KdfIterations = 1000;
      s->Users = SvcSeed::Seed(*db, options);
    }
    s->Service = std::make_unique<TSvcService>(TSvcDatabase::OpenExisting(path));
    s->Today = DateToday();
    return s;
  }();
  return *p;
}

struct TSession {
  std::string EMail;
  TSvcIdentity Who;
};

TSession LogOn(const SvcSeed::TSeedUser& user) {
  TSvcService& svc = *InProcess().Service;
  const TJson body = {{"appId", "search-bench"}, {"eMailAddress", user.EMail}, {"password", user.Password}};
  const TSvcReply r = svc.Handle({"POST", "/api/v1/auth/UserLogin", body.dump(), "", "127.0.0.1"});
  if (r.Status != 200) throw std::runtime_error("logon of " + user.EMail + ": " + r.Body.dump());
  auto lock = svc.Db().Lock();
  auto who = SvcTokens::CheckToken(svc.Db(), Json::Str(r.Body, "apiToken"), svc.Now());
  if (!who) throw std::runtime_error("the token of " + user.EMail + " is not accepted");
  return {user.EMail, *who};
}

// The handler's rows, or an error.
TJson RunHandler(const TSession& session, const TJson& body) {
  TSvcService& svc = *InProcess().Service;
  static const TSvcRoute* route = svc.Router().Find("search", "RunSearchQuery");
  if (!route) throw std::runtime_error("no route search/RunSearchQuery");
  TSvcCall call;
  call.Verb = "POST";
  call.Params = body;
  call.Who = session.Who;
  call.Who->Now = svc.Now();
  call.RemoteAddr = "127.0.0.1";
  auto lock = svc.Db().Lock();
  call.StoreLock = &lock;
  TSvcReply reply = route->Handler(svc, call);
  if (reply.Status != 200) throw std::runtime_error("RunSearchQuery: " + reply.Body.dump());
  return std::move(reply.Body["searchResults"]);
}

// The users measured: the client user who sees the most reports, and the first operator user
// when one sees every report.
struct TPicked {
  std::vector<std::pair<std::string, TSession>> Sessions;  // label, session
};

TPicked& Picked() {
  static TPicked* p = [] {
    auto* picked = new TPicked;
    auto& in = InProcess();
    int64_t total = 0;
    {
      auto lock = in.Service->Db().Lock();
      auto st = in.Service->Db().Prepare("SELECT count(*) FROM reports");
      st.Step();
      total = st.Int(0);
    }
    std::optional<TSession> bestClient, operatorUser;
    size_t bestRows = 0;
    std::printf("Demo data: %lld reports\n", static_cast<long long>(total));
    for (const auto& u : in.Users) {
      if (u.PasswordDue) continue;
      TSession s = LogOn(u);
      const size_t rows = RunHandler(s, SearchBody(NoCriteria())).size();
      std::printf("  %-36s sees %zu\n", u.EMail.c_str(), rows);
      if (u.TembraUser) {
        if (!operatorUser && static_cast<int64_t>(rows) == total) operatorUser = s;
      } else if (rows > bestRows) {
        bestRows = rows;
        bestClient = s;
      }
    }
    if (!bestClient) throw std::runtime_error("no client user sees any report");
    picked->Sessions.emplace_back("client", *bestClient);
    if (operatorUser) picked->Sessions.emplace_back("operator", *operatorUser);
    return picked;
  }();
  return *p;
}

std::map<std::string, std::pair<size_t, size_t>> g_rows;  // label -> visible rows, found rows

void BM_Handler(benchmark::State& state, size_t user, bool search) {
  try {
    const auto& [label, session] = Picked().Sessions.at(user);
    const TJson body = SearchBody(search ? TwentyCriteria(InProcess().Today) : NoCriteria());
    size_t rows = 0;
    for (auto _ : state) {
      TJson result = RunHandler(session, body);
      rows = result.size();
      benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
    auto& seen = g_rows["Handler/" + label];
    (search ? seen.second : seen.first) = rows;
  } catch (const std::exception& e) {
    Fail(e.what());
    state.SkipWithError(e.what());
  }
}

// ---- Over loopback HTTP ----

struct THttp {
  std::unique_ptr<TServiceFixture> Service;
  TRecordingMessageService Messages;
  std::vector<std::pair<std::string, std::unique_ptr<TWebApiDataModule>>> Clients;  // label, logged on
};

THttp& Http() {
  static THttp* p = [] {
    auto* h = new THttp;
    h->Service = std::make_unique<TServiceFixture>();
    // The same people as in process: the seeds match but for the passwords.
    for (const auto& [label, session] : Picked().Sessions) {
      const TServiceFixture::TUser* user = nullptr;
      for (const auto& u : h->Service->Users())
        if (u.EMail == session.EMail) user = &u;
      if (!user) throw std::runtime_error("the service has no user " + session.EMail);
      TWebApiSettings settings;
      settings.ApiHost = h->Service->HostPort();
      settings.CaFile = h->Service->CaFile();
      auto module = std::make_unique<TWebApiDataModule>(settings, false, false, h->Messages);
      module->ApplyProxyText("");
      auto r = module->CreateApiCall(1, "auth", "UserLogin", rtPost);
      r->SetRequestParam("appId", "search-bench");
      r->SetRequestParam("eMailAddress", user->EMail);
      r->SetRequestParam("password", user->Password);
      bool ok = false;
      r->OnSuccessInline = [&](THttpDataRequest&, const TJson* reply) { ok = reply && !Json::Str(*reply, "apiToken").empty(); };
      r->CallApi();
      if (!ok) throw std::runtime_error("logon over HTTP of " + user->EMail + " failed");
      h->Clients.emplace_back(label, std::move(module));
    }
    return h;
  }();
  return *p;
}

size_t RunHttp(TWebApiDataModule& module, const TJson& body) {
  auto r = module.CreateApiCall(1, "search", "RunSearchQuery", rtPost);
  r->OverrideRequestParam(body);
  size_t rows = 0;
  bool ok = false;
  std::string error = "no reply";
  r->OnErrorInline = [&](THttpDataRequest&, const EApiError& e) { error = e.what(); };
  r->OnSuccessInline = [&](THttpDataRequest&, const TJson* reply) {
    const TJson* found = reply ? Json::Arr(*reply, "searchResults") : nullptr;
    ok = found != nullptr;
    if (found) rows = found->size();
    else error = "a reply without \"searchResults\"";
  };
  r->CallApi();
  if (!ok) throw std::runtime_error("RunSearchQuery over HTTP: " + error);
  return rows;
}

void BM_Http(benchmark::State& state, size_t user, bool search) {
  try {
    auto& http = Http();
    auto& [label, module] = http.Clients.at(user);
    const TJson body = SearchBody(search ? TwentyCriteria(InProcess().Today) : NoCriteria());
    size_t rows = 0;
    for (auto _ : state) rows = RunHttp(*module, body);
    state.counters["rows"] = static_cast<double>(rows);
    auto& seen = g_rows["Http/" + label];
    (search ? seen.second : seen.first) = rows;
    for (const auto& text : http.Messages.Texts()) Fail("message box: " + text);
  } catch (const std::exception& e) {
    Fail(e.what());
    state.SkipWithError(e.what());
  }
}

// Collects the medians of the repetitions.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Millis;  // name without the aggregate -> median, ms
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        Millis[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

void Register() {
  const size_t users = Picked().Sessions.size();
  for (const char* layer : {"Handler", "Http"}) {
    const bool http = std::string(layer) == "Http";
    for (size_t u = 0; u < users; ++u) {
      const std::string& label = Picked().Sessions[u].first;
      for (const bool search : {false, true}) {
        const std::string name = std::string(layer) + "/" + (search ? "Search20/" : "Visibility/") + label;
        auto* b = http ? benchmark::RegisterBenchmark(name.c_str(), BM_Http, u, search)
                       : benchmark::RegisterBenchmark(name.c_str(), BM_Handler, u, search);
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(false)
            ->MinTime(0.5);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  TestSupport::IsolateFolders();
  benchmark::Initialize(&argc, argv);
  try {
    Register();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot set the run up: %s\n", e.what());
    return 1;
  }
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nMedians of %d runs; goal: the 20-criterion search at most %.1fx the visibility query alone\n",
              kRepetitions, kGoal);
  for (const auto& [key, rows] : g_rows) {
    const auto slash = key.find('/');
    const std::string layer = key.substr(0, slash), label = key.substr(slash + 1);
    const auto visible = reporter.Millis.find(layer + "/Visibility/" + label);
    const auto search = reporter.Millis.find(layer + "/Search20/" + label);
    if (visible == reporter.Millis.end() || search == reporter.Millis.end()) continue;
    const double ratio = visible->second > 0 ? search->second / visible->second : 0;
    // Per row as well: the search keeps fewer rows, so its whole time alone flatters it.
    const auto perRow = [](double ms, size_t n) { return n > 0 ? ms * 1000.0 / static_cast<double>(n) : 0.0; };
    std::printf("  %-8s %-9s visibility %8.2f ms (%zu rows, %.1f us/row)  search %8.2f ms (%zu rows, %.1f us/row)"
                "  %.2fx  %s\n",
                layer.c_str(), label.c_str(), visible->second, rows.first, perRow(visible->second, rows.first),
                search->second, rows.second, perRow(search->second, rows.second), ratio,
                ratio <= kGoal ? "met" : "NOT met");
    if (rows.second == 0 || rows.second >= rows.first)
      Fail(key + ": the search should keep a part of the " + std::to_string(rows.first) + " rows, it kept " +
           std::to_string(rows.second));
  }
  if (g_failed) std::printf("Failures:\n%s", g_errors.c_str());
  return g_failed ? 1 : 0;
}
