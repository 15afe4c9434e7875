#pragma once
// Cell values of the grid and their ordering.
//
// TGridValue is what a cell reads (the variant of a data-controller value). TGridKey is the
// compact form the view data keeps per record for sorting, grouping and filtering: texts are
// views into the row JSON, so building keys copies no strings.

#include <cstdint>
#include <string>
#include <string_view>

#include "cls_GridDateTime.h"

// Value type of a column: how a member is converted when it is read.
enum class TValueType { vtNone, vtInteger, vtFloat, vtString, vtDateTime, vtBoolean };

class TGridValue {
 public:
  enum class TKind { Null, Integer, Float, String, DateTime, Boolean };

  TGridValue() = default;
  static TGridValue Integer(int64_t v);
  static TGridValue Float(double v);
  static TGridValue String(std::string v);
  static TGridValue DateTime(TDateTime v);
  static TGridValue Boolean(bool v);

  TKind Kind() const { return fKind; }
  bool IsNull() const { return fKind == TKind::Null; }
  int64_t AsInteger() const;   // numbers truncated, Boolean 0/1, text parsed (0 when not a number)
  double AsFloat() const;
  bool AsBoolean() const;
  const std::string& AsStringRef() const { return fText; }  // the text of a String value
  // The value as text, as the platform's variant-to-text conversion gives it: integers in
  // decimal, floats with up to 15 significant digits, dates in the short date format followed
  // by " hh:nn:ss" when the time is not midnight, Booleans "True"/"False", null as empty text.
  std::string AsText(const GridDate::TShortDateFormat& shortDate) const;
  // The same with dates as dd/mm/yyyy: for texts that only compare with each other.
  std::string AsText() const;

  bool operator==(const TGridValue& other) const;

 private:
  TKind fKind = TKind::Null;
  int64_t fInt = 0;
  double fFloat = 0.0;
  std::string fText;
};

// Compact sort key of one cell.
struct TGridKey {
  enum TKind : uint8_t { kNull, kInteger, kFloat, kText, kBoolean };
  TKind Kind = kNull;
  union {
    int64_t I;
    double D;
  };
  std::string_view S;
  TGridKey() : I(0) {}
};

TGridKey KeyOf(const TGridValue& value);  // S points into value; keep value alive

// Case-insensitive comparison that folds the ASCII letters a to z only.
int CompareTextAscii(std::string_view a, std::string_view b);
bool SameTextAscii(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view text);

// Natural order of texts: each text is split at its first run of decimal digits into the
// text before it, the number and the rest; the texts before compare case-insensitively, then
// the numbers by value (at any length, leading zeros ignored; a text without digits has the
// number 0), then the rests case-insensitively. Only the first run counts as a number, so
// Item 9 sorts before Item 10 but x1-10 before x1-9. It compares three parts in turn, each
// by a total order, so it is one total order for texts of every length.
int CompareNaturalText(std::string_view a, std::string_view b);

// Value comparison of the grid, -1, 0 or 1. Nulls come first. The natural form orders texts
// by CompareNaturalText (empty text before any other); the plain form compares texts
// case-insensitively.
int CompareKeysNatural(const TGridKey& a, const TGridKey& b);
int CompareKeysPlain(const TGridKey& a, const TGridKey& b);
using TKeyCompare = int (*)(const TGridKey&, const TGridKey&);

// SQL LIKE on ASCII-folded text: "%" any run, "_" one character.
bool MatchesLike(std::string_view text, std::string_view pattern);

// Number formats of the grid's text conversions.
std::string FormatInteger(int64_t v);
std::string FormatFloat(double v);
