#pragma once
// Grouping of date columns into mail-program style ranges: Future, Today, Yesterday, the
// weekdays of this week, Last Week ... Older Than 1 Year. Qt-free; the clock is injectable.

#include <functional>
#include <string>
#include <utility>

#include "cls_GridDateTime.h"

// One kind of date range of the view's date grouping: the view data asks each range whether
// it contains a date; the first that does gives the group value and caption.
class TcxGridDateRange {
 public:
  virtual ~TcxGridDateRange() = default;
  virtual bool Contains(TDateTime aDate) const = 0;
  virtual std::string GetDisplayText(TDateTime aDate) const = 0;
  virtual TDateTime GetValue(TDateTime aDate) const = 0;
  // [start, end] of the date's group; unless ignoreTime, 23:59:59.999 is added to the end.
  virtual std::pair<TDateTime, TDateTime> GetRangeValue(TDateTime aDate, bool ignoreTime) const = 0;
};

class TcxGridOutlookRange : public TcxGridDateRange {
 public:
  using TClock = std::function<TDateTime()>;                 // the local date and time now
  using TWeekdayName = std::function<std::string(int isoWeekday)>;  // the locale's long day name

  // Bucket codes.
  enum : int {
    bcFuture = -1, bcToday = 0, bcYesterday = 1, bcLastWeek = 10, bcTwoWeeks = 20, bcThreeWeeks = 30,
    bcFourWeeks = 40, bcFiveWeeks = 50, bcLastMonth = 100, bcOneYear = 111, bcOlder = 1000
  };

  explicit TcxGridOutlookRange(TClock clock = {}, TWeekdayName weekdayName = {});

  static TDateTime StartOfWeek(TDateTime d);
  int GetDateBucket(TDateTime d) const;
  static std::string BucketCaption(int code, TDateTime d, const TWeekdayName& weekdayName);

  bool Contains(TDateTime aDate) const override;
  std::string GetDisplayText(TDateTime aDate) const override;
  TDateTime GetValue(TDateTime aDate) const override;
  std::pair<TDateTime, TDateTime> GetRangeValue(TDateTime aDate, bool ignoreTime) const override;

  static std::string EnglishWeekdayName(int isoWeekday);

 private:
  TDateTime Today() const;
  TClock fClock;
  TWeekdayName fWeekdayName;
};
