#pragma once
// What the grid, list and Search screen benchmarks share: the grid layout they measure over the
// generated report reply, and a console reporter that keeps each run's real time for the
// summary.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cls_Json.h"

namespace BenchSupport {

// The generated reply's columns, grouped by site and sorted by item.
inline TJson GridConfig() {
  return TJson::parse(R"({"availableFields":[
    {"fieldTitle":"Report","sqlDataType":"Text","jsonBinding":"reportGuid"},
    {"fieldTitle":"Id","sqlDataType":"Integer","jsonBinding":"reportId"},
    {"fieldTitle":"Type","sqlDataType":"Integer","jsonBinding":"reportType"},
    {"fieldTitle":"Site","sqlDataType":"Text","jsonBinding":"site"},
    {"fieldTitle":"Item","sqlDataType":"Text","jsonBinding":"item"},
    {"fieldTitle":"Due","sqlDataType":"DateTime","jsonBinding":"due"},
    {"fieldTitle":"Inspected","sqlDataType":"DateTime","jsonBinding":"inspected","searchType":"KavlinSearchDate"},
    {"fieldTitle":"Engineer","sqlDataType":"Text","jsonBinding":"engineer"},
    {"fieldTitle":"Status","sqlDataType":"Text","jsonBinding":"status"},
    {"fieldTitle":"Cost","sqlDataType":"Decimal","jsonBinding":"cost"},
    {"fieldTitle":"Notes","sqlDataType":"Memo","jsonBinding":"notes"},
    {"fieldTitle":"Policy","sqlDataType":"Text","jsonBinding":"policy"},
    {"fieldTitle":"Location","sqlDataType":"Text","jsonBinding":"location"},
    {"fieldTitle":"Serial","sqlDataType":"Text","jsonBinding":"serial"},
    {"fieldTitle":"Description","sqlDataType":"Memo","jsonBinding":"description"},
    {"fieldTitle":"Client","sqlDataType":"Text","jsonBinding":"client"},
    {"fieldTitle":"Asset","sqlDataType":"Text","jsonBinding":"asset"}],
    "groupFields":[{"jsonBinding":"site","sortOrder":"Ascending"}],
    "listFields":[{"jsonBinding":"reportGuid"},{"jsonBinding":"item","sortOrder":"Ascending"},{"jsonBinding":"due"},
                  {"jsonBinding":"engineer"},{"jsonBinding":"status"},{"jsonBinding":"description"},{"jsonBinding":"cost"}]})");
}

// The console report, with each run's real time in milliseconds kept by the benchmark's name.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Millis;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.iterations > 0) Millis[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // One line of the summary: the run Name + Suffix against Base (BaseName's time) with the goal
  // for their ratio and the verdict; a run filtered out says so, with no figure and no verdict.
  void PrintRatio(const char* Name, const char* Suffix, const char* BaseName, double Base, double Goal,
                  int Width) const {
    const auto run = Millis.find(std::string(Name) + Suffix);
    if (run == Millis.end()) {
      std::printf("%-*s      not run\n", Width, Name);
      return;
    }
    const double ms = run->second;
    std::printf("%-*s %8.1f ms  %.3f x %s  (goal <= %.1f)  %s\n", Width, Name, ms, Base > 0 ? ms / Base : 0.0,
                BaseName, Goal, Base > 0 && ms / Base <= Goal ? "ok" : "OVER");
  }
};

}  // namespace BenchSupport
