/*
 * Holds the cell values of the grid, converts them between kinds and puts them in order. A value
 * has a kind tag and three stores: integers and Booleans share the integer store, floats and dates
 * the float store, and texts have their own, which is why the switches treat kinds in pairs. KeyOf
 * reduces a value to a small key, and the two CompareKeys functions order such keys: nulls first,
 * then numbers, then texts. They differ only in how two texts compare, by the number inside them
 * or letter by letter.
 */
#include "cls_GridValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

TGridValue TGridValue::Integer(int64_t v) {
  TGridValue r;
  r.fKind = TKind::Integer;
  r.fInt = v;
  return r;
}

TGridValue TGridValue::Float(double v) {
  TGridValue r;
  r.fKind = TKind::Float;
  r.fFloat = v;
  return r;
}

TGridValue TGridValue::String(std::string v) {
  TGridValue r;
  r.fKind = TKind::String;
  r.fText = std::move(v);
  return r;
}

// The date number goes into the float store; only the kind tells it from a Float, so AsFloat
// returns it unchanged.
TGridValue TGridValue::DateTime(TDateTime v) {
  TGridValue r;
  r.fKind = TKind::DateTime;
  r.fFloat = v;
  return r;
}

TGridValue TGridValue::Boolean(bool v) {
  TGridValue r;
  r.fKind = TKind::Boolean;
  // Stored as exactly 0 or 1, so operator== can compare Booleans by the integer store.
  r.fInt = v ? 1 : 0;
  return r;
}

int64_t TGridValue::AsInteger() const {
  switch (fKind) {
    case TKind::Integer:
    case TKind::Boolean:
      return fInt;
    case TKind::Float:
    case TKind::DateTime:
      // The cast is undefined outside the int64_t range, so the limit sits just below 2^63 (about
      // 9.223e18). NaN, infinities and larger numbers give 0. The fraction is cut towards zero:
      // 2.9 gives 2 and -2.9 gives -2.
      return std::isfinite(fFloat) && std::fabs(fFloat) < 9.2e18 ? static_cast<int64_t>(fFloat) : 0;
    case TKind::String: {
      int64_t v = 0;
      // Reads a leading integer and ignores what follows: "12abc" gives 12. Leading spaces or a
      // plus sign are not accepted, so " 12" gives 0, as does a number too large for int64_t.
      const auto r = std::from_chars(fText.data(), fText.data() + fText.size(), v);
      return r.ec == std::errc() ? v : 0;
    }
    case TKind::Null:
      break;
  }
  return 0;
}

double TGridValue::AsFloat() const {
  switch (fKind) {
    case TKind::Integer:
    case TKind::Boolean:
      return static_cast<double>(fInt);
    case TKind::Float:
    case TKind::DateTime:
      return fFloat;
    case TKind::String: {
      char* end = nullptr;
      const double v = std::strtod(fText.c_str(), &end);
      // When strtod converts nothing, end stays at the start of the text and the result is 0.
      // Unlike AsInteger it skips leading white space, and it too stops at the first character
      // that doesn't fit: " 1.5kg" gives 1.5 where the decimal sign is a point.
      return end && end != fText.c_str() ? v : 0.0;
    }
    case TKind::Null:
      break;
  }
  return 0.0;
}

bool TGridValue::AsBoolean() const {
  switch (fKind) {
    case TKind::Integer:
    case TKind::Boolean:
      return fInt != 0;
    case TKind::Float:
    case TKind::DateTime:
      return fFloat != 0.0;
    case TKind::String:
      // Only "true" in any case and exactly "1" count as true; "2" and "yes" are false, although
      // the Integer 2 is true.
      return SameTextAscii(fText, "true") || fText == "1";
    case TKind::Null:
      break;
  }
  return false;
}

std::string TGridValue::AsText() const {
  static const GridDate::TShortDateFormat dayMonthYear;
  return AsText(dayMonthYear);
}

std::string TGridValue::AsText(const GridDate::TShortDateFormat& shortDate) const {
  switch (fKind) {
    case TKind::Null:
      return {};
    case TKind::Integer:
      return FormatInteger(fInt);
    case TKind::Float:
      return FormatFloat(fFloat);
    case TKind::String:
      return fText;
    case TKind::DateTime:
      // A date equal to AbsentJsonDate shows as empty text like a null, yet IsNull is still false
      // for it.
      return fFloat == AbsentJsonDate ? std::string() : GridDate::FormatDateTime(fFloat, shortDate);
    case TKind::Boolean:
      return fInt ? "True" : "False";
  }
  return {};
}

bool TGridValue::operator==(const TGridValue& other) const {
  // Equality is strict about kinds: Integer 1, Float 1.0 and Boolean true all differ here, while
  // the key comparisons treat them as the same number.
  if (fKind != other.fKind) return false;
  switch (fKind) {
    case TKind::Null:
      return true;
    case TKind::Integer:
    case TKind::Boolean:
      return fInt == other.fInt;
    case TKind::Float:
    case TKind::DateTime:
      return fFloat == other.fFloat;
    case TKind::String:
      return fText == other.fText;
  }
  return false;
}

// Dates become float keys, so they order as plain numbers. A null keeps the kNull kind of a new
// key.
TGridKey KeyOf(const TGridValue& value) {
  TGridKey k;
  switch (value.Kind()) {
    case TGridValue::TKind::Null:
      break;
    case TGridValue::TKind::Integer:
      k.Kind = TGridKey::kInteger;
      k.I = value.AsInteger();
      break;
    case TGridValue::TKind::Boolean:
      k.Kind = TGridKey::kBoolean;
      k.I = value.AsInteger();
      break;
    case TGridValue::TKind::Float:
    case TGridValue::TKind::DateTime:
      k.Kind = TGridKey::kFloat;
      k.D = value.AsFloat();
      break;
    case TGridValue::TKind::String:
      k.Kind = TGridKey::kText;
      k.S = value.AsStringRef();
      break;
  }
  return k;
}

namespace {

// Bytes above 127 pass unchanged, so accented letters in UTF-8 compare byte by byte and keep their
// case.
inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
inline int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Numbers of different kinds in one column (a conversion fallback) still order sensibly.
int CompareNumbers(const TGridKey& a, const TGridKey& b) {
  // Keys of the same whole-number kind compare as int64_t, because a double is exact only up to
  // 2^53: 9007199254740993 and 9007199254740992 would tie. Mixed kinds go through double, so
  // Boolean true ties with Integer 1.
  if (a.Kind == b.Kind && (a.Kind == TGridKey::kInteger || a.Kind == TGridKey::kBoolean)) return Sign(a.I, b.I);
  const double x = a.Kind == TGridKey::kFloat ? a.D : static_cast<double>(a.I);
  const double y = b.Kind == TGridKey::kFloat ? b.D : static_cast<double>(b.I);
  return Sign(x, y);
}

// Keys of different kinds (never in a well-formed column) order by kind so the order stays total.
inline bool BothNumeric(const TGridKey& a, const TGridKey& b) { return a.Kind != TGridKey::kText && b.Kind != TGridKey::kText; }

}  // namespace

int CompareTextAscii(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With the shared length equal, the shorter text comes first: "ab" before "ABC".
  return Sign(a.size(), b.size());
}

bool SameTextAscii(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareTextAscii(a, b) == 0; }

std::string LowerAscii(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return r;
}

namespace {

// A text split at its first run of digits: the text before it, the run (leading zeros
// dropped) and everything after it. A text without digits is all prefix, its number 0.
struct TNaturalParts {
  std::string_view Prefix, Number, Suffix;
};

// "Item 007b" splits into "Item ", "7" and "b". A run of zeros only, as in "A000", leaves an empty
// number, the same as no digits at all. The parts are views into text, which must outlive them.
TNaturalParts SplitAtNumber(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && !IsDigit(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && IsDigit(text[end])) ++end;
  size_t first = start;
  while (first < end && text[first] == '0') ++first;
  return {text.substr(0, start), text.substr(first, end - first), text.substr(end)};
}

// Digit runs by value at any length: the shorter run (without leading zeros) is the smaller.
int CompareDigitRuns(std::string_view a, std::string_view b) {
  // Counts on SplitAtNumber having dropped leading zeros: "10" beats "9" by length alone, and at
  // equal length the order of characters is the order of the numbers. No conversion takes place,
  // so nothing can overflow.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Texts that differ only in case or in leading zeros tie: "A7b" against "a07B" has equal prefixes,
// the number "7" twice and equal suffixes, so the result is 0.
int CompareNaturalText(std::string_view a, std::string_view b) {
  const TNaturalParts x = SplitAtNumber(a), y = SplitAtNumber(b);
  if (const int c = CompareTextAscii(x.Prefix, y.Prefix); c != 0) return c;
  if (const int c = CompareDigitRuns(x.Number, y.Number); c != 0) return c;
  return CompareTextAscii(x.Suffix, y.Suffix);
}

int CompareKeysNatural(const TGridKey& a, const TGridKey& b) {
  // Must come before BothNumeric, which also lets a null key through. Two nulls tie.
  if (a.Kind == TGridKey::kNull || b.Kind == TGridKey::kNull) return Sign<int>(a.Kind != TGridKey::kNull, b.Kind != TGridKey::kNull);
  if (BothNumeric(a, b)) return CompareNumbers(a, b);
  // Past the numeric test, different kinds mean one text and one number; the number goes first.
  if (a.Kind != b.Kind) return a.Kind == TGridKey::kText ? 1 : -1;
  // Without this, an empty text would tie with "0", because both split into three empty parts.
  if (a.S.empty() || b.S.empty()) return Sign<int>(!a.S.empty(), !b.S.empty());
  return CompareNaturalText(a.S, b.S);
}

// Same order of tests as the natural form, but digits are ordinary characters: "Item 10" comes
// before "Item 9".
int CompareKeysPlain(const TGridKey& a, const TGridKey& b) {
  if (a.Kind == TGridKey::kNull || b.Kind == TGridKey::kNull) return Sign<int>(a.Kind != TGridKey::kNull, b.Kind != TGridKey::kNull);
  if (BothNumeric(a, b)) return CompareNumbers(a, b);
  if (a.Kind != b.Kind) return a.Kind == TGridKey::kText ? 1 : -1;
  return CompareTextAscii(a.S, b.S);
}

bool MatchesLike(std::string_view text, std::string_view pattern) {
  // Greedy wildcard match with one backtrack point: linear for patterns with few "%".
  size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a "%" in the pattern is always a wildcard. starP
    // marks the pattern just after it and starT the text position up to which it has swallowed.
    if (p < pattern.size() && pattern[p] == '%') {
      starP = ++p;
      starT = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '_' || Fold(static_cast<unsigned char>(pattern[p])) == Fold(static_cast<unsigned char>(text[t])))) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last "%" swallows one more character and matching resumes behind it. For
      // "abcbd" against "a%bd", "b" matches but "c" is not "d"; the "%" grows to "b", then to
      // "bc", and "bd" matches the end. Earlier "%" signs never need another try.
      p = starP;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  // The text is used up; trailing "%" may stand for nothing, but anything else left over fails, as
  // with "ab" against "ab_".
  return p == pattern.size();
}

std::string FormatInteger(int64_t v) { return std::to_string(v); }

std::string FormatFloat(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
  char buf[32];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3". Large values take an exponent:
  // 1e20 gives "1e+20".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}
