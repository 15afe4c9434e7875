/*
 * Builds a JSON object with a single array member as text, row by row, for callers that need a
 * reply of a chosen size. Three draws from one seeded generator feed each row, and most members
 * are remainders of those draws, so the same arguments give the same text. Members taken from one
 * draw move together, as site and month do, both coming from r1. With n of 0 the array is empty
 * but the text is still complete JSON.
 */
#pragma once
// A report-list reply of n rows with about 20 members each, as the service sends it: the
// same text for the tests and the benchmarks. Deterministic.

#include <cstdint>
#include <cstdio>
#include <string>

namespace GridTest {

inline std::string GenerateReportReply(int n, const char* member = "reportsList") {
  static const char* engineers[] = {"A. Jones", "B. Smith", "C. Patel", "D. O'Neill", "E. Novak", "F. Chen"};
  static const char* statuses[] = {"Certified", "Validated", "Draft", "Under Repair"};
  std::string out;
  out.reserve(static_cast<size_t>(n) * 720 + 64);
  out += "{\"";
  out += member;
  out += "\":[";
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 32 bits by definition, so the sequence does not depend on the
  // platform. Dropping the low 8 bits leaves 24, so a draw is at most 16777215 and fits the eight
  // digits of the serial.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
  };
  char row[1024];
  for (int i = 0; i < n; ++i) {
    // Separate declarators run from left to right, which fixes the draw each one gets. As
    // arguments of one call their order would be left to the compiler.
    const uint32_t r1 = next(), r2 = next(), r3 = next();
    // The day stays within 1 to 28, so it exists in every month and also a year later, where
    // nextExam puts it.
    const int site = static_cast<int>(r1 % 50), item = static_cast<int>(r2 % 5000), day = static_cast<int>(r3 % 28) + 1;
    const int month = static_cast<int>(r1 % 12) + 1, year = 2020 + static_cast<int>(r2 % 6);
    std::snprintf(row, sizeof row,
                  "%s{\"reportGuid\":\"%08X-%04X-4%03X-A%03X-%012X\",\"reportId\":%d,\"reportType\":%d,"
                  "\"site\":\"Site %d\",\"item\":\"Item %d\",\"due\":\"%04d-%02d-%02dT%02d:%02d:00\","
                  "\"inspected\":\"%04d-%02d-%02d\",\"engineer\":\"%s\",\"status\":\"%s\",\"flag\":%s,"
                  "\"cost\":%d.%02d,\"notes\":\"Checked %d points; %d remarks\",\"policy\":\"P%05d\","
                  "\"location\":\"Building %d, Floor %d\",\"serial\":\"SN-%08d\","
                  "\"description\":\"Lifting equipment inspected under the scheme, part %d of %d\","
                  "\"defectLevel\":%d,\"nextExam\":\"%04d-%02d-%02d\",\"client\":\"Client %d\",\"asset\":\"Crane %d\"}",
                  i ? "," : "", r1, r2 & 0xFFFF, r3 & 0xFFF, r1 & 0xFFF, i, i, static_cast<int>(r3 % 12) + 1, site, item,
                  year, month, day, static_cast<int>(r1 % 24), static_cast<int>(r2 % 60), year, month, day,
                  engineers[r2 % 6], statuses[r3 % 4], (r1 & 1) ? "true" : "false", static_cast<int>(r2 % 1000),
                  static_cast<int>(r3 % 100), static_cast<int>(r1 % 40), static_cast<int>(r2 % 5),
                  static_cast<int>(r3 % 900), static_cast<int>(r1 % 9), static_cast<int>(r2 % 7), static_cast<int>(r3),
                  static_cast<int>(r1 % 10), 10, static_cast<int>(r2 % 5), year + 1, month, day,
                  static_cast<int>(r3 % 300), static_cast<int>(r1 % 2000));
    out += row;
  }
  out += "]}";
  return out;
}

}  // namespace GridTest
