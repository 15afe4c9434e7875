#include <gtest/gtest.h>

#include <QLocale>

#include "GridTestSupport.h"

using namespace GridTest;

namespace {

// The default locale for one test: the user's regional settings, pinned.
class TPinnedLocale {
 public:
  explicit TPinnedLocale(const char* name) : fOld(QLocale()) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~TPinnedLocale() { QLocale::setDefault(fOld); }
  TPinnedLocale(const TPinnedLocale&) = delete;
  TPinnedLocale& operator=(const TPinnedLocale&) = delete;

 private:
  QLocale fOld;
};

const char* Reply = R"({"reportsList":[
  {"reportGuid":"G1","site":"North","due":"2024-05-16"},
  {"reportGuid":"G2","site":"South","due":"2024-05-02"},
  {"reportGuid":"G3","site":"North","due":"2024-05-15T10:00:00"},
  {"reportGuid":"G4","site":"East","due":""}]})";

std::vector<std::string> Shown(TGridFixture& f, const char* path) {
  std::vector<std::string> out;
  for (int i = 0; i < f.View->GridModel()->rowCount(); ++i) out.push_back(f.View->RowDisplayText(f.Top(i), f.Col(path)));
  return out;
}

}  // namespace

TEST(GridDates, ShortDatePatternOfALocale) {
  struct Case {
    const char* locale;
    const char* pattern;
  };
  const Case cases[] = {
      {"en_GB", "dd/mm/yyyy"},
      {"en_US", "m/d/yyyy"},  // the locale's two-digit year is shown in full
      {"de_DE", "dd.mm.yyyy"},
      {"sv_SE", "yyyy-mm-dd"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortDatePattern(QLocale(QString::fromLatin1(c.locale))), c.pattern) << c.locale;
}

// Dates show, and the filter row reads them, in the user's short date format; the rows keep
// their dates as they came.
TEST(GridDates, FollowTheUsersShortDateFormat) {
  struct Case {
    const char* locale;
    std::vector<std::string> shown;  // the due dates of G1 ... G4
    const char* typed;               // 15 May 2024 as the user types it
    const char* foreign;             // the same day in another format: no date here
    const char* edited;              // 20 May 2024
  };
  const Case cases[] = {
      {"en_GB", {"16/05/2024", "02/05/2024", "15/05/2024", ""}, "15/05/2024", "5/15/2024", "20/05/2024"},
      {"en_US", {"5/16/2024", "5/2/2024", "5/15/2024", ""}, "5/15/2024", "15/05/2024", "5/20/2024"},
      {"de_DE", {"16.05.2024", "02.05.2024", "15.05.2024", ""}, "15.5.2024", "15/05/2024", "20.05.2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const TPinnedLocale pinned(c.locale);
    TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"due"}])"));
    f.Load(Reply);
    EXPECT_EQ(Shown(f, "due"), c.shown);

    f.View->SetFilterRowValue(f.Col("due"), c.typed);
    EXPECT_EQ(Shown(f, "reportGuid"), std::vector<std::string>{"G3"});
    f.View->SetFilterRowValue(f.Col("due"), c.foreign);
    EXPECT_TRUE(Shown(f, "reportGuid").empty());
    f.View->SetFilterRowValue(f.Col("due"), "");

    // A date typed into a cell goes to the row in the row form.
    TcxKavlinGridViewData& data = f.View->ViewData();
    data.SetValue(0, f.Col("due"), TGridValue::String(c.edited));
    EXPECT_EQ((*f.Source->RowAt(0))["due"], "2024-05-20");
    EXPECT_EQ(data.DisplayText(0, f.Col("due")), c.edited);
  }
}

// Grouping by a date without date ranges shows the group value in the user's format too.
TEST(GridDates, GroupTextsInTheUsersFormat) {
  const TPinnedLocale pinned("en_US");
  TDesignedTableView design;
  design.GroupRowStyle = TGroupRowStyle::grsStandard;  // no date ranges
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"due","sortOrder":"Ascending"}])", R"([{"jsonBinding":"reportGuid"}])"), design);
  f.Load(Reply);
  std::vector<std::string> groups;
  for (int i = 0; i < f.View->GridModel()->rowCount(); ++i) groups.push_back(f.Helper.GetDataForGroupNode(*f.View, f.Top(i)));
  EXPECT_EQ(groups, (std::vector<std::string>{"", "5/2/2024", "5/15/2024 10:00:00", "5/16/2024"}));
}
