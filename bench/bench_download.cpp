// Downloading a stored document from the stand-in over loopback TLS with the download window,
// a 2 MiB and a 32 MiB one in the same run: the time, and how far the client's peak memory
// grows during the download. One part is in memory at a time, so the large document's growth
// stays that of the small one (goal: at most 1.1 times) and its time at most 20 times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string>

#include "ServiceFixture.h"
#include "SessionTestSupport.h"
#include "TestFolders.h"
#include "cls_JsonHelpers.h"
#include "dlg_DownloadDocument.h"

namespace {

std::unique_ptr<TServiceFixture> g_service;
std::unique_ptr<SessionTest::TTestSession> g_session;
std::map<int64_t, std::string> g_documents;  // size in MiB -> document GUID
std::map<int64_t, std::pair<double, double>> g_results;  // size in MiB -> (peak growth KiB, seconds)

// A /proc/self/status value in KiB.
int64_t StatusKiB(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
  return -1;
}

// The peak resident size starts again from the present one.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

std::string QueryText(const std::string& sql, const std::string& arg) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(g_service->DbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

bool Prepare() {
  TWebApiSettings settings;
  settings.ApiHost = g_service->HostPort();
  settings.CaFile = g_service->CaFile();
  g_session = std::make_unique<SessionTest::TTestSession>(settings, false);
  TWebApiDataModule& module = g_session->WebApi;
  const auto& user = g_service->PlainUser();
  auto logon = module.CreateApiCall(1, "auth", "UserLogin", rtPost);
  logon->SetRequestParam("appId", "bench");
  logon->SetRequestParam("eMailAddress", user.EMail);
  logon->SetRequestParam("password", user.Password);
  logon->CallApi();
  const std::string asset = QueryText(
      "SELECT a.asset_guid FROM assets a JOIN sites s ON s.site_id = a.site_id JOIN user_policies up "
      "ON up.policy_no = s.policy_no JOIN users u ON u.user_id = up.user_id WHERE u.email = ?1 LIMIT 1",
      user.EMail);
  std::mt19937_64 random(16);
  for (int64_t mib : {2, 32}) {
    std::string bytes(static_cast<size_t>(mib) << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    auto upload = module.CreateApiCall(1, "history", "DocumentUpload", rtPut);
    upload->SetRequestParam("assetGuid", asset);
    upload->SetRequestParam("description", "Bench " + std::to_string(mib) + " MiB");
    upload->SetRequestParam("isLink", false);
    upload->SetRequestParam("fileUnc", "bench.dat");
    upload->SetRequestParam("docData", StreamToBase64(bytes));
    upload->OnSuccessInline = [mib](THttpDataRequest&, TJson* reply) {
      if (reply) g_documents[mib] = Json::Str(*reply, "docGuid");
    };
    upload->CallApi();
    if (g_documents[mib].empty()) return false;
  }
  // One download first, so the one-time costs (the connection, the first allocations) fall
  // outside the figures.
  TDownloadDocument warmUp(g_session->Context());
  return warmUp.DownloadAndDisplayAttachedDoc(g_documents[2], "Bench", "dat", int64_t{2} << 20);
}

void BM_DownloadDocument(benchmark::State& state) {
  const int64_t mib = state.range(0);
  double growth = 0, seconds = 0;
  for (auto _ : state) {
    TDownloadDocument dialog(g_session->Context());
    ResetPeak();
    const int64_t before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    if (!dialog.DownloadAndDisplayAttachedDoc(g_documents[mib], "Bench", "dat", mib << 20))
      state.SkipWithError("the download failed");
    seconds = std::max(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    growth = std::max(growth, static_cast<double>(StatusKiB("VmHWM") - before));
  }
  state.counters["peak_growth_KiB"] = growth;
  state.counters["MiB_per_s"] = benchmark::Counter(static_cast<double>(mib), benchmark::Counter::kIsIterationInvariantRate);
  g_results[mib] = {growth, seconds};
}
BENCHMARK(BM_DownloadDocument)->Arg(2)->Arg(32)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TestSupport::IsolateFolders();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
  g_service = std::make_unique<TServiceFixture>();
  if (!Prepare()) {
    std::fprintf(stderr, "bench_download: the documents could not be uploaded\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_results.count(2) && g_results.count(32) && g_results[2].first > 0 && g_results[2].second > 0) {
    const double memory = g_results[32].first / g_results[2].first;
    const double time = g_results[32].second / g_results[2].second;
    std::printf("32 MiB against 2 MiB: peak memory growth %.2fx (goal <= 1.1x), time %.2fx (goal <= 20x)\n", memory,
                time);
  }
  g_session.reset();
  g_service.reset();
  return 0;
}
