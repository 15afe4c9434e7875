// A load run of the stand-in service on loopback: 20 clients, each with its own kept-alive TLS
// connection through the client's request layer, make 20,000 logged-on calls between them and
// log on 200 times along the way. Every reply must be a success: one failure fails the run and
// the program ends non-zero.
//
// The service is the real orvex-service program on a copy of the demo data; it is reached
// over HTTP only, so the run measures whatever server library it is built with. Its resident
// memory (VmRSS from /proc) is read before the run, every second during it, when half the
// calls are done and after the run. Memory counts as flat when the figure after the run is
// within 10% of the one at half-way: whatever the service builds up once (threads, caches) is
// in place by then, and a leak per call would keep growing through the second half.
//
// Counters: rate (requests a second, logons included), p50/p99 of the logged-on calls and of
// the logons in milliseconds, the service's RSS in MiB and flat (1 or 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "TestFolders.h"
#include "cls_HttpClient.h"
#include "dm_WebApiModule.h"

namespace {

constexpr int kClients = 20;
constexpr int kCalls = 20000;  // logged-on calls, all clients together
constexpr int kLogons = 200;   // all clients together, the first logon of each included
constexpr int kCallsPerClient = kCalls / kClients;
constexpr int kLogonsPerClient = kLogons / kClients;
// A client logs on again after this many of its calls, so the logons are spread through the run.
constexpr int kCallsBetweenLogons = kCallsPerClient / kLogonsPerClient;
static_assert(kCalls % kClients == 0 && kLogons % kClients == 0 && kCallsPerClient % kLogonsPerClient == 0);
constexpr double kFlatTolerance = 0.10;

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// The service's resident set in kB; -1 when it cannot be read.
long ReadRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

double MiB(long kb) { return static_cast<double>(kb) / 1024.0; }

// Nearest rank: the smallest value with at least the fraction p of the values at or below it.
double Percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

struct TClientResult {
  std::vector<double> CallMs, LogonMs;
  long Errors = 0;
  std::string FirstError;
  long Connections = 0;
};

struct TLoadRun {
  double Seconds = 0;
  std::vector<double> CallMs, LogonMs;
  long Errors = 0;
  std::string FirstError;
  long Connections = 0;
  long RssBefore = -1, RssHalf = -1, RssAfter = -1, RssPeak = -1;
  std::vector<long> RssPerSecond;

  bool Flat() const {
    return RssHalf > 0 && RssAfter > 0 &&
           std::abs(static_cast<double>(RssAfter - RssHalf)) <= kFlatTolerance * static_cast<double>(RssHalf);
  }
};

// One client: a web-API module of its own (so a connection of its own), used the way the
// client's screens use it, from this thread.
class TLoadClient {
 public:
  TLoadClient(const TServiceFixture& service, const TServiceFixture::TUser& user)
      : fUser(user), fModule(Settings(service), false, false, fMessages) {
    fModule.ApplyProxyText("");
  }

  void Run(std::latch& start, std::atomic<int>& callsDone, const std::function<void()>& atHalf) {
    start.arrive_and_wait();
    for (int i = 0; i < kCallsPerClient; ++i) {
      if (i % kCallsBetweenLogons == 0) Logon();
      SaveSettings();
      if (callsDone.fetch_add(1) + 1 == kCalls / 2) atHalf();
    }
    // The module's default handlers would have shown any failure they saw in a box.
    for (const auto& text : fMessages.Texts()) Fail("message box: " + text);
    fResult.Connections = fModule.HttpClient().ConnectionsOpened();
  }

  TClientResult& Result() { return fResult; }

 private:
  static TWebApiSettings Settings(const TServiceFixture& service) {
    TWebApiSettings s;
    s.ApiHost = service.HostPort();
    s.CaFile = service.CaFile();
    return s;
  }

  void Fail(const std::string& what) {
    if (fResult.Errors++ == 0) fResult.FirstError = what;
  }

  // What went wrong with a request, for the report; the caller counts the failure.
  static void Watch(THttpDataRequest& r, std::string& error) {
    r.OnErrorInline = [&error](THttpDataRequest&, const EApiError& e) { error = e.what(); };
    r.OnHtmlPage = [&error](THttpDataRequest&, const std::string&) { error = "an HTML page in place of JSON"; };
  }

  // As the logon screen logs on; the module takes the new token from the reply.
  void Logon() {
    bool ok = false;
    std::string error;
    auto r = fModule.CreateApiCall(1, "auth", "UserLogin", rtPost);
    r->SetRequestParam("appId", "load-run");
    r->SetRequestParam("eMailAddress", fUser.EMail);
    r->SetRequestParam("password", fUser.Password);
    r->OnError = nullptr;
    r->OnTokenExpired = nullptr;
    Watch(*r, error);
    std::string token;
    r->OnSuccessInline = [&](THttpDataRequest&, const TJson* reply) {
      const TJson* config = reply ? Json::Obj(*reply, "appConfig") : nullptr;
      token = reply ? Json::Str(*reply, "apiToken") : std::string();
      if (config && !token.empty()) {
        fConfig = *config;
        ok = true;
      } else {
        error = "a logon reply without a token or settings";
      }
    };
    const auto start = TClock::now();
    r->CallApi();
    fResult.LogonMs.push_back(MsSince(start));
    if (ok && fModule.WebApiKey != token) {
      ok = false;
      error = "the module did not take the new token";
    }
    if (!ok) Fail("logon: " + (error.empty() ? std::string("no reply") : error));
  }

  // As the settings dialog saves them: the user's settings as the last logon read them, so the
  // store ends as it began.
  void SaveSettings() {
    bool ok = false;
    std::string error;
    auto r = fModule.CreateApiCall(1, "app-config", "UpdateAppSettings", rtPatch);
    r->OverrideRequestParam(fConfig);
    Watch(*r, error);
    r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { ok = true; };
    const auto start = TClock::now();
    r->CallApi();
    fResult.CallMs.push_back(MsSince(start));
    if (!ok) Fail("UpdateAppSettings: " + (error.empty() ? std::string("no reply") : error));
  }

  const TServiceFixture::TUser& fUser;
  // A failure the default handlers report lands here instead of in a box.
  TRecordingMessageService fMessages;
  TWebApiDataModule fModule;
  TJson fConfig = TJson::object();
  TClientResult fResult;
};

// Demo users whose logon completes without a password change, taken in turn by the clients.
std::vector<const TServiceFixture::TUser*> LoadUsers(const TServiceFixture& service) {
  std::vector<const TServiceFixture::TUser*> users;
  for (const auto& u : service.Users())
    if (!u.PasswordDue) users.push_back(&u);
  return users;
}

TLoadRun RunLoad(const TServiceFixture& service) {
  TLoadRun run;
  const pid_t pid = service.Pid();
  const auto users = LoadUsers(service);
  if (users.empty()) throw std::runtime_error("the demo data hold no user who can log on");

  std::vector<std::unique_ptr<TLoadClient>> clients;
  for (int i = 0; i < kClients; ++i)
    clients.push_back(std::make_unique<TLoadClient>(service, *users[static_cast<size_t>(i) % users.size()]));

  run.RssBefore = ReadRssKb(pid);
  run.RssPeak = run.RssBefore;

  std::mutex sampleMutex;
  std::condition_variable sampleWake;
  bool stop = false;
  auto record = [&](long kb) {
    if (kb > run.RssPeak) run.RssPeak = kb;
  };
  std::thread sampler([&] {
    std::unique_lock<std::mutex> lock(sampleMutex);
    while (!sampleWake.wait_for(lock, std::chrono::seconds(1), [&] { return stop; })) {
      const long kb = ReadRssKb(pid);
      run.RssPerSecond.push_back(kb);
      record(kb);
    }
  });

  std::atomic<int> callsDone{0};
  auto atHalf = [&] {
    const long kb = ReadRssKb(pid);
    std::lock_guard<std::mutex> lock(sampleMutex);
    run.RssHalf = kb;
    record(kb);
  };
  std::latch start(kClients + 1);
  std::vector<std::thread> threads;
  for (auto& c : clients) threads.emplace_back([&, client = c.get()] { client->Run(start, callsDone, atHalf); });
  start.arrive_and_wait();
  const auto began = TClock::now();
  for (auto& t : threads) t.join();
  run.Seconds = MsSince(began) / 1000.0;

  {
    std::lock_guard<std::mutex> lock(sampleMutex);
    stop = true;
  }
  sampleWake.notify_all();
  sampler.join();
  run.RssAfter = ReadRssKb(pid);
  record(run.RssAfter);

  for (auto& c : clients) {
    auto& r = c->Result();
    run.CallMs.insert(run.CallMs.end(), r.CallMs.begin(), r.CallMs.end());
    run.LogonMs.insert(run.LogonMs.end(), r.LogonMs.begin(), r.LogonMs.end());
    if (r.Errors > 0 && run.Errors == 0) run.FirstError = r.FirstError;
    run.Errors += r.Errors;
    run.Connections += r.Connections;
  }
  std::sort(run.CallMs.begin(), run.CallMs.end());
  std::sort(run.LogonMs.begin(), run.LogonMs.end());
  return run;
}

bool g_failed = false;
std::string g_summary;

void BM_ServiceLoad(benchmark::State& state) {
  TLoadRun run;
  try {
    TServiceFixture service;
    for (auto _ : state) {
      run = RunLoad(service);
      state.SetIterationTime(run.Seconds);
    }
  } catch (const std::exception& e) {
    g_failed = true;
    state.SkipWithError(e.what());
    return;
  }
  const double requests = static_cast<double>(run.CallMs.size() + run.LogonMs.size());
  state.counters["rate"] = run.Seconds > 0 ? requests / run.Seconds : 0;
  state.counters["p50_ms"] = Percentile(run.CallMs, 0.50);
  state.counters["p99_ms"] = Percentile(run.CallMs, 0.99);
  state.counters["logon_p50_ms"] = Percentile(run.LogonMs, 0.50);
  state.counters["logon_p99_ms"] = Percentile(run.LogonMs, 0.99);
  state.counters["errors"] = static_cast<double>(run.Errors);
  state.counters["rss_before_MiB"] = MiB(run.RssBefore);
  state.counters["rss_half_MiB"] = MiB(run.RssHalf);
  state.counters["rss_after_MiB"] = MiB(run.RssAfter);
  state.counters["rss_peak_MiB"] = MiB(run.RssPeak);
  state.counters["flat"] = run.Flat() ? 1 : 0;
  state.counters["connections"] = static_cast<double>(run.Connections);

  char line[512];
  std::snprintf(line, sizeof line,
                "load run: %d clients, %zu logged-on calls + %zu logons in %.2f s = %.0f requests/s\n"
                "  logged-on calls: p50 %.2f ms, p99 %.2f ms, max %.2f ms; logons: p50 %.2f ms, p99 %.2f ms\n"
                "  errors: %ld; connections opened: %ld\n",
                kClients, run.CallMs.size(), run.LogonMs.size(), run.Seconds, state.counters["rate"].value,
                Percentile(run.CallMs, 0.50), Percentile(run.CallMs, 0.99), run.CallMs.empty() ? 0 : run.CallMs.back(),
                Percentile(run.LogonMs, 0.50), Percentile(run.LogonMs, 0.99), run.Errors, run.Connections);
  g_summary = line;
  std::string perSecond;
  for (const long kb : run.RssPerSecond) perSecond += (perSecond.empty() ? "" : " ") + std::to_string(kb);
  std::snprintf(line, sizeof line, "  service VmRSS kB: before %ld, half-way %ld, after %ld, peak %ld: %s\n",
                run.RssBefore, run.RssHalf, run.RssAfter, run.RssPeak,
                run.Flat() ? "flat (after within 10% of half-way)" : "NOT flat (after more than 10% from half-way)");
  g_summary += line;
  g_summary += "  service VmRSS kB each second: " + perSecond + "\n";

  if (run.Errors > 0) {
    g_failed = true;
    state.SkipWithError((std::to_string(run.Errors) + " request(s) failed; the first: " + run.FirstError).c_str());
  } else if (!run.Flat()) {
    g_failed = true;
    state.SkipWithError("the service's memory grew through the second half of the run");
  }
}
BENCHMARK(BM_ServiceLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TestSupport::IsolateFolders();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_summary.empty()) std::fputs(g_summary.c_str(), stdout);
  return g_failed ? 1 : 0;
}
