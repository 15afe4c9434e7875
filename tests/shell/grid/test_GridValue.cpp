/*
 * Pins down the rules for comparing, displaying and matching grid values, without a view or loaded
 * data. CompareNaturalText is checked on a table of chosen pairs and then on random texts, where
 * it has to be a valid order for std::sort. CompareKeysNatural applies the same text order to keys
 * and adds the rules for nulls and numbers. The remaining tests cover the text form of each kind
 * of value and LIKE patterns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cls_GridValue.h"

namespace {

TGridKey Text(const std::string& s) {
  TGridKey k;
  k.Kind = TGridKey::kText;
  k.S = s;
  return k;
}

// Only the sign of a text comparison carries meaning, so results are reduced to -1, 0 or 1 before
// they are compared.
int Sgn(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

TEST(NaturalCompare, Table) {
  // Here the number starts after 130 letters. The strings need names because the table below keeps
  // only pointers to their characters.
  const std::string long9 = std::string(130, 'a') + "9", long10 = std::string(130, 'a') + "10";
  const std::string tail(120, 'x'), item10Long = "Item 10 " + tail, item9Long = "Item 9 " + tail;
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // In "x1-10" against "x1-9" the first numbers are equal, so "-10" and "-9" are compared as text,
  // and '1' comes before '9'. Leading zeros do not count, which makes "a01" equal to "a1".
  const Case cases[] = {
      {"Item 9", "Item 10", -1},
      {"item 9", "Item 9a", -1},
      {"Item 9a", "Item 10", -1},
      {"a2b", "A10a", -1},
      {"abc", "abc0", 0},
      {"abc", "ABC", 0},
      {"abc", "abc5", -1},
      {"a01", "a1", 0},
      // Only the first digit run is a number; what follows it compares as text.
      {"x1-10", "x1-9", -1},
      {"a1b10", "a1b2", -1},
      {"Item 10a", "Item 9z", 1},
      {"Item 2 of 10", "Item 2 of 9", -1},
      {"007", "7", 0},
      {"7", "7a", -1},
      {"x", "", 1},
      {"10", "9", 1},
      {"a", "ab", -1},
      {"a9", "ab", -1},
      // Runs too long for any integer type still compare by value.
      {"Ref 123456789012345678901234567890", "Ref 123456789012345678901234567891", -1},
      {"Ref 99999999999999999999", "Ref 100000000000000000000", -1},
      {"Ref 000000000000000000000000042", "Ref 42", 0},
      // Long texts (the old rule switched to another comparison at 120 characters).
      {long9.c_str(), long10.c_str(), -1},
      {item9Long.c_str(), item10Long.c_str(), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sgn(CompareNaturalText(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    // The swapped call must give the opposite sign, or zero again for equal texts.
    EXPECT_EQ(Sgn(CompareNaturalText(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(NaturalCompare, OrdersNullsAndEmptyTextFirst) {
  std::vector<std::string> texts = {"Item 10", "item 9", "", "Item 9a"};
  std::vector<TGridKey> keys;
  for (const auto& t : texts) keys.push_back(Text(t));
  keys.push_back(TGridKey{});  // null
  std::sort(keys.begin(), keys.end(), [](const TGridKey& a, const TGridKey& b) { return CompareKeysNatural(a, b) < 0; });
  // Null comes before the empty text; S could not tell them apart, only Kind does.
  ASSERT_EQ(keys[0].Kind, TGridKey::kNull);
  EXPECT_EQ(keys[1].S, "");
  EXPECT_EQ(keys[2].S, "item 9");
  EXPECT_EQ(keys[3].S, "Item 9a");
  EXPECT_EQ(keys[4].S, "Item 10");
}

TEST(NaturalCompare, NumbersCompareByValue) {
  TGridKey a, b;
  a.Kind = TGridKey::kInteger;
  a.I = 5;
  b.Kind = TGridKey::kFloat;
  b.D = 4.5;
  // An integer and a float are compared as numbers, so 5 is greater than 4.5.
  EXPECT_EQ(CompareKeysNatural(a, b), 1);
  EXPECT_EQ(CompareKeysNatural(b, a), -1);
  EXPECT_EQ(CompareKeysNatural(TGridKey{}, a), -1);
  EXPECT_EQ(CompareKeysNatural(TGridKey{}, TGridKey{}), 0);
}

// The order must be a strict weak ordering for texts of any shape, or sorting is undefined:
// antisymmetric, transitive, and with "equal" transitive too.
TEST(NaturalCompare, RandomisedTransitivity) {
  // The fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 rng(20240516);
  // A small alphabet with letters in both cases makes shared beginnings and equal texts likely.
  const std::string alphabet = "aAbB0123456789 -_.zZ";
  std::uniform_int_distribution<int> len(0, 12), pick(0, static_cast<int>(alphabet.size()) - 1), longRun(0, 9);
  auto randomText = [&] {
    std::string s;
    const int n = len(rng);
    for (int i = 0; i < n; ++i) s += alphabet[static_cast<size_t>(pick(rng))];
    // About one text in ten gets 20 to 32 copies of one digit. The prefix on the next line has its
    // own draw, so a text can have both.
    if (longRun(rng) == 0) s += std::string(static_cast<size_t>(20 + len(rng)), '0' + static_cast<char>(pick(rng) % 10));
    if (longRun(rng) == 1) s = std::string(125, 'x') + s;
    return s;
  };
  std::vector<std::string> texts(300);
  for (auto& t : texts) t = randomText();
  const size_t n = texts.size();
  // The 90,000 results are stored once, because the triple loop below looks at 27 million
  // combinations.
  std::vector<std::vector<int>> cmp(n, std::vector<int>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) cmp[i][j] = Sgn(CompareNaturalText(texts[i], texts[j]));
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(cmp[i][i], 0);
    for (size_t j = 0; j < n; ++j) {
      ASSERT_EQ(cmp[i][j], -cmp[j][i]) << texts[i] << " | " << texts[j];
      for (size_t k = 0; k < n; ++k) {
        if (cmp[i][j] <= 0 && cmp[j][k] <= 0) {
          ASSERT_LE(cmp[i][k], 0) << texts[i] << " | " << texts[j] << " | " << texts[k];
          // One strict step makes the whole chain strict. If both steps are equal, the check
          // above, also run with the first and last text exchanged, leaves only equality.
          if (cmp[i][j] < 0 || cmp[j][k] < 0) {
            ASSERT_LT(cmp[i][k], 0) << texts[i] << " | " << texts[j] << " | " << texts[k];
          }
        }
      }
    }
  }
  // And std::sort with it leaves a sequence in which every pair is in order.
  std::vector<std::string> sorted = texts;
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) { return CompareNaturalText(a, b) < 0; });
  // Checking neighbours is enough, since the order has just been shown to be transitive. Equal
  // texts may stand side by side, hence "at most 0".
  for (size_t i = 0; i + 1 < sorted.size(); ++i) EXPECT_LE(CompareNaturalText(sorted[i], sorted[i + 1]), 0);
}

TEST(GridValue, TextForms) {
  EXPECT_EQ(TGridValue().AsText(), "");
  EXPECT_EQ(TGridValue::Integer(-42).AsText(), "-42");
  EXPECT_EQ(TGridValue::Float(2.5).AsText(), "2.5");
  // The short form is expected, not the digits of the nearest binary fraction.
  EXPECT_EQ(TGridValue::Float(0.1).AsText(), "0.1");
  EXPECT_EQ(TGridValue::Boolean(true).AsText(), "True");
  // The day comes first, and a time of midnight is left out.
  EXPECT_EQ(TGridValue::DateTime(*GridDate::EncodeDate(2023, 10, 5)).AsText(), "05/10/2023");
  EXPECT_EQ(TGridValue::DateTime(*GridDate::EncodeDateTime({2023, 10, 5, 14, 30, 0, 0})).AsText(), "05/10/2023 14:30:00");
}

TEST(LikeMatch, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  // The pattern must cover the whole text, ignoring case: "%" stands for any run, even an empty
  // one, and "_" for exactly one character. In "mississippi" a match of "%iss%pi" has to reach the
  // last "pi".
  const Case cases[] = {
      {"Crane ABC", "%abc", true},  {"abcdef", "%abc", false}, {"abcdef", "%abc%", true}, {"xabc", "%ABC", true},
      {"ab", "a_", true},           {"abc", "a_", false},      {"", "%", true},           {"", "%a", false},
      {"a%b", "a%b", true},         {"mississippi", "%iss%pi", true}, {"mississippi", "%iss%px", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesLike(c.text, c.pattern), c.match) << c.text << " LIKE " << c.pattern;
}
