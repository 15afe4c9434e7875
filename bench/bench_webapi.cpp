// What a kept-alive TLS connection saves: a request over the module's one connection against a
// request that opens its own (TCP and TLS handshake each time), both to the stand-in service.
#include <benchmark/benchmark.h>

#include <memory>

#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "TestFolders.h"
#include "cls_HttpClient.h"
#include "dm_WebApiModule.h"

namespace {

std::unique_ptr<TServiceFixture> g_service;
// A failed request is reported by the benchmark, not in a box.
TRecordingMessageService g_messages;

TWebApiSettings Settings() {
  TWebApiSettings s;
  s.ApiHost = g_service->HostPort();
  s.CaFile = g_service->CaFile();
  return s;
}

void Ping(TWebApiDataModule& module, benchmark::State& state) {
  bool ok = false;
  auto r = module.CreateApiCall(1, "auth", "ping", rtGet);
  r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { ok = true; };
  r->CallApi();
  if (!ok) state.SkipWithError("the request failed");
}

void BM_RequestKeptAliveTls(benchmark::State& state) {
  TWebApiDataModule module(Settings(), false, false, g_messages);
  module.ApplyProxyText("");
  Ping(module, state);  // opens the connection
  for (auto _ : state) Ping(module, state);
  state.counters["connections"] = static_cast<double>(module.HttpClient().ConnectionsOpened());
}
BENCHMARK(BM_RequestKeptAliveTls)->Unit(benchmark::kMicrosecond);

void BM_RequestNewTlsConnection(benchmark::State& state) {
  TWebApiDataModule module(Settings(), false, false, g_messages);
  module.ApplyProxyText("");
  const std::string url = module.BuildApiUrl(1, "auth", "ping");
  for (auto _ : state) {
    THttpDataRequest r;  // a client of its own: a new connection and handshake
    r.HttpClient().CaFile = g_service->CaFile();
    r.ApiUrl = url;
    r.RequestType = rtGet;
    bool ok = false;
    r.OnSuccessInline = [&](THttpDataRequest&, const TJson*) { ok = true; };
    r.CallApi();
    if (!ok) state.SkipWithError("the request failed");
  }
}
BENCHMARK(BM_RequestNewTlsConnection)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  TestSupport::IsolateFolders();
  g_service = std::make_unique<TServiceFixture>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_service.reset();
  return 0;
}
