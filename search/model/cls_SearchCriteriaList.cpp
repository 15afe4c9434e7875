/*
 * Turns a tree of search groups, criteria and "or" alternatives into JSON, XML or an SQL
 * condition, and reads both stored forms back, older versions included. A load fills a separate
 * list and hands it to Replace, which swaps it in between the two load events, so a text that
 * fails to decode leaves the current search as it was. Saving, cloning and rendering first have
 * attached editors post their values. Rendering passes one TSearchSQLContext down the tree with
 * the known fields and the day relative dates count from; an error anywhere empties the whole
 * result.
 */
#include "cls_SearchCriteriaList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cls_Json.h"
#include "cls_JsonHelpers.h"
#include "cls_NameTable.h"
#include "cls_TextCodec.h"

namespace {

// Day numbers count from 1899-12-30, which is 0; earlier days are negative and the fraction is the
// time of day.
constexpr double kFirstDate = -693593.0;   // 0001-01-01
constexpr double kLastDate = 2958465.0;    // 9999-12-31
constexpr double kFirstSqlDate = -53688.0;  // 1753-01-01: the database's first date

[[noreturn]] void TooDeep() {
  throw ESearchCriteriaError("Search groups nest deeper than " + std::to_string(MaxSearchGroupDepth) + " levels.");
}

// "yyyy-mm-dd" of a date-time's day; nullopt outside the years 1 to 9999.
std::optional<std::string> DateText(double Value) {
  // The upper bound lies one day past kLastDate because a time on the last day still belongs to
  // it: 2958465.75 passes, 2958466.0 does not. The isfinite test is needed since a NaN would slip
  // through both comparisons.
  if (!std::isfinite(Value) || Value < kFirstDate || Value >= kLastDate + 1.0) return std::nullopt;
  return DateTimeToStrISO(std::trunc(Value));
}

// Has to agree with RelativeDateToDate: a signed text is a step from today, and one starting with
// 'N' carries no sign, so it resolves to today itself. Keeping these as text lets a stored search
// move along with the calendar.
bool StartsRelative(std::string_view text) {
  return !text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == 'N');
}

// A stored date text into Value: empty is null, a relative date stays text, the rest is a
// date-time.
void DecodeDateText(std::string_view text, TSearchValue& value) {
  if (text.empty())
    value = {};
  else if (StartsRelative(text))
    value.SetText(text);
  else
    value.SetDateTime(ParseDateText(text));
}

// A stored value text by the criterion's type, built in Value's place.
void DecodeValueText(TKavlinSearchType type, std::string_view text, TSearchValue& value) {
  switch (type) {
    case KavlinSearchDate: DecodeDateText(text, value); return;
    case KavlinSearchCheck: value.SetBoolean(text == "1"); return;
    default: value.SetText(text); return;
  }
}

// By-value form for JsonValue, which may have to answer that there is no value at all.
TSearchValue DecodeValueText(TKavlinSearchType type, std::string_view text) {
  TSearchValue value;
  DecodeValueText(type, text, value);
  return value;
}

// A field-match criterion holds the other field's name: on a date field it is read as text, or
// the name would be refused as a date and the search could not load.
TKavlinSearchType ValueType(TKavlinSearchType type, TSearchOpType op) {
  return type == KavlinSearchDate && (op == sotMatchesField || op == sotDoesntMatchField) ? KavlinSearchText : type;
}

// The written form of one value by the criterion's type.
std::string EncodeValueText(TKavlinSearchType type, const TSearchValue& value) {
  // A relative date or another field's name is held as text, so it skips this branch and is
  // written unchanged: "+3 Days" is still relative after loading. A real date-time is cut to its
  // day; one outside the years DateText covers falls back to AsText.
  if (type == KavlinSearchDate && value.IsDateTime()) {
    if (auto text = DateText(value.DateTime())) return *text;
    return value.AsText();
  }
  // Brings the spellings AsBoolean knows down to 1 or 0, the form DecodeValueText reads back: a
  // text "True" is written as "1". A value that is neither true nor false falls through to its own
  // text.
  if (type == KavlinSearchCheck) {
    if (auto b = value.AsBoolean()) return *b ? "1" : "0";
  }
  return value.AsText();
}

// A member of the wrong type reads as missing.
const TJson* Member(const TJson& obj, std::string_view name) {
  // The result points into obj and lasts no longer than it does. A non-object has no members, so
  // callers need not test the kind first.
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}
const std::string* StrMember(const TJson& obj, std::string_view name) {
  const TJson* v = Member(obj, name);
  return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}
const TJson* ArrMember(const TJson& obj, std::string_view name) {
  const TJson* v = Member(obj, name);
  return v && v->is_array() ? v : nullptr;
}

// A value member: a string as it is, a number or Boolean as its JSON text, null as null;
// nullopt (missing) for an object or array.
std::optional<TSearchValue> JsonValue(const TJson& obj, std::string_view name, TKavlinSearchType type) {
  // The outcomes differ for the caller: nullopt keeps the target's present value, a JSON null
  // clears it, and a decoded value replaces it. A Data1 that is null is therefore not the same as
  // a missing Data1.
  const TJson* v = Member(obj, name);
  if (!v) return std::nullopt;
  if (v->is_null()) return TSearchValue();
  if (v->is_string()) return DecodeValueText(type, v->get_ref<const std::string&>());
  if (v->is_number() || v->is_boolean()) return DecodeValueText(type, v->dump());
  return std::nullopt;
}

// An unknown name leaves target alone, so the match type set before stays in force.
void ReadMatchType(std::string_view text, TSearchMatchType& target) {
  if (auto m = SearchMatchTypeFromName(text)) target = *m;
}

// A C string against a written name, inline: the readers compare every attribute name.
bool Is(const char* text, std::string_view name) {
  // A shorter text stops the loop at its own NUL, which no character of name equals, so nothing is
  // read past its end. The last line refuses a longer one: "Data12" matches "Data1" through the
  // loop and fails there.
  for (char c : name)
    if (*text++ != c) return false;
  return *text == 0;
}

// Element names are accepted in any case, with the cheap exact comparison tried first. Text and
// comment nodes are ruled out by their type.
bool NameIs(pugi::xml_node node, std::string_view name) {
  if (node.type() != pugi::node_element) return false;
  const char* actual = node.name();
  return Is(actual, name) || TextCodec::EqualsNoCase(actual, name);
}

// Whole 32-bit number, optionally signed; anything else is the integer conversion error.
int64_t WholeNumber(std::string_view text) {
  std::string_view digits = text;
  // from_chars accepts a minus but no plus, so the sign is taken off here and put back at the end.
  // A second sign has to be refused by hand, or the "-5" left of "--5" would convert.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The test of end refuses trailing characters, as in "12x". Converting into 64 bits leaves room
  // to compare a number above 2147483647 with the limit instead of losing it.
  if (digits.empty() || digits[0] == '+' || digits[0] == '-' || ec != std::errc() ||
      end != digits.data() + digits.size() || value > std::numeric_limits<int32_t>::max())
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return !text.empty() && text[0] == '-' ? -value : value;
}

// Version-1 "FilterType" texts: the operator and where its values are.
enum class TV1Values { Content, Number, Numbers, Date, Dates };
// One version-1 filter text, looked up without regard to case. Values says where the operands are:
// Content is the text inside the element, the other kinds are attributes, and the plural ones have
// a second operand.
struct TV1Row {
  std::string_view Text;
  TSearchOpType Op;
  TV1Values Values;
};
// The prefix decides where the operands are read, not the criterion's type, so one operator can
// occur several times: sotIsExactly stands behind Text-IsExactly, Number-IsExactly and Date-IsThe.
constexpr TV1Row kVersion1[] = {
    {"Text-Contains", sotContains, TV1Values::Content},
    {"Text-DoesntContain", sotDoesntContain, TV1Values::Content},
    {"Text-IsExactly", sotIsExactly, TV1Values::Content},
    {"Text-IsNot", sotIsNot, TV1Values::Content},
    {"Text-StartsWith", sotSatrtsWith, TV1Values::Content},
    {"Text-EndsWith", sotEndsWith, TV1Values::Content},
    {"Number-LessThan", sotIsLessThan, TV1Values::Number},
    {"Number-LessThanEqual", sotLessThanEqual, TV1Values::Number},
    {"Number-GreaterThan", sotIsGreaterThan, TV1Values::Number},
    {"Number-GreaterThanEqual", sotGreaterThanEqual, TV1Values::Number},
    {"Number-IsExactly", sotIsExactly, TV1Values::Number},
    {"Number-IsNot", sotIsNot, TV1Values::Number},
    {"Number-IsBetween", sotIsBetween, TV1Values::Numbers},
    {"Date-IsBefore", sotIsBefore, TV1Values::Date},
    {"Date-IsAfter", sotIsAfter, TV1Values::Date},
    {"Date-IsOnOrBefore", sotIsOnOrBefore, TV1Values::Date},
    {"Date-IsOnOrAfter", sorIsOnOrAfter, TV1Values::Date},
    {"Date-IsThe", sotIsExactly, TV1Values::Date},
    {"Date-IsNotThe", sotIsNot, TV1Values::Date},
    {"Date-IsBetween", sotIsBetween, TV1Values::Dates},
};

// Version-2 "FilterType" captions.
struct TV2Row {
  std::string_view Text;
  TSearchOpType Op;
};
// Two captions can share an operator, as "Is Exactly" and "Is The" do. No column for the operands
// is needed, because this version keeps them in Data1 and Data2 whatever the operator.
constexpr TV2Row kVersion2[] = {
    {"Is Exactly", sotIsExactly},
    {"Is Not", sotIsNot},
    {"Is Between", sotIsBetween},
    {"Is Blank", sotIsBlank},
    {"Is Not Blank", sotIsNotBlank},
    {"Contains", sotContains},
    {"Doesn't Contain", sotDoesntContain},
    {"Starts With", sotSatrtsWith},
    {"Ends With", sotEndsWith},
    {"Less Than", sotIsLessThan},
    {"Less Than Equal", sotLessThanEqual},
    {"Greater Than", sotIsGreaterThan},
    {"Greater Than Equal", sotGreaterThanEqual},
    {"Is Before The", sotIsBefore},
    {"Is After The", sotIsAfter},
    {"Is On Or Before The", sotIsOnOrBefore},
    {"Is On Or After The", sorIsOnOrAfter},
    {"Is The", sotIsExactly},
    {"Is Not The", sotIsNot},
};

using TXmlValue = std::optional<std::string_view>;

// "Data1" and "Data2" as found; a Check criterion has no second value.
void XmlDecodeValues(const TXmlValue& data1, const TXmlValue& data2, TKavlinSearchType type, TSearchValue& first,
                     TSearchValue& second) {
  // An absent attribute leaves its target untouched.
  if (data1) DecodeValueText(type, *data1, first);
  if (data2 && type != KavlinSearchCheck) DecodeValueText(type, *data2, second);
}

// "Data1" and "Data2" of an element, found in one pass over its attributes.
void XmlDecodeValues(pugi::xml_node node, TKavlinSearchType type, TSearchValue& first, TSearchValue& second) {
  TXmlValue data1, data2;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    // Both wanted names start with D, so one character turns most other attributes away. Testing
    // data1 and data2 before the name keeps the first of a repeated attribute.
    if (name[0] != 'D') continue;
    if (!data1 && Is(name, "Data1"))
      data1 = a.value();
    else if (!data2 && Is(name, "Data2"))
      data2 = a.value();
  }
  XmlDecodeValues(data1, data2, type, first, second);
}

// The attributes a criterion is read from, the first of each name; both readers fill it.
struct TXmlCriterionAttrs {
  // Views into the input, a decoding buffer or the document, so they have to be used before any of
  // these changes. An unset member means that the attribute is absent, which is not the same as
  // empty.
  TXmlValue Field, Secondary, Locked, Type, Operation, Data1, Data2;
};

// What every version reads alike.
void XmlDecodeCriterionHeader(TSearchCriteriaObj& c, int64_t version, const TXmlCriterionAttrs& a) {
  if (a.Field) c.PrimaryField = *a.Field;
  if (a.Secondary) c.SecondaryField = *a.Secondary;
  if (a.Locked) c.RuleLocked = TextCodec::EqualsNoCase(*a.Locked, "True");
  if (a.Type) {
    // In version 2 the text KavlinSearchModule stands for the lookup type; in other versions it
    // goes to SearchTypeFromName like the rest.
    if (version == 2 && TextCodec::EqualsNoCase(*a.Type, "KavlinSearchModule"))
      c.SearchType = KavlinSearchLookup;
    else
      c.SearchType = SearchTypeFromName(*a.Type);
  }
}

// Versions 3 and 4: the operator and the values. False for the blank operators, whose values
// and alternatives are not read.
bool XmlDecodeCriterionValues(TSearchCriteriaObj& c, const TXmlCriterionAttrs& a, TKavlinSearchType& valueType) {
  // The operator has to be set before ValueType can decide how the values are read. The chosen
  // type goes back through valueType because the caller decodes the alternatives with it; on false
  // it stays as passed in.
  if (a.Operation) c.OperationType = SearchOpTypeFromName(*a.Operation);
  if (c.OperationType == sotIsBlank || c.OperationType == sotIsNotBlank) return false;
  valueType = ValueType(c.SearchType, c.OperationType);
  XmlDecodeValues(a.Data1, a.Data2, valueType, c.Criteria1, c.Criteria2);
  return true;
}

// Reads a text in exactly the form SaveToXMLString writes it (version 4, elements back to back,
// the writer's names in their case, values with the writer's escapes) straight into a list,
// with no document in between: the stored filters read at logon are in this form. Anything
// else (another version, layout blanks, comments, other names or entities, control bytes,
// nesting beyond the cap, a value that does not decode) makes it give up, and the document
// reader takes the whole text from the start; so whatever this accepts is well-formed XML that
// the document reader would read to the same result.
class TWrittenXmlReader {
 public:
  // Keeps pointers into Text and copies nothing, so the bytes must stay in place while Read runs.
  explicit TWrittenXmlReader(std::string_view Text) : fPos(Text.data()), fEnd(Text.data() + Text.size()) {}

  // On false List may already hold part of the search, so the caller has to throw it away. A value
  // that does not convert gives the same answer here; the document reader then meets it again and
  // lets the exception out.
  bool Read(TSearchCriteriaList& List) {
    try {
      return ReadList(List);
    } catch (const EConvertError&) {
      return false;
    }
  }

 private:
  // A name's place in its array is its slot in fValues, and ReadList, Group and Criterion address
  // the slots by number, so a reordering here has to be followed there. The order is also the
  // writer's, which lets Attributes find a name at the first try.
  static constexpr std::string_view kListNames[] = {"MatchType", "Version"};
  static constexpr std::string_view kGroupNames[] = {"MatchType"};
  static constexpr std::string_view kCriterionNames[] = {"FieldName",       "SecondaryField", "KavlinSearchType",
                                                         "RuleLocked",      "SearchOperation", "DataType",
                                                         "Data1",           "Data2"};
  static constexpr std::string_view kAltNames[] = {"DataType", "Data1", "Data2"};
  // kCriterionNames is the longest of the lists, so its size is enough for all of them; Attributes
  // asserts this at compile time.
  static constexpr size_t kMaxNames = std::size(kCriterionNames);
  // The bytes a value scan stops at: its end, an escape, and what sends the text elsewhere.
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (int c = 0; c < 32; ++c) special[static_cast<size_t>(c)] = true;
    special['"'] = special['&'] = special['<'] = true;
    return special;
  }();

  bool ReadList(TSearchCriteriaList& list) {
    constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    if (Rest().starts_with(declaration)) fPos += declaration.size();
    if (!Open("SearchItems")) return false;
    bool closed = false;
    // Slot 1 is Version, which must be present and spelled exactly "4"; "04" is left to the
    // document reader.
    if (!Attributes(kListNames, closed) || !fValues[1] || *fValues[1] != "4") return false;
    if (fValues[0]) ReadMatchType(*fValues[0], list.MatchType);
    if (!closed) {
      while (!Close("SearchItems")) {
        if (!Open("SearchGroup") || !Group(*list.NewSearchGroup(), 1)) return false;
      }
    }
    // Bytes after the closing tag, even a line break, send the text to the document reader.
    return fPos == fEnd;
  }

  bool Group(TSearchGroupObj& group, int level) {
    // Gives up without throwing: the document reader reaches the same depth and raises the error
    // with its message. The cap also bounds this recursion.
    if (level > MaxSearchGroupDepth) return false;
    bool closed = false;
    if (!Attributes(kGroupNames, closed)) return false;
    if (fValues[0]) ReadMatchType(*fValues[0], group.MatchType);
    if (closed) return true;
    while (!Close("SearchGroup")) {
      // A failed Open or Close does not move fPos, so the possible tags can be tried in turn at
      // the same place.
      if (Open("SearchItem")) {
        if (!Criterion(*group.NewCriteria())) return false;
      } else if (Open("SearchGroup")) {
        if (!Group(*group.NewSearchGroup(), level + 1)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  bool Criterion(TSearchCriteriaObj& crit) {
    bool closed = false;
    if (!Attributes(kCriterionNames, closed)) return false;
    // The struct's order differs from that of the names: RuleLocked is slot 3 but comes third in
    // the struct, KavlinSearchType is slot 2 and comes fourth. Slot 5, DataType, is accepted but
    // not used, since the values are read by the search type.
    const TXmlCriterionAttrs attrs{fValues[0], fValues[1], fValues[3], fValues[2], fValues[4], fValues[6], fValues[7]};
    XmlDecodeCriterionHeader(crit, 4, attrs);
    TKavlinSearchType valueType = crit.SearchType;
    const bool withValues = XmlDecodeCriterionValues(crit, attrs, valueType);
    if (closed) return true;
    while (!Close("SearchItem")) {
      // Attributes overwrites fValues, which is harmless here because the criterion's own
      // attributes have been used up by now.
      if (!Open("OrCriteria") || !Attributes(kAltNames, closed)) return false;
      // Under a blank operator the alternatives are still parsed, so that the rest of the text is
      // checked, but none is added.
      if (withValues) {
        TSearchCriteriaOrObj* alt = crit.NewOrItem();
        XmlDecodeValues(fValues[1], fValues[2], valueType, alt->Criteria1, alt->Criteria2);
      }
      if (!closed && !Close("OrCriteria")) return false;
    }
    return true;
  }

  std::string_view Rest() const { return {fPos, static_cast<size_t>(fEnd - fPos)}; }

  // Name at At (the caller has checked that the bytes are there).
  static bool Same(const char* at, std::string_view name) { return SameBytes(at, name.data(), name.size()); }
  // Eight bytes in memory order, one bit per byte: the lowest set bit marks the first byte that
  // kSpecial holds (below 32, a quote, "&" or "<"); none is set when there is none. Bits above
  // the lowest may be wrong (borrows), so only the lowest is used.
  static uint64_t SpecialBytes(uint64_t word) {
    // below sets the top bit of a byte smaller than n: the subtraction borrows into that bit, and
    // ~w clears it for bytes that had it set before, such as those of non-ASCII UTF-8. XOR turns a
    // search for one character into a search for zero: a quote is 0x22, 0x22 XOR 0x22 is 0, and 0
    // - 1 gives 0xFF with its top bit set.
    constexpr uint64_t ones = 0x0101010101010101ULL;
    const auto below = [](uint64_t w, uint64_t n) { return (w - ones * n) & ~w & (ones * 0x80); };
    return below(word, 32) | below(word ^ (ones * '"'), 1) | below(word ^ (ones * '&'), 1) |
           below(word ^ (ones * '<'), 1);
  }
#if defined(__SSE2__)
  // Sixteen bytes at once, one bit per byte that kSpecial holds.
  static unsigned SpecialBytes16(const char* at) {
    // The load works at any address but reads a full 16 bytes, so the caller has to know that they
    // are there.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // SSE2 compares bytes for order as signed numbers, which would put UTF-8 bytes from 0x80 up
    // below 32. The unsigned maximum with 31 avoids that: it equals 31 exactly for the bytes 0 to
    // 31.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(31)), _mm_set1_epi8(31));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i amp = _mm_cmpeq_epi8(v, _mm_set1_epi8('&'));
    const __m128i lt = _mm_cmpeq_epi8(v, _mm_set1_epi8('<'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, quote), _mm_or_si128(amp, lt))));
  }
#endif
  // Eight bytes, the first in memory the lowest.
  static uint64_t Word(const char* at) {
    uint64_t word;
    // memcpy reads from any address without breaking the alignment or aliasing rules. On a
    // big-endian machine the swap puts the first byte lowest, which the rule of the lowest set bit
    // in SpecialBytes depends on.
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }

  // "<Name" followed by what may follow a name in a start tag.
  bool Open(std::string_view name) {
    // The length test covers the opening bracket, the name and one byte after it, so next lies
    // inside the text. For SearchGroup, 11 letters, that takes 13 bytes.
    if (static_cast<size_t>(fEnd - fPos) < name.size() + 2 || fPos[0] != '<' || !Same(fPos + 1, name)) return false;
    const char next = fPos[name.size() + 1];
    // Without this test, asking for SearchItem would accept the beginning of a SearchItems tag.
    if (next != ' ' && next != '/' && next != '>') return false;
    fPos += name.size() + 1;
    return true;
  }

  // Accepts the end tag without blanks in it and steps past it. On a mismatch fPos stays where it
  // was, which is why this can serve as a loop condition.
  bool Close(std::string_view name) {
    if (static_cast<size_t>(fEnd - fPos) < name.size() + 3 || fPos[0] != '<' || fPos[1] != '/' ||
        !Same(fPos + 2, name) || fPos[name.size() + 2] != '>')
      return false;
    fPos += name.size() + 3;
    return true;
  }

  // The attributes of a start tag, each a name of names at most once, up to its "/>" (Closed) or
  // ">". The values are in fValues by the name's place in names.
  template <size_t N>
  bool Attributes(const std::string_view (&names)[N], bool& closed) {
    static_assert(N <= kMaxNames);
    // Clearing first keeps a value of the element before from standing in for an attribute this
    // one lacks. Slots from N on keep their old contents and must not be read.
    for (size_t i = 0; i < N; ++i) fValues[i].reset();
    size_t next = 0;
    for (;;) {
      if (fPos == fEnd) return false;
      if (*fPos == '>') {
        ++fPos;
        closed = false;
        return true;
      }
      if (*fPos == '/') {
        if (fEnd - fPos < 2 || fPos[1] != '>') return false;
        fPos += 2;
        closed = true;
        return true;
      }
      if (*fPos != ' ') return false;
      ++fPos;
      // The writer's order is tried first: the name after the last one found.
      size_t slot = N;
      for (size_t k = 0; k < N; ++k) {
        // Goes round the list without a division: with N = 8 and next = 6 the trial order is 6, 7,
        // 0 and so on up to 5. After the last name next equals N, and k = 0 then gives slot 0.
        const size_t i = next + k < N ? next + k : next + k - N;
        if (NameHere(names[i])) {
          slot = i;
          break;
        }
      }
      // A repeated attribute is not well-formed XML, so it ends this reader instead of one of the
      // two being picked.
      if (slot == N || fValues[slot]) return false;
      fPos += names[slot].size() + 2;
      next = slot + 1;
      if (!Value(slot)) return false;
    }
  }

  // Name="  at the current place.
  bool NameHere(std::string_view name) const {
    // The strict comparison leaves room for two bytes after the name, the equals sign and the
    // quote, so both can be read.
    return static_cast<size_t>(fEnd - fPos) > name.size() + 1 && Same(fPos, name) && fPos[name.size()] == '=' &&
           fPos[name.size() + 1] == '"';
  }

  // A quoted value up to its closing quote; only the escapes the writer writes are decoded.
  // The scan runs on a local pointer: stores to fValues could alias the member, which would
  // otherwise be written back and read again at every step.
  [[gnu::always_inline]] bool Value(size_t slot) {
    const char* const start = fPos;
    const char* p = fPos;
    const char* const end = fEnd;
    bool escaped = false;
    for (;; ++p) {
#if defined(__SSE2__)
      // Blocks stay inside the text: 16 bytes are loaded while 16 are left, then 8, then single
      // bytes. After a block without a hit p moves one less than the block's size, because the
      // loop's own step adds the last byte.
      if (end - p >= 16) {
        const unsigned special = SpecialBytes16(p);
        if (special == 0) {
          p += 15;
          continue;
        }
        p += std::countr_zero(special);
      } else
#endif
      if (end - p >= 8) {
        const uint64_t special = SpecialBytes(Word(p));
        if (special == 0) {
          p += 7;
          continue;
        }
        // SpecialBytes marks a byte by its top bit, so a hit in the third byte gives bit 23, and
        // 23 / 8 = 2 bytes are skipped to reach it.
        p += std::countr_zero(special) / 8;
      } else if (p == end) {
        fPos = p;
        return false;
      } else if (!kSpecial[static_cast<unsigned char>(*p)]) {
        continue;
      }
      const char c = *p;
      if (c == '"') break;
      // A control byte or an opening bracket ends this reader. An ampersand is just noted and the
      // scan goes on, since a quote that belongs to the value is written as an escape and cannot
      // end it early.
      if (c != '&') {
        fPos = p;
        return false;
      }
      escaped = true;
    }
    const std::string_view raw(start, static_cast<size_t>(p - start));
    fPos = p + 1;
    // Without an escape the value stays a view of the input and nothing is copied.
    if (!escaped) {
      fValues[slot] = raw;
      return true;
    }
    return Unescape(slot, raw);
  }

  // Decodes into the slot's own string, whose storage is reused from one element to the next; the
  // view set at the end holds until the slot is decoded again. The single pass does not look at
  // decoded characters a second time, so an escaped ampersand followed by "lt;" stays those four
  // characters.
  [[gnu::noinline]] bool Unescape(size_t slot, std::string_view raw) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string& text = fDecoded[slot];
    text.clear();
    for (size_t i = 0; i < raw.size();) {
      if (raw[i] != '&') {
        text += raw[i++];
        continue;
      }
      const auto known = std::find_if(std::begin(entities), std::end(entities),
                                      [&](const auto& e) { return raw.substr(i).starts_with(e.first); });
      // Numeric references, which TXmlTextEmitter writes for control characters, are not in the
      // table, so a value holding one passes the text to the document reader.
      if (known == std::end(entities)) return false;
      text += known->second;
      i += known->first.size();
    }
    fValues[slot] = text;
    return true;
  }

  const char* fPos;
  const char* fEnd;
  // Overwritten by the next call of Attributes, so an element's values have to be used before its
  // children are read.
  TXmlValue fValues[kMaxNames];
  std::string fDecoded[kMaxNames];
};

// Describes a pair by its first value, or by the second when the first is null: a date criterion
// whose first value is a relative date gets "Text". The readers here go by the search type and do
// not consult it.
const char* XmlDataType(TKavlinSearchType type, const TSearchValue& first, const TSearchValue& second) {
  switch (type) {
    case KavlinSearchDate: return (first.IsNull() ? second : first).IsDateTime() ? "Date" : "Text";
    case KavlinSearchCheck:
    case KavlinSearchNumeric:
    case KavlinSearchInternalId:
    case KavlinSearchDefectSeverity:
    case KavlinSearchLookup: return "Number";
    default: return "Text";
  }
}

// The XML writers go through one of two emitters with the same calls: a pugixml document
// (SaveToXML) or the text itself (SaveToXMLString), so both forms come from one description.
class TXmlDomEmitter {
 public:
  // The last entry is the element being written. The given parent is at the bottom, so the
  // outermost Open appends to it, and each Open needs its Close to get back there.
  explicit TXmlDomEmitter(pugi::xml_node Node) { fNodes.push_back(Node); }
  void Open(const char* Name) { fNodes.push_back(fNodes.back().append_child(Name)); }
  void Attr(const char* Name, const char* Value) { fNodes.back().append_attribute(Name) = Value; }
  void Close() { fNodes.pop_back(); }

 private:
  std::vector<pugi::xml_node> fNodes;
};

// Writes the bytes pugixml's raw save writes for the same elements, straight into one string:
// no document, no per-node allocations.
class TXmlTextEmitter {
 public:
  std::string Text;

  // The start tag stays without its closing bracket until it is known whether a child follows:
  // another Open adds it, while a Close right away makes the element self-closing. Attributes
  // therefore have to be written before the first child. Name is kept as a pointer for the end
  // tag, so it must outlive the element; the writers pass literals.
  void Open(const char* Name) {
    if (fStartOpen) Text += '>';
    Text += '<';
    Text += Name;
    fOpen.push_back(Name);
    fStartOpen = true;
  }
  // A value ends at its first NUL, as a C string handed to the document would.
  void Attr(const char* Name, const char* Value) {
    Text += ' ';
    Text += Name;
    Text += "=\"";
    Escaped(Value);
    Text += '"';
  }
  // For an element a with an empty child b, the first Close finds the tag of b unfinished, makes
  // it self-closing and clears fStartOpen; the second then writes a full end tag for a.
  void Close() {
    if (fStartOpen) {
      Text += "/>";
      fStartOpen = false;
    } else {
      Text += "</";
      Text += fOpen.back();
      Text += '>';
    }
    fOpen.pop_back();
  }

 private:
  void Escaped(const char* s) {
    for (;;) {
      // Plain bytes are appended a whole run at a time. The NUL is below 32, so it stops the run
      // too, and the text before it is appended before the return.
      const char* run = s;
      while (static_cast<unsigned char>(*s) >= 32 && *s != '&' && *s != '<' && *s != '"') ++s;
      Text.append(run, static_cast<size_t>(s - run));
      const auto c = static_cast<unsigned char>(*s);
      if (c == 0) return;
      ++s;
      if (c == '&') {
        Text += "&amp;";
      } else if (c == '<') {
        Text += "&lt;";
      } else if (c == '"') {
        Text += "&quot;";
      } else {
        // What arrives here is a control character from 1 to 31, so two decimal digits are enough:
        // a tab, 9, gets the digits 09 and a line feed 10.
        const char code[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
        Text.append(code, sizeof code);
      }
    }
  }

  std::vector<const char*> fOpen;
  bool fStartOpen = false;
};

// A pair without values writes nothing, not even DataType. The second value of a Check criterion
// is left out, just as XmlDecodeValues passes over it when reading.
template <class TEmitter>
void XmlEncodeValues(TEmitter& out, TKavlinSearchType type, const TSearchValue& first, const TSearchValue& second) {
  const bool writeSecond = !second.IsNull() && type != KavlinSearchCheck;
  if (first.IsNull() && !writeSecond) return;
  out.Attr("DataType", XmlDataType(type, first, second));
  if (!first.IsNull()) out.Attr("Data1", EncodeValueText(type, first).c_str());
  if (writeSecond) out.Attr("Data2", EncodeValueText(type, second).c_str());
}

// Members go straight onto the end of the object: the writers add each name once, so the
// name search of operator[] is not needed. Name and value are built in their final place.
template <size_t N, class TValue>
void AddMember(TJson::object_t& obj, const char (&name)[N], TValue&& value) {
  // N counts the literal's closing NUL, hence N - 1. No duplicate is looked for: a name added
  // twice would be in the object twice.
  obj.emplace_back(std::piecewise_construct, std::forward_as_tuple(name, N - 1),
                   std::forward_as_tuple(std::forward<TValue>(value)));
}

// The members an object of these values gets.
size_t JsonValueCount(TKavlinSearchType type, const TSearchValue& first, const TSearchValue& second) {
  // Has to test the same conditions as JsonEncodeValues, because the callers reserve their space
  // by this count.
  return (first.IsNull() ? 0 : 1) + (!second.IsNull() && type != KavlinSearchCheck ? 1 : 0);
}

void JsonEncodeValues(TJson::object_t& obj, TKavlinSearchType type, const TSearchValue& first,
                      const TSearchValue& second) {
  if (!first.IsNull()) AddMember(obj, "Data1", EncodeValueText(type, first));
  if (!second.IsNull() && type != KavlinSearchCheck) AddMember(obj, "Data2", EncodeValueText(type, second));
}

// ---- SQL -------------------------------------------------------------------------------

enum class TFamily { None, Text, Numeric, Date, Frequency, Check };

// Picks the renderer for a type. A type not listed gets None, for which GenerateSQL writes no
// condition.
TFamily FamilyOf(TKavlinSearchType type) {
  switch (type) {
    case KavlinSearchText:
    case KavlinSearchPickList: return TFamily::Text;
    case KavlinSearchNumeric:
    case KavlinSearchInternalId:
    case KavlinSearchDefectSeverity:
    case KavlinSearchLookup: return TFamily::Numeric;
    case KavlinSearchDate: return TFamily::Date;
    case KavlinSearchFrequency: return TFamily::Frequency;
    case KavlinSearchCheck: return TFamily::Check;
    default: return TFamily::None;
  }
}

// Doubles single quotes for use inside an SQL literal, so it's becomes it''s. The surrounding
// quotes are left to the caller.
std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

bool IsMatchOp(TSearchOpType op) { return op == sotMatchesField || op == sotDoesntMatchField; }

// One alternative's condition; false on a failure (the criterion then renders nothing).
struct TAltRenderer {
  const TSearchSQLContext& Context;
  const TSearchCriteriaObj& Crit;
  const std::string& F;

  // In a field match the first value is a column name that goes into the SQL without quotes, so it
  // has to be one of the context's field names. g is filled even when the answer is false.
  bool Other(const TSearchValue& v1, std::string& g) const {
    g = v1.AsText();
    return Context.IsFieldName(g);
  }

  bool Text(const TSearchValue& v1, std::string& out) const {
    const TSearchOpType op = Crit.OperationType;
    if (IsMatchOp(op)) {
      std::string g;
      if (!Other(v1, g)) return false;
      // With COALESCE on both sides two null columns compare as equal; a bare comparison would be
      // unknown and the row would drop out.
      out += "COALESCE(" + F + ", '') " + (op == sotMatchesField ? "=" : "<>") + " COALESCE(" + g + ", '')";
      return true;
    }
    const std::string q = Quoted(v1.AsText());
    // Memo fields are compared with like where others use an equals sign: field Notes, operator
    // sotIsExactly and value abc give COALESCE (Notes,'') like 'abc'.
    const bool memo = Crit.IsMemoField;
    switch (op) {
      case sotIsExactly:
      case sotIsNot: {
        const bool is = op == sotIsExactly;
        if (q.empty())
          out += "COALESCE(" + F + ", '') " + (is ? "=" : "<>") + " ''";
        else
          out += "COALESCE (" + F + ",'') " + (memo ? (is ? "like" : "not like") : (is ? "=" : "<>")) + " '" + q + "'";
        break;
      }
      case sotIsBlank: out += "COALESCE(" + F + ", '') " + (memo ? "like" : "=") + " ''"; break;
      case sotIsNotBlank: out += "COALESCE(" + F + ", '') " + (memo ? "not like" : "<>") + " ''"; break;
      case sotContains: out += "COALESCE (" + F + ",'') LIKE '%" + q + "%'"; break;
      case sotDoesntContain: out += "COALESCE (" + F + ",'') NOT LIKE '%" + q + "%'"; break;
      case sotSatrtsWith: out += F + " LIKE '" + q + "%'"; break;
      case sotEndsWith: out += F + " LIKE '%" + q + "'"; break;
      case sotDoesntStartWith: out += F + " NOT LIKE '" + q + "%'"; break;
      case sotDoesntEndWith: out += F + " NOT LIKE '%" + q + "'"; break;
      default: break;
    }
    return true;
  }

  // A nullptr tells Number that the operator is no plain comparison, so it goes on to look for
  // sotIsBetween.
  static const char* Comparison(TSearchOpType op) {
    switch (op) {
      case sotIsExactly: return "=";
      case sotIsNot: return "<>";
      case sotIsLessThan: return "<";
      case sotIsGreaterThan: return ">";
      case sotLessThanEqual: return "<=";
      case sotGreaterThanEqual: return ">=";
      default: return nullptr;
    }
  }

  // Numeric and frequency: Wrap puts a value or field into its comparable form.
  bool Number(const TSearchValue& v1, const TSearchValue& v2, bool frequency, std::string& out) const {
    const TSearchOpType op = Crit.OperationType;
    // For a frequency both sides go through the same database function, so they are compared in
    // one unit: field Cycle, operator sotIsLessThan and value 7 give dbo.FrequencyAsDays(Cycle) <
    // dbo.FrequencyAsDays('7').
    auto field = [&](const std::string& name) { return frequency ? "dbo.FrequencyAsDays(" + name + ")" : name; };
    auto value = [&](const std::string& text) {
      return frequency ? "dbo.FrequencyAsDays('" + Quoted(text) + "')" : text;
    };
    if (op == sotIsBlank || op == sotIsNotBlank) {
      out += F + (op == sotIsBlank ? " IS NULL" : " IS NOT NULL");
      return true;
    }
    if (IsMatchOp(op)) {
      std::string g;
      if (!Other(v1, g)) return false;
      out += field(F) + (op == sotMatchesField ? " = " : " <> ") + field(g);
      return true;
    }
    if (const char* cmp = Comparison(op)) {
      const std::string t1 = v1.AsText();
      // The numeric family puts this text into the SQL without quotes, so nothing but a plain
      // number may pass. A null value gives an empty text, which has no digit and makes the
      // criterion an error as well.
      if (!IsSearchNumberText(t1)) return false;
      out += field(F) + " " + cmp + " " + value(t1);
    } else if (op == sotIsBetween) {
      const std::string t1 = v1.AsText(), t2 = v2.AsText();
      if (!IsSearchNumberText(t1) || !IsSearchNumberText(t2)) return false;
      out += field(F) + " BETWEEN " + value(t1) + " AND " + value(t2);
    }
    return true;
  }

  // A value's date: null is day zero, a date-time itself, anything else a relative date.
  bool DateOf(const TSearchValue& v, std::string& text) const {
    // Stays 0.0 for a null value.
    double date = 0.0;
    if (v.IsDateTime()) {
      date = v.DateTime();
    } else if (!v.IsNull()) {
      try {
        // A text without a step resolves to the context's own day. A step that leaves the calendar
        // or has a bad count throws, which becomes a failed criterion instead of an exception out
        // of the renderer.
        date = RelativeDateToDate(v.AsText(), Context.Today);
      } catch (const EConvertError&) {
        return false;
      }
    }
    auto formatted = DateText(date);
    // The database's date range starts later than the one DateText covers, so an earlier day is
    // refused here and not in the running query. Truncating first lets a date-time count by its
    // day.
    if (!formatted || std::trunc(date) < kFirstSqlDate) return false;
    text = std::move(*formatted);
    return true;
  }

  bool Date(const TSearchValue& v1, const TSearchValue& v2, std::string& out) const {
    const TSearchOpType op = Crit.OperationType;
    if (op == sotIsBlank || op == sotIsNotBlank) {
      out += F + (op == sotIsBlank ? " IS NULL" : " IS NOT NULL");
      return true;
    }
    if (IsMatchOp(op)) {
      std::string g;
      if (!Other(v1, g)) return false;
      out += "COALESCE(" + F + ", '') " + (op == sotMatchesField ? "=" : "<>") + " COALESCE(" + g + ", '')";
      return true;
    }
    const bool exclude = Context.ExcludeBlankDates;
    // With ExcludeBlankDates the bare column is compared, so a null date makes the condition
    // unknown and the row drops out. Otherwise COALESCE replaces the null first and the row takes
    // part in the comparison.
    const std::string f = exclude ? F : "COALESCE(" + F + ",'')";
    // These texts end in the opening quote of the date literal; the line after the switch adds the
    // date and the closing quote. Between needs two dates and returns from its own case.
    const char* cmp = nullptr;
    switch (op) {
      case sotIsExactly: cmp = exclude ? "= '" : " = '"; break;
      case sotIsNot: cmp = exclude ? "<> '" : " <> '"; break;
      case sotIsBefore: cmp = " < '"; break;
      case sotIsAfter: cmp = exclude ? "> '" : " > '"; break;
      case sotIsOnOrBefore: cmp = exclude ? "<= '" : " <= '"; break;
      case sorIsOnOrAfter: cmp = exclude ? ">= '" : " >= '"; break;
      case sotIsBetween: {
        std::string t1, t2;
        if (!DateOf(v1, t1) || !DateOf(v2, t2)) return false;
        out += f + " BETWEEN '" + t1 + "' AND '" + t2 + "'";
        return true;
      }
      default: return true;
    }
    std::string t1;
    if (!DateOf(v1, t1)) return false;
    out += f + cmp + t1 + "'";
    return true;
  }

  bool Check(std::string& out) const {
    // Another operator on a Check field gives no condition and no error.
    if (Crit.OperationType != sotIsExactly) return true;
    const std::optional<bool> value = Crit.Criteria1.AsBoolean();
    if (!value) return false;
    const int n = Crit.CheckBitPos;
    // A position of -1 tests the column as a whole; 1 to 32 picks one bit of it, and other
    // positions are an error.
    if (n == -1) {
      out += "COALESCE(" + F + ", 0) = " + (*value ? "1" : "0");
    } else if (n >= 1 && n <= 32) {
      // Bits count from 1: position 3 gives 1 << 2 = 4, so a ticked value tests (COALESCE(F, 0) &
      // 4) <> 0 in effect. The shift is done unsigned because position 32 reaches the sign bit;
      // the cast then makes it -2147483648, which fits a signed 32-bit column.
      const auto mask = static_cast<int32_t>(static_cast<uint32_t>(1) << (n - 1));
      out += "(COALESCE(" + F + ", 0) & " + std::to_string(mask) + (*value ? " <> 0)" : " = 0)");
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

// ---- Values and dates ---------------------------------------------------------------------

TSearchValue TSearchValue::FromText(std::string Value) {
  TSearchValue v;
  v.fValue = std::move(Value);
  return v;
}
TSearchValue TSearchValue::FromDateTime(double Value) {
  TSearchValue v;
  // The TDate wrapper is what lets the variant tell a date-time from a plain number, both being
  // doubles.
  v.fValue = TDate{Value};
  return v;
}
TSearchValue TSearchValue::FromBoolean(bool Value) {
  TSearchValue v;
  v.fValue = Value;
  return v;
}
TSearchValue TSearchValue::FromNumber(double Value) {
  TSearchValue v;
  v.fValue = Value;
  return v;
}

// The 0.0 for another kind is also a valid date, day zero, so ask IsDateTime first where the
// difference matters.
double TSearchValue::DateTime() const {
  const auto* d = std::get_if<TDate>(&fValue);
  return d ? d->Value : 0.0;
}

std::string TSearchValue::AsText() const {
  switch (Kind()) {
    case TKind::Null: return {};
    case TKind::Text: return std::get<std::string>(fValue);
    case TKind::DateTime:
      // A date that cannot be formatted gives an empty text, so savers and renderers need not
      // expect an exception from here.
      try {
        return DateTimeToStrISO(std::get<TDate>(fValue).Value);
      } catch (const EConvertError&) {
        return {};
      }
    case TKind::Boolean: return std::get<bool>(fValue) ? "True" : "False";
    case TKind::Number: {
      char text[64];
      // Gives the shortest text that reads back as the same double, with a point in every locale:
      // 2.5 stays "2.5". Very large numbers come out with an exponent, such as 1e+30, which
      // IsSearchNumberText refuses.
      const auto [end, ec] = std::to_chars(text, text + sizeof text, std::get<double>(fValue));
      return ec == std::errc() ? std::string(text, end) : std::string();
    }
  }
  return {};
}

std::optional<bool> TSearchValue::AsBoolean() const {
  // nullopt means neither true nor false: a null, a date-time or a text other than the four
  // spellings below. Callers decide whether that is an error.
  switch (Kind()) {
    case TKind::Boolean: return std::get<bool>(fValue);
    case TKind::Number: return std::get<double>(fValue) != 0.0;
    case TKind::Text: {
      const std::string& t = std::get<std::string>(fValue);
      if (t == "1" || TextCodec::EqualsNoCase(t, "True")) return true;
      if (t == "0" || TextCodec::EqualsNoCase(t, "False")) return false;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

double ParseDateText(std::string_view Text) { return StrToDateTimeISO(Text); }

double RelativeDateToDate(std::string_view Text, double Today) {
  if (!std::isfinite(Today) || Today < kFirstDate || Today >= kLastDate + 1.0)
    throw EConvertError("Invalid date value");
  const double today = std::trunc(Today);
  // A text without a sign, a blank or a known unit letter means today and is no error. The unit is
  // looked at before the count, so a bad count throws just when the unit is valid.
  if (Text.empty() || (Text[0] != '+' && Text[0] != '-')) return today;
  const size_t blank = Text.find(' ');
  if (blank == std::string_view::npos) return today;
  // With "+3 Days" and Today at 45000.6, today is 45000, the blank is at index 2, countText is "3"
  // and unit is "Days", which gives 45003. The unit goes by its first letter, in upper case.
  const std::string_view countText = Text.substr(1, blank - 1);
  const std::string_view unit = Text.substr(blank + 1);
  if (unit.empty() || (unit[0] != 'D' && unit[0] != 'W' && unit[0] != 'M' && unit[0] != 'Y')) return today;
  int64_t count = WholeNumber(countText);
  if (Text[0] == '-') count = -count;
  // Beyond this many days or months no step stays inside the years 1 to 9999.
  constexpr int64_t kSpan = 4000000;
  if (count < -kSpan || count > kSpan) throw EConvertError("Invalid argument to date encode");
  double result = today;
  switch (unit[0]) {
    case 'D': result = today + static_cast<double>(count); break;
    case 'W': result = today + static_cast<double>(count * 7); break;
    // Months and years have no fixed length in days, so these steps go by the calendar, a year as
    // twelve months.
    case 'M': return IncDateMonths(today, count);
    case 'Y': return IncDateMonths(today, count * 12);
  }
  // A count within kSpan can still lead outside the calendar, since it is added to today and a
  // week counts seven days, so the result is checked itself.
  if (result < kFirstDate || result > kLastDate) throw EConvertError("Invalid argument to date encode");
  return result;
}

// Takes the calendar day from local time, so it changes at local midnight. Going through a date
// text without a time yields a whole day number.
double DateToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return StrToDateTimeISO(text);
}

TSearchSQLContext::TSearchSQLContext(const TSearchFieldList& Fields, bool AExcludeBlankDates, double AToday)
    : ExcludeBlankDates(AExcludeBlankDates), Today(AToday) {
  // The secondary fields are computed texts: keep them so the views stay valid.
  fOwned.reserve(static_cast<size_t>(Fields.Count()));
  // This loop finishes before the next one refers to the strings. Were fOwned to grow afterwards,
  // a short text would move along with its string object and leave a view of it dangling.
  for (int i = 0; i < Fields.Count(); ++i) fOwned.push_back(Fields.Items(i)->SecondaryField());
  for (int i = 0; i < Fields.Count(); ++i) {
    const std::string& name = Fields.Items(i)->FieldName;
    // Plain names go into both sets, the computed texts into fExpressions alone.
    fNames.insert(name);
    fExpressions.insert(name);
    fExpressions.insert(fOwned[static_cast<size_t>(i)]);
  }
}

// ---- Nodes --------------------------------------------------------------------------------

std::unique_ptr<TSearchCriteriaOrObj> TSearchCriteriaOrObj::NewClone() const {
  auto clone = std::make_unique<TSearchCriteriaOrObj>();
  clone->Criteria1 = Criteria1;
  clone->Criteria2 = Criteria2;
  return clone;
}

// The members start at the values Reset gives them.
TSearchCriteriaObj::TSearchCriteriaObj() : TSearchCriteriaBase(sTypeCriteria) {}

// Returns the criterion to its constructed values but leaves an attached editor attached. The
// alternatives are destroyed, so pointers obtained from NewOrItem end here.
void TSearchCriteriaObj::Reset() {
  PrimaryField.clear();
  SecondaryField.clear();
  SearchType = KavlinSearchNone;
  OperationType = sotNone;
  Criteria1 = {};
  Criteria2 = {};
  IsMemoField = false;
  CheckBitPos = -1;
  RuleLocked = false;
  fOrList.clear();
}

// Cloning, saving and rendering start with this, so that they work on what the editor holds;
// without an editor the stored values are already current.
void TSearchCriteriaObj::UpdateValuesFromEditors() {
  if (fEditor) fEditor->PostEditValues();
}

// Not const, because the editor's values are posted into this criterion first. The copy gets
// alternatives of its own, and the link to the editor is not carried over.
std::unique_ptr<TSearchCriteriaObj> TSearchCriteriaObj::NewClone() {
  UpdateValuesFromEditors();
  auto clone = std::make_unique<TSearchCriteriaObj>();
  clone->PrimaryField = PrimaryField;
  clone->SecondaryField = SecondaryField;
  clone->SearchType = SearchType;
  clone->OperationType = OperationType;
  clone->Criteria1 = Criteria1;
  clone->Criteria2 = Criteria2;
  clone->IsMemoField = IsMemoField;
  clone->CheckBitPos = CheckBitPos;
  clone->RuleLocked = RuleLocked;
  clone->fOrList.reserve(fOrList.size());
  for (const auto& alt : fOrList) clone->fOrList.push_back(alt->NewClone());
  return clone;
}

// The criterion keeps ownership. The pointer survives later additions, because the growing vector
// moves its unique_ptrs and not the objects they hold.
TSearchCriteriaOrObj* TSearchCriteriaObj::NewOrItem() {
  // Alternatives mostly come in twos: one allocation for both.
  if (fOrList.capacity() == 0) fOrList.reserve(2);
  fOrList.push_back(std::make_unique<TSearchCriteriaOrObj>());
  return fOrList.back().get();
}

// Compares addresses, so an alternative of another criterion, or null, changes nothing. A match is
// destroyed, and Value must not be used afterwards.
void TSearchCriteriaObj::RemoveOrItem(const TSearchCriteriaOrObj* Value) {
  std::erase_if(fOrList, [Value](const auto& alt) { return alt.get() == Value; });
}

TSearchGroupObj::TSearchGroupObj() : TSearchCriteriaBase(sTypeGroup) {}

void TSearchGroupObj::UpdateValuesFromEditors() {
  if (fEditor) fEditor->PostEditValues();
}

// The group owns the new child; the returned pointer holds until the child is removed or the group
// goes. Children are appended, so they keep the order in which they were made.
TSearchCriteriaObj* TSearchGroupObj::NewCriteria() {
  if (fChildList.capacity() == 0) fChildList.reserve(4);
  auto* crit = new TSearchCriteriaObj();
  fChildList.emplace_back(crit);
  return crit;
}

TSearchGroupObj* TSearchGroupObj::NewSearchGroup() {
  auto* group = new TSearchGroupObj();
  fChildList.emplace_back(group);
  return group;
}

// Looks at direct children only: a criterion inside a nested group is not found from here. A match
// is destroyed together with its alternatives.
void TSearchGroupObj::RemoveCriteria(const TSearchCriteriaObj* Value) {
  std::erase_if(fChildList, [Value](const auto& child) { return child.get() == Value; });
}

void TSearchGroupObj::RemoveGroup(const TSearchGroupObj* Value) {
  std::erase_if(fChildList, [Value](const auto& child) { return child.get() == Value; });
}

// A deep copy: children are cloned in order and post their own editors on the way, so the copy
// matches what the screen shows.
std::unique_ptr<TSearchGroupObj> TSearchGroupObj::NewClone() {
  UpdateValuesFromEditors();
  auto clone = std::make_unique<TSearchGroupObj>();
  clone->MatchType = MatchType;
  clone->fChildList.reserve(fChildList.size());
  for (const auto& child : fChildList) {
    // The tag is set by the two constructors, sTypeCriteria or sTypeGroup, and it is what makes
    // the static_cast valid here and in the other walks over the children.
    if (child->ObjectType() == sTypeCriteria)
      clone->fChildList.push_back(static_cast<TSearchCriteriaObj&>(*child).NewClone());
    else
      clone->fChildList.push_back(static_cast<TSearchGroupObj&>(*child).NewClone());
  }
  return clone;
}

// Counts criteria that have a field name, those in nested groups included. A row without one is
// also passed over by XMLWrite and GenerateSQL.
int TSearchGroupObj::ActualCriteriaCount() const {
  int count = 0;
  for (const auto& child : fChildList) {
    if (child->ObjectType() == sTypeCriteria)
      count += static_cast<const TSearchCriteriaObj&>(*child).FieldName().empty() ? 0 : 1;
    else
      count += static_cast<const TSearchGroupObj&>(*child).ActualCriteriaCount();
  }
  return count;
}

// Reaches the criteria of nested groups too. It marks those present now; a criterion added later
// starts unlocked.
void TSearchGroupObj::LockDownRules() {
  for (const auto& child : fChildList) {
    if (child->ObjectType() == sTypeCriteria)
      static_cast<TSearchCriteriaObj&>(*child).RuleLocked = true;
    else
      static_cast<TSearchGroupObj&>(*child).LockDownRules();
  }
}

void TSearchGroupObj::UnLockRules() {
  for (const auto& child : fChildList) {
    if (child->ObjectType() == sTypeCriteria)
      static_cast<TSearchCriteriaObj&>(*child).RuleLocked = false;
    else
      static_cast<TSearchGroupObj&>(*child).UnLockRules();
  }
}

// ---- JSON ---------------------------------------------------------------------------------

bool IsSearchNumberText(std::string_view Text) {
  // A leading minus, one point and at least one digit are accepted, so "-.5" and "5." pass. "+5",
  // "1e3", "1,000", a lone "-" and an empty text do not.
  size_t i = Text.starts_with('-') ? 1 : 0;
  bool digit = false, point = false;
  for (; i < Text.size(); ++i) {
    if (Text[i] >= '0' && Text[i] <= '9') {
      digit = true;
    } else if (Text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

TJson TSearchCriteriaObj::JSONEncode() {
  UpdateValuesFromEditors();
  TJson result(TJson::value_t::object);
  auto& obj = result.get_ref<TJson::object_t&>();
  // Counts the members added below, four fixed ones and the optional ones, so that the object is
  // allocated once.
  obj.reserve(4 + (SecondaryField.empty() ? 0 : 1) + JsonValueCount(SearchType, Criteria1, Criteria2) +
              (fOrList.empty() ? 0 : 1));
  AddMember(obj, "FieldName", PrimaryField);
  if (!SecondaryField.empty()) AddMember(obj, "SecondaryField", SecondaryField);
  AddMember(obj, "KavlinSearchType", SearchTypeName(SearchType));
  AddMember(obj, "RuleLocked", RuleLocked);
  AddMember(obj, "SearchOperation", SearchOpTypeName(OperationType));
  JsonEncodeValues(obj, SearchType, Criteria1, Criteria2);
  if (!fOrList.empty()) {
    AddMember(obj, "OrCriteria", TJson::value_t::array);
    // Taken after the last member has been added, so obj no longer grows while alts refers into
    // it.
    auto& alts = obj.back().second.get_ref<TJson::array_t&>();
    alts.reserve(fOrList.size());
    for (const auto& alt : fOrList) {
      auto& item = alts.emplace_back(TJson::value_t::object).get_ref<TJson::object_t&>();
      item.reserve(JsonValueCount(SearchType, alt->Criteria1, alt->Criteria2));
      JsonEncodeValues(item, SearchType, alt->Criteria1, alt->Criteria2);
    }
  }
  return result;
}

void TSearchCriteriaObj::JSONDecode(int64_t DataVersion, const TJson& CriteriaObjJSON) {
  // Version 4 reads a criterion just as version 3 does; the two differ in how the list holds its
  // groups.
  if (DataVersion != 3 && DataVersion != 4)
    throw ESearchCriteriaError("Data version " + std::to_string(DataVersion) + " not supported.");
  if (auto s = StrMember(CriteriaObjJSON, "FieldName")) PrimaryField = *s;
  if (auto s = StrMember(CriteriaObjJSON, "SecondaryField")) SecondaryField = *s;
  if (auto s = StrMember(CriteriaObjJSON, "KavlinSearchType")) SearchType = SearchTypeFromName(*s);
  if (auto v = Member(CriteriaObjJSON, "RuleLocked"); v && v->is_boolean()) RuleLocked = v->get<bool>();
  if (auto s = StrMember(CriteriaObjJSON, "SearchOperation")) OperationType = SearchOpTypeFromName(*s);
  // Type and operator have to be read before this point, since both decide how the values are
  // decoded. The alternatives use the same choice.
  const TKavlinSearchType valueType = ValueType(SearchType, OperationType);
  if (auto v = JsonValue(CriteriaObjJSON, "Data1", valueType)) Criteria1 = std::move(*v);
  if (auto v = JsonValue(CriteriaObjJSON, "Data2", valueType)) Criteria2 = std::move(*v);
  if (const TJson* alts = ArrMember(CriteriaObjJSON, "OrCriteria")) {
    for (const TJson& item : *alts) {
      if (!item.is_object()) continue;
      // An object without values still makes an alternative, which matches the empty object
      // JSONEncode writes for one.
      TSearchCriteriaOrObj* alt = NewOrItem();
      if (auto v = JsonValue(item, "Data1", valueType)) alt->Criteria1 = std::move(*v);
      if (auto v = JsonValue(item, "Data2", valueType)) alt->Criteria2 = std::move(*v);
    }
  }
}

TJson TSearchGroupObj::JSONEncode() {
  UpdateValuesFromEditors();
  TJson result(TJson::value_t::object);
  auto& obj = result.get_ref<TJson::object_t&>();
  size_t groupCount = 0;
  // Children are stored in two arrays, criteria and groups, with the order kept within each; how
  // the two were interleaved is not recorded. Both linking operators give the same result in
  // either order.
  for (const auto& child : fChildList) groupCount += child->ObjectType() == sTypeGroup ? 1 : 0;
  const size_t criteriaCount = fChildList.size() - groupCount;
  // Room for the members added below is taken at once, so adding SearchGroup does not reallocate
  // obj while criteria already points into it.
  obj.reserve(1 + (criteriaCount ? 1 : 0) + (groupCount ? 1 : 0));
  AddMember(obj, "MatchType", SearchMatchTypeName(MatchType));
  TJson::array_t* criteria = nullptr;
  TJson::array_t* groups = nullptr;
  if (criteriaCount) {
    AddMember(obj, "CriteriaArray", TJson::value_t::array);
    criteria = &obj.back().second.get_ref<TJson::array_t&>();
    criteria->reserve(criteriaCount);
  }
  if (groupCount) {
    AddMember(obj, "SearchGroup", TJson::value_t::array);
    groups = &obj.back().second.get_ref<TJson::array_t&>();
    groups->reserve(groupCount);
  }
  // The two pointers are set whenever a child of their kind exists, because the counts above come
  // from this same list.
  for (const auto& child : fChildList) {
    if (child->ObjectType() == sTypeCriteria)
      criteria->push_back(static_cast<TSearchCriteriaObj&>(*child).JSONEncode());
    else
      groups->push_back(static_cast<TSearchGroupObj&>(*child).JSONEncode());
  }
  return result;
}

void TSearchGroupObj::JSONDecode(int64_t DataVersion, const TJson& GroupObjJSON, int Level) {
  // Checked before anything is read, which bounds the recursion by the cap and not by the input.
  if (Level > MaxSearchGroupDepth) TooDeep();
  if (auto s = StrMember(GroupObjJSON, "MatchType")) ReadMatchType(*s, MatchType);
  if (const TJson* items = ArrMember(GroupObjJSON, "CriteriaArray")) {
    for (const TJson& item : *items) {
      if (!item.is_object()) continue;
      auto crit = std::make_unique<TSearchCriteriaObj>();
      // Decoded before it joins the list, so an exception leaves no half-read child behind.
      crit->JSONDecode(DataVersion, item);
      fChildList.push_back(std::move(crit));
    }
  }
  if (const TJson* items = ArrMember(GroupObjJSON, "SearchGroup")) {
    for (const TJson& item : *items) {
      if (!item.is_object()) continue;
      auto group = std::make_unique<TSearchGroupObj>();
      group->JSONDecode(DataVersion, item, Level + 1);
      fChildList.push_back(std::move(group));
    }
  }
}

// Writes the version 4 layout, with the groups in an array directly under the list, which is the
// first branch of LoadFromJsonObject.
TJson TSearchCriteriaList::SaveAsJson() {
  TJson result(TJson::value_t::object);
  auto& obj = result.get_ref<TJson::object_t&>();
  obj.reserve(3);
  AddMember(obj, "MatchType", SearchMatchTypeName(MatchType));
  AddMember(obj, "Version", 4);
  AddMember(obj, "SearchGroup", TJson::value_t::array);
  auto& groups = obj.back().second.get_ref<TJson::array_t&>();
  groups.reserve(fGroups.size());
  for (const auto& group : fGroups) groups.push_back(group->JSONEncode());
  return result;
}

void TSearchCriteriaList::SaveToJsonObject(TJson& ParentObjJSON) {
  // A parent that is no object is replaced by an empty one. An existing object keeps its other
  // members and has SearchCriteria overwritten.
  if (!ParentObjJSON.is_object()) ParentObjJSON = TJson::object();
  ParentObjJSON["SearchCriteria"] = SaveAsJson();
}

std::string TSearchCriteriaList::SaveToJsonString() {
  TJson holder = TJson::object();
  SaveToJsonObject(holder);
  // Indents by two blanks and escapes everything outside ASCII. With replace, bytes that are not
  // valid UTF-8 become replacement characters where the default would throw.
  return holder.dump(2, ' ', true, TJson::error_handler_t::replace);
}

void TSearchCriteriaList::LoadFromJsonObject(const TJson* SearchObjJSON) {
  TSearchCriteriaList loaded;
  // Starting from the current match type means that a search without one, or with an unknown name,
  // keeps it.
  loaded.MatchType = MatchType;
  if (SearchObjJSON && SearchObjJSON->is_object()) {
    const TJson& search = *SearchObjJSON;
    if (auto s = StrMember(search, "MatchType")) ReadMatchType(*s, loaded.MatchType);
    const int64_t version = Json::Int(search, "Version", 1);
    // From version 4 on the groups are in SearchGroup. A version above 4 gets as far as its first
    // criterion, whose JSONDecode refuses it.
    if (version >= 4) {
      if (const TJson* groups = ArrMember(search, "SearchGroup")) {
        for (const TJson& item : *groups) {
          if (!item.is_object()) continue;
          auto group = std::make_unique<TSearchGroupObj>();
          group->JSONDecode(version, item);
          loaded.fGroups.push_back(std::move(group));
        }
      }
    } else if (version == 3 && ArrMember(search, "CriteriaArray")) {
      // Version 3 has its criteria directly in the search object, which is read as one group, so
      // its MatchType goes to the list and to that group. Lower versions, and a missing Version,
      // which counts as 1, give an empty list.
      auto group = std::make_unique<TSearchGroupObj>();
      group->JSONDecode(version, search);
      loaded.fGroups.push_back(std::move(group));
    }
  }
  Replace(loaded);
}

void TSearchCriteriaList::LoadFromJsonString(std::string_view JSONString) {
  const std::optional<TJson> parsed = Json::TryParse(JSONString);
  if (!parsed || !parsed->is_object()) throw ESearchCriteriaError("The search criteria are not a JSON object.");
  // An object without a SearchCriteria object is no error: null is passed on and the list ends up
  // empty. Text that is not a JSON object throws before the list is touched.
  const TJson* search = Member(*parsed, "SearchCriteria");
  LoadFromJsonObject(search && search->is_object() ? search : nullptr);
}

// ---- XML ----------------------------------------------------------------------------------

void TSearchCriteriaObj::XMLEncode(pugi::xml_node ParentNode) {
  TXmlDomEmitter out(ParentNode);
  XMLWrite(out);
}

// The one description of a criterion's XML, used with both emitters. Its order of attributes is
// the one TWrittenXmlReader tries first.
template <class TEmitter>
void TSearchCriteriaObj::XMLWrite(TEmitter& Out) {
  // A row without a field is left out of the XML altogether.
  if (FieldName().empty()) return;
  UpdateValuesFromEditors();
  Out.Open("SearchItem");
  Out.Attr("FieldName", PrimaryField.c_str());
  if (!SecondaryField.empty()) Out.Attr("SecondaryField", SecondaryField.c_str());
  // The emitter takes a C string, so the names returned here and for the operator have to end in a
  // NUL.
  Out.Attr("KavlinSearchType", SearchTypeName(SearchType).data());
  Out.Attr("RuleLocked", RuleLocked ? "True" : "False");
  Out.Attr("SearchOperation", SearchOpTypeName(OperationType).data());
  XmlEncodeValues(Out, SearchType, Criteria1, Criteria2);
  for (const auto& alt : fOrList) {
    Out.Open("OrCriteria");
    XmlEncodeValues(Out, SearchType, alt->Criteria1, alt->Criteria2);
    Out.Close();
  }
  Out.Close();
}

void TSearchCriteriaObj::XMLDecode(int64_t XMLVersion, pugi::xml_node ParentNode) {
  if (XMLVersion < 1 || XMLVersion > 4) return;
  // The first of each name, found in one pass over the attributes.
  TXmlCriterionAttrs attrs;
  for (pugi::xml_attribute a = ParentNode.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    // Branching on the first letter spares most of the name comparisons. Names are matched in
    // their exact case, and the first of a repeated attribute counts.
    switch (name[0]) {
      case 'F':
        if (!attrs.Field && Is(name, "FieldName")) attrs.Field = a.value();
        break;
      case 'S':
        if (!attrs.Secondary && Is(name, "SecondaryField"))
          attrs.Secondary = a.value();
        else if (!attrs.Operation && Is(name, "SearchOperation"))
          attrs.Operation = a.value();
        break;
      case 'R':
        if (!attrs.Locked && Is(name, "RuleLocked")) attrs.Locked = a.value();
        break;
      case 'K':
        if (!attrs.Type && Is(name, "KavlinSearchType")) attrs.Type = a.value();
        break;
      case 'D':
        if (!attrs.Data1 && Is(name, "Data1"))
          attrs.Data1 = a.value();
        else if (!attrs.Data2 && Is(name, "Data2"))
          attrs.Data2 = a.value();
        break;
      default: break;
    }
  }
  XmlDecodeCriterionHeader(*this, XMLVersion, attrs);
  if (XMLVersion == 1) {
    XMLDecodeVersion1(ParentNode);
  } else if (XMLVersion == 2) {
    XMLDecodeVersion2(ParentNode);
  } else {
    TKavlinSearchType valueType = SearchType;
    if (!XmlDecodeCriterionValues(*this, attrs, valueType)) return;
    // Reached just for operators that take values, because a blank operator has returned above.
    // The alternatives are decoded with the type chosen for the main values.
    for (pugi::xml_node child = ParentNode.first_child(); child; child = child.next_sibling()) {
      if (!NameIs(child, "OrCriteria")) continue;
      TSearchCriteriaOrObj* alt = NewOrItem();
      XmlDecodeValues(child, valueType, alt->Criteria1, alt->Criteria2);
    }
  }
}

// The filter text is matched against kVersion1. A text not in the table leaves operator and values
// as they are, while the header read before stays in place.
void TSearchCriteriaObj::XMLDecodeVersion1(pugi::xml_node Node) {
  const char* filter = Node.attribute("FilterType").value();
  for (const TV1Row& row : kVersion1) {
    if (!TextCodec::EqualsNoCase(row.Text, filter)) continue;
    OperationType = row.Op;
    auto text = [&](const char* name) -> std::optional<TSearchValue> {
      const pugi::xml_attribute a = Node.attribute(name);
      if (!a) return std::nullopt;
      return TSearchValue::FromText(a.value());
    };
    auto date = [&](const char* name) -> std::optional<TSearchValue> {
      const pugi::xml_attribute a = Node.attribute(name);
      if (!a) return std::nullopt;
      return TSearchValue::FromDateTime(ParseDateText(a.value()));
    };
    switch (row.Values) {
      case TV1Values::Content: {
        // The operand is the element's leading text or CDATA. When the first child is an element,
        // the text inside that one is taken; with no child at all the result is an empty text.
        const pugi::xml_node first = Node.first_child();
        const bool isText = first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata;
        Criteria1 = TSearchValue::FromText(isText ? first.value() : first.text().get());
        break;
      }
      case TV1Values::Numbers:
        // Takes the second operand and falls through to the shared first one. An attribute that is
        // missing leaves its value alone.
        if (auto v = text("SecondNumber")) Criteria2 = std::move(*v);
        [[fallthrough]];
      case TV1Values::Number:
        if (auto v = text("FirstNumber")) Criteria1 = std::move(*v);
        break;
      case TV1Values::Dates:
      case TV1Values::Date:
        if (auto v = date("FirstDate")) Criteria1 = std::move(*v);
        if (row.Values == TV1Values::Dates)
          if (auto v = date("SecondDate")) Criteria2 = std::move(*v);
        break;
    }
    // A number or content value on a date criterion is read the way every later version reads
    // it, so what loads here is written back in a form that loads again.
    if (SearchType == KavlinSearchDate && row.Values != TV1Values::Date && row.Values != TV1Values::Dates) {
      // AsText returns a string of its own, so the view handed over does not point into the value
      // being overwritten. A relative date stays text here, and one that cannot be read throws,
      // which ends the load before Replace.
      if (Criteria1.Kind() == TSearchValue::TKind::Text) DecodeDateText(Criteria1.AsText(), Criteria1);
      if (Criteria2.Kind() == TSearchValue::TKind::Text) DecodeDateText(Criteria2.AsText(), Criteria2);
    }
    return;
  }
}

// Captions come from kVersion2. The values are in Data1 and Data2 as in later versions, so the
// same decoder serves.
void TSearchCriteriaObj::XMLDecodeVersion2(pugi::xml_node Node) {
  const pugi::xml_attribute filter = Node.attribute("FilterType");
  for (const TV2Row& row : kVersion2) {
    if (!TextCodec::EqualsNoCase(row.Text, filter.value())) continue;
    OperationType = row.Op;
    // The plain search type is enough here, because no caption in the table stands for a field
    // match.
    if (row.Op != sotIsBlank && row.Op != sotIsNotBlank) XmlDecodeValues(Node, SearchType, Criteria1, Criteria2);
    break;
  }
  // Without a FilterType attribute the alternatives are not read either.
  if (!filter) return;
  for (pugi::xml_node child : Node.children()) {
    if (!NameIs(child, "OrCriteria")) continue;
    TSearchCriteriaOrObj* alt = NewOrItem();
    XmlDecodeValues(child, SearchType, alt->Criteria1, alt->Criteria2);
  }
}

void TSearchGroupObj::XMLEncode(pugi::xml_node ParentNode) {
  TXmlDomEmitter out(ParentNode);
  XMLWrite(out);
}

// Children are written in list order, criteria and groups mixed, so unlike JSON the XML keeps how
// they were interleaved.
template <class TEmitter>
void TSearchGroupObj::XMLWrite(TEmitter& Out) {
  UpdateValuesFromEditors();
  Out.Open("SearchGroup");
  Out.Attr("MatchType", SearchMatchTypeName(MatchType).data());
  for (const auto& child : fChildList) {
    if (child->ObjectType() == sTypeCriteria)
      static_cast<TSearchCriteriaObj&>(*child).XMLWrite(Out);
    else
      static_cast<TSearchGroupObj&>(*child).XMLWrite(Out);
  }
  Out.Close();
}

void TSearchGroupObj::XMLDecode(int64_t XMLVersion, pugi::xml_node ParentNode, int Level) {
  // The same cap as in the JSON reader. TWrittenXmlReader gives up at this depth, so its texts end
  // here as well and get the error.
  if (Level > MaxSearchGroupDepth) TooDeep();
  if (auto a = ParentNode.attribute("MatchType")) ReadMatchType(a.value(), MatchType);
  for (pugi::xml_node child = ParentNode.first_child(); child; child = child.next_sibling()) {
    if (NameIs(child, "SearchItem")) {
      auto crit = std::make_unique<TSearchCriteriaObj>();
      crit->XMLDecode(XMLVersion, child);
      fChildList.push_back(std::move(crit));
    } else if (NameIs(child, "SearchGroup")) {
      auto group = std::make_unique<TSearchGroupObj>();
      group->XMLDecode(XMLVersion, child, Level + 1);
      fChildList.push_back(std::move(group));
    }
  }
}

void TSearchCriteriaList::SaveToXML(pugi::xml_document& XMLDoc, pugi::xml_node ParentNode) {
  pugi::xml_node items;
  if (ParentNode.type() == pugi::node_element && TextCodec::EqualsNoCase(ParentNode.name(), "SearchItems"))
    items = ParentNode;
  else
    items = (ParentNode ? ParentNode : XMLDoc).append_child("SearchItems");
  // When an existing SearchItems element is reused, the old attributes have to go first, or
  // appending would leave two of the same name.
  items.remove_attribute("MatchType");
  items.remove_attribute("Version");
  items.append_attribute("MatchType") = SearchMatchTypeName(MatchType).data();
  items.append_attribute("Version") = 4;
  for (const auto& group : fGroups) group->XMLEncode(items);
}

std::string TSearchCriteriaList::SaveToXMLString() {
  TXmlTextEmitter out;
  // A size estimate that avoids most reallocations: ten named criteria reserve 256 + 2560 = 2816
  // bytes. A longer text still grows the string as usual.
  out.Text.reserve(256 + 256 * static_cast<size_t>(ActualCriteriaCount()));
  // No line break follows, because TWrittenXmlReader expects the root element directly behind the
  // declaration.
  out.Text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  out.Open("SearchItems");
  out.Attr("MatchType", SearchMatchTypeName(MatchType).data());
  out.Attr("Version", "4");
  for (const auto& group : fGroups) group->XMLWrite(out);
  out.Close();
  // The move is needed: Text is a member of the local emitter, so returning it plainly would copy
  // it.
  return std::move(out.Text);
}

void TSearchCriteriaList::LoadFromXML(pugi::xml_node ParentNode) {
  pugi::xml_node search;
  if (ParentNode.type() == pugi::node_element && std::string_view(ParentNode.name()) == "SearchItems") {
    search = ParentNode;
  } else if (ParentNode) {
    // The first SearchItems element anywhere in the node's document, in document order.
    search = ParentNode.root().find_node([](pugi::xml_node n) {
      return n.type() == pugi::node_element && std::string_view(n.name()) == "SearchItems";
    });
  }
  // Without a SearchItems element the current search stays as it is; the events still come in a
  // pair, so a host that waits for the end is released.
  if (!search) {
    if (OnSearchLoadBegin) OnSearchLoadBegin(this);
    if (OnSearchLoadEnd) OnSearchLoadEnd(this);
    return;
  }
  TSearchCriteriaList loaded;
  loaded.MatchType = MatchType;
  if (auto a = search.attribute("MatchType")) ReadMatchType(a.value(), loaded.MatchType);
  const pugi::xml_attribute versionAttr = search.attribute("Version");
  // A Version that is no whole number throws here, before anything has been replaced. A missing
  // one counts as 1.
  const int64_t version = versionAttr ? WholeNumber(versionAttr.value()) : 1;
  // From version 4 on SearchItems holds groups. Up to version 3 it holds the criteria itself, so
  // the element is read as one group and its MatchType goes to both. A version below 1 gives an
  // empty list.
  if (version >= 4) {
    for (pugi::xml_node child : search.children()) {
      if (!NameIs(child, "SearchGroup")) continue;
      auto group = std::make_unique<TSearchGroupObj>();
      group->XMLDecode(version, child);
      loaded.fGroups.push_back(std::move(group));
    }
  } else if (version >= 1) {
    auto group = std::make_unique<TSearchGroupObj>();
    group->XMLDecode(version, search);
    loaded.fGroups.push_back(std::move(group));
  }
  Replace(loaded);
}

void TSearchCriteriaList::LoadFromXMLString(std::string_view XMLStr) {
  // An empty text is no search at all: the list stays and no load event fires.
  if (XMLStr.empty()) return;
  {
    // Most texts are our own writer's: read those without building a document.
    TSearchCriteriaList loaded;
    loaded.MatchType = MatchType;
    // A failed attempt may leave loaded partly filled, but it goes out of scope unseen and no
    // event has fired, so the document reader starts from the same state.
    if (TWrittenXmlReader(XMLStr).Read(loaded)) {
      Replace(loaded);
      return;
    }
  }
  pugi::xml_document doc;
  // Default parsing: a DOCTYPE is skipped and no entity beyond XML's own is ever expanded.
  const pugi::xml_parse_result result = doc.load_buffer(XMLStr.data(), XMLStr.size(), pugi::parse_default,
                                                        pugi::encoding_utf8);
  if (!result || !doc.document_element())
    throw ESearchCriteriaError(std::string("The search criteria are not valid XML: ") + result.description());
  LoadFromXML(doc.document_element());
}

// ---- The list -----------------------------------------------------------------------------

TSearchGroupObj* TSearchCriteriaList::NewSearchGroup() {
  fGroups.push_back(std::make_unique<TSearchGroupObj>());
  return fGroups.back().get();
}

int TSearchCriteriaList::ActualCriteriaCount() const {
  int count = 0;
  for (const auto& group : fGroups) count += group->ActualCriteriaCount();
  return count;
}

void TSearchCriteriaList::LockDownRules() {
  for (const auto& group : fGroups) group->LockDownRules();
}

void TSearchCriteriaList::UnLockRules() {
  for (const auto& group : fGroups) group->UnLockRules();
}

// Every load that brings a new search ends here. OnSearchLoadBegin runs while the old groups still
// exist, so a host can let go of its pointers to them.
void TSearchCriteriaList::Replace(TSearchCriteriaList& Loaded) {
  if (OnSearchLoadBegin) OnSearchLoadBegin(this);
  fGroups.swap(Loaded.fGroups);
  MatchType = Loaded.MatchType;
  // Destroys the former groups before OnSearchLoadEnd, so pointers to them are already dead when
  // that handler runs.
  Loaded.fGroups.clear();
  if (OnSearchLoadEnd) OnSearchLoadEnd(this);
}

// Looks at the top-level groups only; a nested group is removed through its parent's own
// RemoveGroup. A match is destroyed with everything in it.
void TSearchCriteriaList::RemoveGroup(const TSearchGroupObj* Value) {
  std::erase_if(fGroups, [Value](const auto& group) { return group.get() == Value; });
}

void TSearchCriteriaList::LoadFromCriteriaList(TSearchCriteriaList& theRuleList) {
  // Loading a list from itself would replace the groups by their own copies and kill pointers held
  // to them.
  if (&theRuleList == this) return;
  TSearchCriteriaList loaded;
  loaded.MatchType = theRuleList.MatchType;
  for (const auto& group : theRuleList.fGroups) loaded.fGroups.push_back(group->NewClone());
  Replace(loaded);
}

void TSearchCriteriaList::SaveToCriteriaList(TSearchCriteriaList& theRuleList) {
  if (&theRuleList == this) return;
  // The copies are complete before the swap, so an exception while cloning leaves the target as it
  // was. Its former groups are destroyed when copies goes out of scope.
  std::vector<std::unique_ptr<TSearchGroupObj>> copies;
  copies.reserve(fGroups.size());
  for (const auto& group : fGroups) copies.push_back(group->NewClone());
  theRuleList.fGroups.swap(copies);
}

// ---- SQL ----------------------------------------------------------------------------------

void TSearchCriteriaObj::GenerateSQL(const TSearchSQLContext& Context, std::string& QueryString, bool& Error) {
  UpdateValuesFromEditors();
  QueryString.clear();
  const std::string& F = FieldName();
  if (F.empty()) return;
  const TFamily family = FamilyOf(SearchType);
  // The field goes into the SQL as it stands, so it must be known to the context; this is asked
  // even for a type that renders nothing. Error is set here but not cleared, so the caller passes
  // it in as false.
  if (!Context.IsFieldExpression(F)) {
    Error = true;
    return;
  }
  if (family == TFamily::None) return;
  const TAltRenderer render{Context, *this, F};
  std::string out;
  bool ok = true;
  if (family == TFamily::Check) {
    ok = render.Check(out);
  } else {
    if (!fOrList.empty()) out += '(';
    // Round 0 takes the criterion's own values, the later ones the alternatives, so the loop runs
    // once more than fOrList has entries. Numeric field Qty with sotIsGreaterThan, value 5 and one
    // alternative 9 gives (Qty > 5 OR Qty > 9).
    for (size_t i = 0; ok && i <= fOrList.size(); ++i) {
      const TSearchValue& v1 = i == 0 ? Criteria1 : fOrList[i - 1]->Criteria1;
      const TSearchValue& v2 = i == 0 ? Criteria2 : fOrList[i - 1]->Criteria2;
      if (i > 0) out += " OR ";
      switch (family) {
        case TFamily::Text: ok = render.Text(v1, out); break;
        case TFamily::Numeric: ok = render.Number(v1, v2, false, out); break;
        case TFamily::Frequency: ok = render.Number(v1, v2, true, out); break;
        case TFamily::Date: ok = render.Date(v1, v2, out); break;
        default: break;
      }
    }
    if (!fOrList.empty()) out += ')';
  }
  if (!ok) {
    Error = true;
    return;
  }
  // The text is built aside and handed over at the end, so a failure halfway leaves QueryString
  // empty.
  QueryString = std::move(out);
}

void TSearchGroupObj::GenerateSQL(const TSearchSQLContext& Context, std::string& QueryString, bool& Error) {
  UpdateValuesFromEditors();
  Error = false;
  QueryString = "(";
  bool appended = false;
  std::string text;
  for (const auto& child : fChildList) {
    bool childError = false;
    // Needed because a criterion that is not wanted does not touch text; the condition of the
    // child before it would otherwise be appended again.
    text.clear();
    if (child->ObjectType() == sTypeCriteria) {
      auto& crit = static_cast<TSearchCriteriaObj&>(*child);
      bool wanted = true;
      // With fragments a criterion takes part when its field name contains one of them, in
      // matching case. The others are skipped as if absent, errors included, so an empty list of
      // fragments selects nothing. Nested groups get the same context and filter the same way.
      if (Context.Fragments) {
        wanted = false;
        for (const std::string& fragment : *Context.Fragments)
          if (crit.FieldName().find(fragment) != std::string::npos) wanted = true;
      }
      if (wanted) crit.GenerateSQL(Context, text, childError);
    } else {
      static_cast<TSearchGroupObj&>(*child).GenerateSQL(Context, text, childError);
      // Puts a nested group on a line of its own. Children Qty > 5 and a group (Size = 2) under
      // mtAllCriteria give (Qty > 5 AND, a line break, then (Size = 2)).
      if (!childError && !text.empty()) text.insert(0, "\r\n");
    }
    if (childError) {
      Error = true;
      break;
    }
    if (text.empty()) continue;
    if (appended) QueryString += MatchType == mtAllCriteria ? " AND " : " OR ";
    QueryString += text;
    appended = true;
  }
  // A group without a condition yields an empty text and not a pair of brackets, which would be
  // invalid SQL; the callers skip it when they join.
  if (Error || !appended)
    QueryString.clear();
  else
    QueryString += ')';
}

// A host can supply the day through Today; otherwise it is the local calendar day.
double TSearchCriteriaList::TodayDate() const { return Today ? Today() : DateToday(); }

// Joins the groups by the list's own match type, while each group joins its children by the one it
// holds. Groups that render nothing are left out along with their operator.
void TSearchCriteriaList::RenderSQL(const TSearchSQLContext& Context, std::string& QueryString, bool& Error) {
  QueryString.clear();
  Error = false;
  std::string text;
  for (const auto& group : fGroups) {
    group->GenerateSQL(Context, text, Error);
    // Has to stop at once: the next group's GenerateSQL would set Error back to false and hide the
    // failure.
    if (Error) break;
    if (text.empty()) continue;
    if (!QueryString.empty()) QueryString += MatchType == mtAllCriteria ? "\r\nAND " : "\r\nOR ";
    QueryString += text;
  }
  if (Error) QueryString.clear();
}

void TSearchCriteriaList::GenerateSQL(const TSearchFieldList& Fields, std::string& QueryString, bool& Error,
                                      bool ExcludeBlankDates) {
  // The day is fetched once per rendering, so relative dates in different criteria count from the
  // same day even around midnight.
  const TSearchSQLContext context(Fields, ExcludeBlankDates, TodayDate());
  RenderSQL(context, QueryString, Error);
}

void TSearchCriteriaList::GenerateSQL(const TSearchFieldList& Fields, std::string& QueryString, bool& Error,
                                      bool ExcludeBlankDates, const std::vector<std::string>& Fragments) {
  TSearchSQLContext context(Fields, ExcludeBlankDates, TodayDate());
  // Keeps a pointer to the caller's vector, which is enough since the context does not outlive
  // this call.
  context.Fragments = &Fragments;
  RenderSQL(context, QueryString, Error);
}

// An empty result can mean an error or a search without conditions; a caller that has to tell them
// apart uses GenerateSQL. Blank dates are not excluded here.
std::string TSearchCriteriaList::AsSQL(const TSearchFieldList& Fields) {
  std::string text;
  bool error = false;
  GenerateSQL(Fields, text, error, false);
  return error ? std::string() : text;
}
