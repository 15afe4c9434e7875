#pragma once
// The in-memory form of a search: groups of criteria and nested groups, each criterion with
// its values and or-alternatives; its JSON and XML forms and its SQL condition text.
//
// Stored filters are read at every logon and come from outside: a load decodes into a list of
// its own and replaces the content only when the whole text decoded, so a bad text never
// leaves half a search behind.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include <pugixml.hpp>

#include "cls_JsonFwd.h"
#include "cls_SearchFieldList.h"
#include "iface_SearchInfo.h"

// A stored search that cannot be read: its text says why.
class ESearchCriteriaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deepest nesting of groups that either reader accepts; the top groups are level 1.
constexpr int MaxSearchGroupDepth = 32;

// A criterion value: null, text, date-time (days since 1899-12-30), Boolean or number.
class TSearchValue {
 public:
  enum class TKind { Null, Text, DateTime, Boolean, Number };

  TSearchValue() = default;
  static TSearchValue FromText(std::string Value);
  static TSearchValue FromDateTime(double Value);
  static TSearchValue FromBoolean(bool Value);
  static TSearchValue FromNumber(double Value);
  // In place: the readers fill thousands of values, and a temporary cost a second move.
  void SetText(std::string_view Value) { fValue.emplace<std::string>(Value); }
  void SetDateTime(double Value) { fValue.emplace<TDate>(TDate{Value}); }
  void SetBoolean(bool Value) { fValue.emplace<bool>(Value); }

  TKind Kind() const { return static_cast<TKind>(fValue.index()); }
  bool IsNull() const { return Kind() == TKind::Null; }
  bool IsDateTime() const { return Kind() == TKind::DateTime; }
  double DateTime() const;  // 0.0 unless a date-time
  // The one text form: null "", a date-time "yyyy-mm-dd" or "yyyy-mm-ddThh:nn:ss", a Boolean
  // "True" / "False", a number in its shortest exact decimal form.
  std::string AsText() const;
  // A Boolean, a number (non-zero), or the texts "1"/"0"/"True"/"False" (ASCII case ignored).
  std::optional<bool> AsBoolean() const;

  bool operator==(const TSearchValue& Other) const = default;

 private:
  struct TDate {
    double Value;
    bool operator==(const TDate&) const = default;
  };
  std::variant<std::monostate, std::string, TDate, bool, double> fValue;
};

// "yyyy-mm-dd" or "yyyy-mm-ddThh:nn:ss" to a date-time (the one reader of cls_JsonHelpers).
double ParseDateText(std::string_view Text);

// "+n U" / "-n U" from Today (a date; its time is dropped): U's first letter, upper case only,
// steps Days, Weeks, Months (day kept, lowered at a month's end) or Years. Any other text,
// one without a blank and an unknown unit give Today. Counted in 64 bits: a count that is no
// whole number or a date outside the years 1 to 9999 throws EConvertError.
double RelativeDateToDate(std::string_view Text, double Today);
// Today's local date.
double DateToday();

// A number value as the conditions take it: an optional minus sign, then digits with at most
// one decimal point.
bool IsSearchNumberText(std::string_view Text);

enum TSearchCriteriaObjType { sTypeGroup, sTypeCriteria };

// What the SQL rendering works against: the names F and G may take, the fragments of the
// second form, the blank-date choice and today's date for relative dates.
class TSearchSQLContext {
 public:
  TSearchSQLContext(const TSearchFieldList& Fields, bool AExcludeBlankDates, double AToday);
  bool ExcludeBlankDates;
  double Today;
  const std::vector<std::string>* Fragments = nullptr;
  bool IsFieldExpression(std::string_view F) const { return fExpressions.contains(F); }
  bool IsFieldName(std::string_view G) const { return fNames.contains(G); }

 private:
  std::vector<std::string> fOwned;
  std::unordered_set<std::string_view> fExpressions;
  std::unordered_set<std::string_view> fNames;
};

class TSearchCriteriaBase {
 public:
  virtual ~TSearchCriteriaBase() = default;
  TSearchCriteriaObjType ObjectType() const { return fObjectType; }

 protected:
  explicit TSearchCriteriaBase(TSearchCriteriaObjType AType) : fObjectType(AType) {}

 private:
  TSearchCriteriaObjType fObjectType;
};

class TSearchCriteriaOrObj {
 public:
  TSearchValue Criteria1;
  TSearchValue Criteria2;
  std::unique_ptr<TSearchCriteriaOrObj> NewClone() const;
};

class TSearchCriteriaObj : public TSearchCriteriaBase {
 public:
  TSearchCriteriaObj();

  std::string PrimaryField;
  std::string SecondaryField;
  TKavlinSearchType SearchType = KavlinSearchNone;
  TSearchOpType OperationType = sotNone;
  TSearchValue Criteria1;
  TSearchValue Criteria2;
  bool IsMemoField = false;
  int CheckBitPos = -1;
  bool RuleLocked = false;

  // The column or expression the rule is about: the secondary field when set.
  const std::string& FieldName() const { return SecondaryField.empty() ? PrimaryField : SecondaryField; }
  const std::vector<std::unique_ptr<TSearchCriteriaOrObj>>& OrList() const { return fOrList; }

  ISearchEditor* Editor() const { return fEditor; }
  void SetEditor(ISearchEditor* AEditor) { fEditor = AEditor; }
  void UpdateValuesFromEditors();

  // Everything but the editor back to a new criterion's values.
  void Reset();
  std::unique_ptr<TSearchCriteriaObj> NewClone();
  TSearchCriteriaOrObj* NewOrItem();
  void RemoveOrItem(const TSearchCriteriaOrObj* Value);

  TJson JSONEncode();
  void JSONDecode(int64_t DataVersion, const TJson& CriteriaObjJSON);
  void XMLEncode(pugi::xml_node ParentNode);
  void XMLDecode(int64_t XMLVersion, pugi::xml_node ParentNode);
  // Sets Error on a failure (with an empty text), never clears it.
  void GenerateSQL(const TSearchSQLContext& Context, std::string& QueryString, bool& Error);

 private:
  friend class TSearchGroupObj;
  friend class TSearchCriteriaList;
  template <class TEmitter>
  void XMLWrite(TEmitter& Out);
  void XMLDecodeVersion1(pugi::xml_node Node);
  void XMLDecodeVersion2(pugi::xml_node Node);

  ISearchEditor* fEditor = nullptr;
  std::vector<std::unique_ptr<TSearchCriteriaOrObj>> fOrList;
};

class TSearchGroupObj : public TSearchCriteriaBase {
 public:
  TSearchGroupObj();

  TSearchMatchType MatchType = mtAllCriteria;
  const std::vector<std::unique_ptr<TSearchCriteriaBase>>& ChildList() const { return fChildList; }

  ISearchEditor* Editor() const { return fEditor; }
  void SetEditor(ISearchEditor* AEditor) { fEditor = AEditor; }
  // Posts this group's editor only; each child posts its own when it is itself used.
  void UpdateValuesFromEditors();

  TSearchCriteriaObj* NewCriteria();
  TSearchGroupObj* NewSearchGroup();
  // Direct children only; anything else is left alone.
  void RemoveCriteria(const TSearchCriteriaObj* Value);
  void RemoveGroup(const TSearchGroupObj* Value);
  std::unique_ptr<TSearchGroupObj> NewClone();

  int ActualCriteriaCount() const;
  void LockDownRules();
  void UnLockRules();

  TJson JSONEncode();
  // Level: this group's nesting level (top groups 1); deeper than MaxSearchGroupDepth throws.
  void JSONDecode(int64_t DataVersion, const TJson& GroupObjJSON, int Level = 1);
  void XMLEncode(pugi::xml_node ParentNode);
  void XMLDecode(int64_t XMLVersion, pugi::xml_node ParentNode, int Level = 1);
  // Sets Error to false first; an error empties the text.
  void GenerateSQL(const TSearchSQLContext& Context, std::string& QueryString, bool& Error);

 private:
  friend class TSearchCriteriaList;
  template <class TEmitter>
  void XMLWrite(TEmitter& Out);

  ISearchEditor* fEditor = nullptr;
  std::vector<std::unique_ptr<TSearchCriteriaBase>> fChildList;
};

class TSearchCriteriaList {
 public:
  using TNotifyEvent = std::function<void(TSearchCriteriaList* Sender)>;

  TSearchCriteriaList() = default;
  TSearchCriteriaList(const TSearchCriteriaList&) = delete;
  TSearchCriteriaList& operator=(const TSearchCriteriaList&) = delete;

  TNotifyEvent OnSearchLoadBegin;
  TNotifyEvent OnSearchLoadEnd;
  TSearchMatchType MatchType = mtAllCriteria;
  // Today's date for relative dates in the SQL text; the local date when unset.
  std::function<double()> Today;

  int Count() const { return static_cast<int>(fGroups.size()); }
  TSearchGroupObj* Items(int Index) const { return fGroups.at(static_cast<size_t>(Index)).get(); }
  const std::vector<std::unique_ptr<TSearchGroupObj>>& Groups() const { return fGroups; }

  TSearchGroupObj* NewSearchGroup();
  // Frees Value when it is one of the groups; anything else is left alone.
  void RemoveGroup(const TSearchGroupObj* Value);
  // Frees every group; match type and events stay, no event is raised.
  void Clear() { fGroups.clear(); }
  int ActualCriteriaCount() const;
  void LockDownRules();
  void UnLockRules();

  // Takes copies of theRuleList's groups and its match type; given this list, does nothing.
  void LoadFromCriteriaList(TSearchCriteriaList& theRuleList);
  // Replaces theRuleList's groups by copies of these; its match type stays, no event.
  void SaveToCriteriaList(TSearchCriteriaList& theRuleList);

  TJson SaveAsJson();
  void SaveToJsonObject(TJson& ParentObjJSON);
  std::string SaveToJsonString();
  // Replace the content only when the whole search decoded: then OnSearchLoadBegin, the new
  // groups, OnSearchLoadEnd. A failure throws (ESearchCriteriaError or EConvertError) and
  // leaves list and events untouched. No object (nullptr) empties the list.
  void LoadFromJsonObject(const TJson* SearchObjJSON);
  // Text that is no JSON object throws and changes nothing.
  void LoadFromJsonString(std::string_view JSONString);

  void SaveToXML(pugi::xml_document& XMLDoc, pugi::xml_node ParentNode = {});
  std::string SaveToXMLString();
  void LoadFromXML(pugi::xml_node ParentNode);
  // Empty text does nothing; text that does not parse throws and changes nothing.
  void LoadFromXMLString(std::string_view XMLStr);

  void GenerateSQL(const TSearchFieldList& Fields, std::string& QueryString, bool& Error, bool ExcludeBlankDates);
  // Only criteria whose FieldName contains one of the fragments (case-sensitive).
  void GenerateSQL(const TSearchFieldList& Fields, std::string& QueryString, bool& Error, bool ExcludeBlankDates,
                   const std::vector<std::string>& Fragments);
  // The condition text with blank dates included, or "" on any error.
  std::string AsSQL(const TSearchFieldList& Fields);

 private:
  void Replace(TSearchCriteriaList& Loaded);
  void RenderSQL(const TSearchSQLContext& Context, std::string& QueryString, bool& Error);
  double TodayDate() const;

  std::vector<std::unique_ptr<TSearchGroupObj>> fGroups;
};
