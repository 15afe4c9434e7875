/*
 * Answers requests that list reports by inspection day and by due month. Each handler checks its
 * parameters, builds a SQL condition over the leading characters of a stored date, and lets
 * SvcReportRows::Select produce the rows. Conditions start at parameter ?2, which the callback
 * binds; ?1 carries the session in the queries prepared here and is left to Select elsewhere.
 * Saved settings feed back into the graph data, because GraphData reads them through
 * GraphConfiguration.
 */
#include "cls_SvcDateLists.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "cls_SvcDates.h"
#include "cls_SvcReportRows.h"
#include "cls_SvcScope.h"
#include "cls_SvcService.h"

namespace SvcDateLists {

namespace {

// The length is tested before any character is read, so a text that ends early gives false instead
// of an out-of-range access.
bool Digits(std::string_view text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Precondition: Digits has accepted the same range, as nothing is checked here. "07" gives 0 * 10
// + 0, then 0 * 10 + 7 = 7.
int Number(std::string_view text, size_t from, size_t count) {
  int n = 0;
  for (size_t i = from; i < from + count; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// "hh:nn", "hh:nn:ss" or "hh:nn:ss.fff", a real time of day.
bool TimeOfDay(std::string_view t) {
  // The length test must stay first: it makes the reads of t[2] and the minute digits valid.
  if (t.size() < 5 || !Digits(t, 0, 2) || t[2] != ':' || !Digits(t, 3, 2)) return false;
  if (Number(t, 0, 2) > 23 || Number(t, 3, 2) > 59) return false;
  if (t.size() == 5) return true;
  // Lengths 6 and 7 stop here, so "12:30:5" is refused before the seconds are looked at.
  if (t.size() < 8 || t[5] != ':' || !Digits(t, 6, 2) || Number(t, 6, 2) > 59) return false;
  if (t.size() == 8) return true;
  // A point needs at least one digit after it: "12:30:05." has 9 characters and fails,
  // "12:30:05.5" passes.
  return t[8] == '.' && t.size() > 9 && Digits(t, 9, t.size() - 9);
}

// An absent parameter counts as false, while one that is present but not readable as a boolean
// throws a 400 instead of being taken as false.
bool Flag(const TSvcCall& call, const char* name) {
  if (!call.Param(name)) return false;
  const auto v = call.Bool(name);
  if (!v) throw TSvcError(400, std::string("\"") + name + "\" must be true or false");
  return *v;
}

// ---- calendar ----

const std::vector<std::string> kCalendarGrids = {"gridMonth", "gridDay"};

TSvcReply CalendarConfiguration(TSvcService& svc, const TSvcCall& call) {
  return TSvcReply::Ok(SvcReportRows::Configuration(svc.Db(), call.User(), "calendar", kCalendarGrids));
}

TSvcReply CalendarUpdateConfiguration(TSvcService& svc, const TSvcCall& call) {
  SvcReportRows::SaveConfiguration(svc.Db(), call.User(), "calendar", kCalendarGrids, call, TJson::object());
  return TSvcReply::Ok();
}

TSvcReply ReportsByDateData(TSvcService& svc, const TSvcCall& call) {
  const auto text = call.Text("selectedDate");
  const auto day = text ? SelectedDay(*text) : std::nullopt;
  if (!day) return TSvcReply::Error(400, "\"selectedDate\" must be a date, \"yyyy-mm-dd\"");
  const bool dayOnly = Flag(call, "dayDataOnly");
  const TSvcIdentity& who = call.User();
  TJson reply = TJson::object();
  // For "2024-05-17" the month list compares 7 characters, "2024-05", and the day list 10, so a
  // time of day stored after the date does not affect either match.
  if (!dayOnly)
    reply["reportsForMonth"] = SvcReportRows::Select(svc.Db(), who, "substr(r.inspection_date, 1, 7) = ?2",
                                                     [&](TSqlStmt& st) { st.Bind(2, day->substr(0, 7)); });
  reply["reportsForDay"] = SvcReportRows::Select(svc.Db(), who, "substr(r.inspection_date, 1, 10) = ?2",
                                                 [&](TSqlStmt& st) { st.Bind(2, *day); });
  return TSvcReply::Ok(std::move(reply));
}

// ---- graphing ----

const std::vector<std::string> kGraphGrids = {"gridReports"};
// Used both to read and to save the settings; the same names stand in the parameter list of
// UpdateConfiguration in kGraphing and must be kept in step.
const char* const kKinds[] = {"includeThorough", "includeWorking", "includeHistorics"};

TSvcReply GraphConfiguration(TSvcService& svc, const TSvcCall& call) {
  TJson reply = SvcReportRows::Configuration(svc.Db(), call.User(), "graphing", kGraphGrids);
  // A missing or non-boolean setting becomes true. GraphData depends on this, since it calls
  // get<bool>() on these members without testing them.
  for (const char* kind : kKinds)
    if (!reply.contains(kind) || !reply[kind].is_boolean()) reply[kind] = true;
  return TSvcReply::Ok(std::move(reply));
}

TSvcReply GraphUpdateConfiguration(TSvcService& svc, const TSvcCall& call) {
  TJson settings = TJson::object();
  // Param is tested first because Flag alone would turn an absent kind into an explicit false.
  for (const char* kind : kKinds)
    if (call.Param(kind)) settings[kind] = Flag(call, kind);
  SvcReportRows::SaveConfiguration(svc.Db(), call.User(), "graphing", kGraphGrids, call, settings);
  return TSvcReply::Ok();
}

// Both limits are inclusive, and a missing value fails like one out of range.
int64_t Whole(const TSvcCall& call, const char* name, int64_t low, int64_t high) {
  const auto v = call.Int(name);
  if (!v || *v < low || *v > high)
    throw TSvcError(400, std::string("\"") + name + "\" must be a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high));
  return *v;
}

TSvcReply GraphData(TSvcService& svc, const TSvcCall& call) {
  const bool monthOnly = Flag(call, "monthDataOnly");
  const int64_t month = Whole(call, "month", 1, 12);
  const int64_t year = Whole(call, "year", 1900, 9999);
  const TSvcIdentity& who = call.User();
  const TJson config = GraphConfiguration(svc, call).Body;
  const bool thorough = config["includeThorough"].get<bool>();
  const bool working = config["includeWorking"].get<bool>();
  // Historics: the reports already followed by a later inspection of their asset.
  const std::string current = config["includeHistorics"].get<bool>() ? "1" : "r.is_current <> 0";

  // The range checks above keep the year at four digits, so the texts are as long as the SQL
  // substrings they are compared with: "2024" and "2024-03".
  char yearText[8], monthText[12];
  std::snprintf(yearText, sizeof yearText, "%04d", static_cast<int>(year));
  std::snprintf(monthText, sizeof monthText, "%04d-%02d", static_cast<int>(year), static_cast<int>(month));

  TJson reply = TJson::object();
  if (!monthOnly) {
    // Zero-initialised, so a month for which the query returns no row is still reported with a
    // count of 0.
    std::array<int64_t, 12> thoroughCounts{}, workingCounts{};
    // Counts one date column by month for the whole year: "2024-03-15" gives "03", cast to 3, and
    // lands at index 2.
    const auto tally = [&](const char* column, std::array<int64_t, 12>& counts) {
      // The column is one of our two constants.
      auto st = svc.Db().Prepare(std::string("SELECT CAST(substr(r.") + column + ", 6, 2) AS INTEGER), count(*) "
                                 "FROM reports r WHERE " + SvcScope::PolicyCondition("r.policy_no", 1) + " AND " + current +
                                 " AND substr(r." + column + ", 1, 4) = ?2 GROUP BY 1");
      st.Bind(1, who.SessionId).Bind(2, std::string(yearText));
      while (st.Step()) {
        const int64_t m = st.Int(0);
        // Guards the array index: a stored text whose month part does not cast to 1..12 is
        // skipped.
        if (m >= 1 && m <= 12) counts[static_cast<size_t>(m - 1)] = st.Int(1);
      }
    };
    // Both counts are made whatever the thorough and working settings say; those two narrow only
    // reportsList below.
    tally("next_thorough_date", thoroughCounts);
    tally("next_working_date", workingCounts);
    TJson counts = TJson::array();
    for (int m = 1; m <= 12; ++m)
      counts.push_back({{"monthIndex", m},
                        {"workingCount", workingCounts[static_cast<size_t>(m - 1)]},
                        {"thoroughCount", thoroughCounts[static_cast<size_t>(m - 1)]}});
    reply["countData"] = std::move(counts);
  }
  std::string due;
  if (thorough) due += "substr(r.next_thorough_date, 1, 7) = ?2";
  // Both halves use ?2, so one bound month serves either or both kinds.
  if (working) due += std::string(due.empty() ? "" : " OR ") + "substr(r.next_working_date, 1, 7) = ?2";
  // With neither kind chosen the condition would end in "()", which is not valid SQL, so the empty
  // list is given without a query.
  if (due.empty()) {
    reply["reportsList"] = TJson::array();
  } else {
    // The parentheses matter: AND binds tighter than OR, so without them a report matched by its
    // working date would escape the is_current condition.
    reply["reportsList"] = SvcReportRows::Select(svc.Db(), who, current + " AND (" + due + ")",
                                                 [&](TSqlStmt& st) { st.Bind(2, std::string(monthText)); });
  }
  return TSvcReply::Ok(std::move(reply));
}

const TSvcModule kCalendar("calendar", {
    {"Configuration", {"GET"}, TSvcAccess::Token, CalendarConfiguration},
    {"UpdateConfiguration", {"PATCH"}, TSvcAccess::Token, CalendarUpdateConfiguration, {{"gridMonth", "gridDay"}}},
    {"ReportsByDateData", {"GET"}, TSvcAccess::Token, ReportsByDateData, {{"selectedDate", "dayDataOnly"}}},
});

const TSvcModule kGraphing("graphing", {
    {"Configuration", {"GET"}, TSvcAccess::Token, GraphConfiguration},
    {"UpdateConfiguration", {"PATCH"}, TSvcAccess::Token, GraphUpdateConfiguration,
     {{"includeThorough", "includeWorking", "includeHistorics", "gridReports"}}},
    {"GraphData", {"GET"}, TSvcAccess::Token, GraphData, {{"monthDataOnly", "month", "year"}}},
});

}  // namespace

// Parse also refuses impossible days such as "2024-02-30". The result has exactly 10 characters,
// which ReportsByDateData relies on when it cuts out the month.
std::optional<std::string> SelectedDay(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  const std::string_view date = text.substr(0, 10);
  if (!SvcDates::Parse(date)) return std::nullopt;
  if (text.size() > 10 && (text[10] != 'T' || !TimeOfDay(text.substr(11)))) return std::nullopt;
  return std::string(date);
}

}  // namespace SvcDateLists
