/*
 * Keeps the rows of a JSON array, owned or borrowed, and reads and writes their cells through
 * dotted member paths. A record handle becomes an array index, directly or through the cached
 * detail list of a master row; the binding then walks the row to the member, and the cell
 * conversions turn it into a value or a sort key. Writes note the path under the row's array
 * index, and the patch and put JSON are built from those notes and the list of new rows. Notes,
 * new rows and detail lists all hold array indexes, so code that replaces or shortens the array
 * must reset or shift them before listeners are told.
 */
#include "cls_KavlinJsonDataSource.h"

#include "cls_Json.h"
#include "cls_JsonHelpers.h"
#include "cls_TextCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Binding

namespace {

// Gives at least one segment: "a.b" gives "a" and "b", "a." gives "a" and an empty name, and an
// empty path gives one empty name. An empty path therefore looks for a member with an empty name
// and does not stand for the row itself.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    segments.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return segments;
}

const char* FieldTypeName(TFieldType t) {
  switch (t) {
    case TFieldType::ftUnknown: return "ftUnknown";
    case TFieldType::ftString: return "ftString";
    case TFieldType::ftInteger: return "ftInteger";
    case TFieldType::ftBoolean: return "ftBoolean";
    case TFieldType::ftFloat: return "ftFloat";
    case TFieldType::ftTime: return "ftTime";
    case TFieldType::ftDateTime: return "ftDateTime";
    case TFieldType::ftBlob: return "ftBlob";
  }
  // Reached only when the value is none of the listed enumerators.
  return "ftUnknown";
}

}  // namespace

TKavlinJsonBinding::TKavlinJsonBinding(std::string path, TFieldType dataType) : fFieldType(dataType) {
  SetPath(std::move(path));
}

// Path, segments and hints must change together, because Find uses one index for both the segment
// and its hint.
void TKavlinJsonBinding::SetPath(std::string path) {
  fPath = std::move(path);
  fSegments = SplitPath(fPath);
  fHints.assign(fSegments.size(), 0);
}

// Only the path and the field type are carried over; the copy starts with its own hints at 0 and
// learns them from the rows it reads.
std::unique_ptr<TKavlinJsonBinding> TKavlinJsonBinding::Clone() const {
  return std::make_unique<TKavlinJsonBinding>(fPath, fFieldType);
}

TJson TKavlinJsonBinding::ToJson() const {
  TJson j = TJson::object();
  j["fPath"] = fPath;
  j["fFieldType"] = FieldTypeName(fFieldType);
  return j;
}

// Rows of one array tend to have their members in the same order, so each segment remembers where
// its name was last found. With rows like {"Id":1,"Name":"x"}, the first search for Name scans and
// stores 1, and later rows need one comparison. The method is const but writes fHints, so two
// threads must not use one binding at the same time.
const TJson* TKavlinJsonBinding::Find(const TJson& row) const {
  const TJson* node = &row;
  for (size_t s = 0; s < fSegments.size(); ++s) {
    if (!node->is_object()) return nullptr;
    const auto& members = node->get_ref<const TJson::object_t&>();
    const std::string& name = fSegments[s];
    uint32_t hint = fHints[s];
    // The hint is only a guess from another row: the size check keeps it inside a shorter row, and
    // the name check rejects a row with another member order.
    if (hint < members.size() && (members.begin() + hint)->first == name) {
      node = &(members.begin() + hint)->second;
      continue;
    }
    const auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
    if (it == members.end()) return nullptr;
    fHints[s] = static_cast<uint32_t>(it - members.begin());
    node = &it->second;
  }
  return node;
}

// Unlike Find, this creates what is missing: a null on the way becomes an object and an absent
// member is added as null. A number, text or array in the way gives nullptr, so that existing data
// is not overwritten by an object.
TJson* TKavlinJsonBinding::FindForWrite(TJson& row) const {
  TJson* node = &row;
  for (const std::string& name : fSegments) {
    if (node->is_null()) *node = TJson::object();
    if (!node->is_object()) return nullptr;
    node = &(*node)[name];
  }
  return node;
}

// ---------------------------------------------------------------------------------------------
// Cell conversions

namespace JsonCell {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be a number: "12x" gives nothing, and so do "inf", "nan" and numbers
// too large for a double.
std::optional<double> ParseFloat(std::string_view s) {
  s = Trim(s);
  if (s.empty()) return std::nullopt;
  // strtod needs a terminating zero, which a view into a longer text does not promise.
  std::string copy(s);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Whole numbers are parsed exactly first, since a double would round large ones. Text that fails
// there is tried as a float and cut towards zero, so "12.7" gives 12.
std::optional<int64_t> ParseInteger(std::string_view s) {
  s = Trim(s);
  // from_chars does not accept a leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) return v;
  // The largest int64_t is about 9.223e18; staying under 9.2e18 keeps the cast defined. A text
  // such as "99999999999999999999" overflows above, reads as 1e20 here and gives nothing.
  if (const auto d = ParseFloat(s); d && std::fabs(*d) < 9.2e18) return static_cast<int64_t>(*d);
  return std::nullopt;
}

std::optional<int64_t> AsInt64(const TJson& m) {
  if (m.is_number_integer()) {
    // The library also reports unsigned numbers as integers, so they are singled out here; one
    // above the int64_t maximum gives nothing instead of wrapping to a negative number.
    if (m.is_number_unsigned()) {
      const auto u = m.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    return m.get<int64_t>();
  }
  if (m.is_number_float()) {
    const double d = m.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  if (m.is_boolean()) return m.get<bool>() ? 1 : 0;
  if (m.is_string()) return ParseInteger(m.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> AsDouble(const TJson& m) {
  if (m.is_number()) return m.get<double>();
  if (m.is_boolean()) return m.get<bool>() ? 1.0 : 0.0;
  if (m.is_string()) return ParseFloat(m.get_ref<const std::string&>());
  return std::nullopt;
}

// Numbers are true unless zero, but text must be one of the four accepted forms; "yes" or "2" as
// text gives no value, not false.
std::optional<bool> AsBool(const TJson& m) {
  if (m.is_boolean()) return m.get<bool>();
  if (m.is_number()) return m.get<double>() != 0.0;
  if (m.is_string()) {
    const std::string_view s = Trim(m.get_ref<const std::string&>());
    if (SameTextAscii(s, "true") || s == "1") return true;
    if (SameTextAscii(s, "false") || s == "0") return false;
  }
  return std::nullopt;
}

// Only text can be a date here; a JSON number gives no value. The field type matters just for
// telling a time of day from a full date.
std::optional<double> AsDate(const TJson& m, TFieldType ft) {
  if (!m.is_string()) return std::nullopt;
  return GridDate::DecodeJsonDate(m.get_ref<const std::string&>(), ft == TFieldType::ftTime);
}


}  // namespace

// The UTF-8 test has to come first, because the code page conversion would turn each byte of a
// multi-byte character into a character of its own. A lone byte E9 is not valid UTF-8 and so is
// read through the code page as é.
std::string BlobBytesToText(std::string_view bytes) {
  // Bytes that already are UTF-8 stay; others are read in the Windows-1252 code page.
  if (TextCodec::IsValidUtf8(bytes)) return std::string(bytes);
  return TextCodec::Cp1252ToUtf8(bytes);
}

std::string TextToBlobBytes(std::string_view utf8) {
  // Text the code page cannot hold is kept as UTF-8 rather than losing characters.
  if (!TextCodec::IsValidUtf8(utf8) || !TextCodec::FitsCp1252(utf8)) return std::string(utf8);
  return TextCodec::Utf8ToCp1252(utf8);
}

// Unsigned is tested before integer because the library's integer test is true for both, and large
// unsigned numbers would not fit the signed read. Null, objects and arrays give an empty text.
std::string MemberText(const TJson& m) {
  if (m.is_string()) return m.get<std::string>();
  if (m.is_number_float()) return FormatFloat(m.get<double>());
  if (m.is_number_unsigned()) return std::to_string(m.get<uint64_t>());
  if (m.is_number_integer()) return std::to_string(m.get<int64_t>());
  if (m.is_boolean()) return m.get<bool>() ? "true" : "false";
  return {};
}

// The value type picks the conversion, and the field type only refines it for blobs and times. A
// missing member, a JSON null and content that cannot be converted all end as the same null value,
// so callers cannot tell them apart.
TGridValue Read(const TJson* member, TFieldType ft, TValueType vt) {
  if (!member || member->is_null()) return {};
  const TJson& m = *member;
  switch (vt) {
    case TValueType::vtNone:
      return {};
    case TValueType::vtInteger:
      if (const auto v = AsInt64(m)) return TGridValue::Integer(*v);
      return {};
    case TValueType::vtFloat:
      if (const auto v = AsDouble(m)) return TGridValue::Float(*v);
      return {};
    case TValueType::vtString:
      if (ft == TFieldType::ftBlob) {
        if (!m.is_string()) return {};
        // Blob text is stored as Base64; if it does not decode, the cell is null and the raw text
        // is not shown.
        const auto bytes = Base64DecodeStrict(m.get_ref<const std::string&>());
        return bytes ? TGridValue::String(BlobBytesToText(*bytes)) : TGridValue{};
      }
      if (m.is_object() || m.is_array() || m.is_binary()) return {};
      return TGridValue::String(MemberText(m));
    case TValueType::vtDateTime:
      if (const auto v = AsDate(m, ft)) return TGridValue::DateTime(*v);
      return {};
    case TValueType::vtBoolean:
      if (const auto v = AsBool(m)) return TGridValue::Boolean(*v);
      return {};
  }
  return {};
}

// Follows the conversions of Read, but text keys avoid copying: k.S views the string inside the
// row, so a key is valid only while that row's text stays unchanged and in place. Dates become
// float keys and booleans 0 or 1, so they compare as numbers.
TGridKey ReadKey(const TJson* member, TFieldType ft, TValueType vt, std::deque<std::string>& pool) {
  TGridKey k;
  if (!member || member->is_null()) return k;
  const TJson& m = *member;
  switch (vt) {
    case TValueType::vtNone:
      break;
    case TValueType::vtInteger:
      if (const auto v = AsInt64(m)) {
        k.Kind = TGridKey::kInteger;
        k.I = *v;
      }
      break;
    case TValueType::vtFloat:
      if (const auto v = AsDouble(m)) {
        k.Kind = TGridKey::kFloat;
        k.D = *v;
      }
      break;
    case TValueType::vtString:
      if (ft != TFieldType::ftBlob && m.is_string()) {
        k.Kind = TGridKey::kText;
        k.S = m.get_ref<const std::string&>();
      } else if (TGridValue v = Read(member, ft, vt); !v.IsNull()) {
        // Text that had to be made, such as a decoded blob or the number 5 as "5", needs an owner
        // that outlives this call. The pool is a deque because adding at its end leaves earlier
        // strings where they are; a vector could move them and break the views of earlier keys.
        pool.push_back(v.AsStringRef());
        k.Kind = TGridKey::kText;
        k.S = pool.back();
      }
      break;
    case TValueType::vtDateTime:
      if (const auto v = AsDate(m, ft)) {
        k.Kind = TGridKey::kFloat;
        k.D = *v;
      }
      break;
    case TValueType::vtBoolean:
      if (const auto v = AsBool(m)) {
        k.Kind = TGridKey::kBoolean;
        k.I = *v ? 1 : 0;
      }
      break;
  }
  return k;
}

}  // namespace JsonCell

// ---------------------------------------------------------------------------------------------
// Data source

namespace {

// Writes value at a dotted path, creating the objects on the way (the JSON library's path
// assignment).
void PutAtPath(TJson& target, const std::string& path, TJson value) {
  // A throwaway binding supplies the path walk. If a plain value already blocks the path the new
  // value is dropped: with "a" set to 5, "a.b" is not written.
  TKavlinJsonBinding b(path);
  if (TJson* slot = b.FindForWrite(target)) *slot = std::move(value);
}

// The list must stay ordered by CompareTextAscii, or the binary search would miss entries and let
// duplicates in. When a path is already there, the first spelling is kept.
void AddSortedUnique(std::vector<std::string>& list, const std::string& path) {
  const auto it = std::lower_bound(list.begin(), list.end(), path,
                                   [](const std::string& a, const std::string& b) { return CompareTextAscii(a, b) < 0; });
  if (it != list.end() && SameTextAscii(*it, path)) return;
  list.insert(it, path);
}

}  // namespace

TKavlinJsonDataSource::TKavlinJsonDataSource() = default;
TKavlinJsonDataSource::~TKavlinJsonDataSource() = default;

// All three collections are keyed by or hold array indexes, which mean nothing once the array is
// another one. Callers run this before DataChanged so that listeners do not meet old indexes.
void TKavlinJsonDataSource::ResetCollections() {
  fChangeTracking.clear();
  fNewRecordList.clear();
  fDetailLookupMap.clear();
}

void TKavlinJsonDataSource::DataChanged() {
  // A listener may remove itself while being told; walk a copy.
  const auto listeners = fListeners;
  // Because of the copy, a listener removed during the round is still called in that round, and
  // one added waits for the next.
  for (const auto& l : listeners) l.second();
}

// The returned number is the only handle for removing the listener; numbers count up and are not
// reused after a removal.
int TKavlinJsonDataSource::AddDataChangedListener(TListener listener) {
  fListeners.emplace_back(fNextListener, std::move(listener));
  return fNextListener++;
}

void TKavlinJsonDataSource::RemoveDataChangedListener(int id) {
  fListeners.erase(std::remove_if(fListeners.begin(), fListeners.end(), [id](const auto& l) { return l.first == id; }),
                   fListeners.end());
}

namespace {
// The member itemName of a reply: a member of that exact name, else the dotted path.
TJson* ReplyMember(TJson& reply, std::string_view itemName) {
  if (!reply.is_object()) return nullptr;
  // The exact name goes first so that a member whose own name contains a dot is found before the
  // name is read as a path.
  const auto it = reply.find(itemName);
  if (it != reply.end()) return &*it;
  return const_cast<TJson*>(Json::Find(reply, itemName));
}
}  // namespace

// Copies the rows out of the reply. The old rows are freed before the reply is read, so the reply
// must not be part of them. A missing member gives an empty owned array; a member that is not an
// array is kept, but fArray stays null and the source counts no rows.
void TKavlinJsonDataSource::SetData(const TJson& aData, std::string_view itemName) {
  ClearChanges();
  fArray = nullptr;
  fJsonData.reset();
  // The cast only lets both loading methods share ReplyMember; the reply is copied from and not
  // changed.
  const TJson* member = ReplyMember(const_cast<TJson&>(aData), itemName);
  fJsonData = std::make_unique<TJson>(member ? *member : TJson::array());
  fArray = fJsonData->is_array() ? fJsonData.get() : nullptr;
  ResetCollections();
  DataChanged();
}

// Moves the rows instead of copying them, which matters for large replies. The caller's reply
// loses them: the member is left as null.
void TKavlinJsonDataSource::TakeData(TJson& aData, std::string_view itemName) {
  ClearChanges();
  fArray = nullptr;
  fJsonData.reset();
  TJson* member = ReplyMember(aData, itemName);
  fJsonData = std::make_unique<TJson>(member ? std::move(*member) : TJson::array());
  if (member) *member = nullptr;
  fArray = fJsonData->is_array() ? fJsonData.get() : nullptr;
  ResetCollections();
  DataChanged();
}

// Borrows the array: the caller keeps ownership and must keep it alive until the source is given
// other data or cleared. Writes and appended rows go straight into the caller's array.
void TKavlinJsonDataSource::SetData(TJson* array) {
  fJsonData.reset();
  fArray = array && array->is_array() ? array : nullptr;
  ResetCollections();
  DataChanged();
}

void TKavlinJsonDataSource::Init() {
  fJsonData = std::make_unique<TJson>(TJson::array());
  fArray = fJsonData.get();
  ResetCollections();
  DataChanged();
}

void TKavlinJsonDataSource::Clear() { ReleaseData(); }

// Hands the owned rows to the caller, or null when the array was borrowed. The local pointer keeps
// the rows alive while listeners are told, so views into their text stay valid until the listeners
// have dropped them.
std::unique_ptr<TJson> TKavlinJsonDataSource::ReleaseData() {
  std::unique_ptr<TJson> rows = std::move(fJsonData);
  fArray = nullptr;
  ResetCollections();
  DataChanged();
  return rows;
}

// Forgets what was changed but leaves the rows, the detail lists and fModified as they are, and
// tells no listener.
void TKavlinJsonDataSource::ClearChanges() {
  fChangeTracking.clear();
  fNewRecordList.clear();
}

int TKavlinJsonDataSource::ArrayLength() const { return fArray ? static_cast<int>(fArray->size()) : 0; }

// The pointer is good only until rows are added, removed or replaced, since the array may then
// move its elements.
const TJson* TKavlinJsonDataSource::RowAt(int arrayIndex) const {
  if (!fArray || arrayIndex < 0 || arrayIndex >= static_cast<int>(fArray->size())) return nullptr;
  return &(*fArray)[static_cast<size_t>(arrayIndex)];
}

TJson TKavlinJsonDataSource::GetRecordAsJson(int recIndex) const {
  const TJson* row = RowAt(recIndex);
  return row ? *row : TJson();
}

// Compares as text, so a member holding the number 5 and one holding "5" match the same wanted
// value. A missing or null member counts as empty text. No fields, or lists of different length,
// give false.
bool TKavlinJsonDataSource::HasRecord(const std::vector<std::string>& fields, const std::vector<TGridValue>& values) const {
  if (!fJsonData || !fJsonData->is_array() || fields.size() != values.size() || fields.empty()) return false;
  std::vector<std::string> wanted;
  wanted.reserve(values.size());
  for (const auto& v : values) wanted.push_back(v.AsText());
  for (const TJson& row : *fJsonData) {
    bool match = true;
    for (size_t k = 0; k < fields.size() && match; ++k) {
      const TJson* m = row.is_object() ? Json::Find(row, fields[k]) : nullptr;
      match = SameTextAscii(m ? JsonCell::MemberText(*m) : std::string(), wanted[k]);
    }
    if (match) return true;
  }
  return false;
}

// Builds the list of array indexes for one master row at first use and caches it. With master
// value 7 and detail values 7, 8, 7 the list is 0, 2. The result is null only without a master
// source or with a negative index; a master row that does not exist gives an empty list.
const std::vector<int>* TKavlinJsonDataSource::DetailList(int masterIndex) const {
  if (masterIndex < 0 || !fMasterSource) return nullptr;
  const auto it = fDetailLookupMap.find(masterIndex);
  if (it != fDetailLookupMap.end()) return &it->second;
  std::vector<int> list;
  const TJson* masterRow = fMasterSource->RowAt(masterIndex);
  if (masterRow && fArray) {
    const TKavlinJsonBinding masterField(fMasterField), detailField(fDetailField);
    const TJson* masterValue = masterField.Find(*masterRow);
    const int n = static_cast<int>(fArray->size());
    for (int i = 0; i < n; ++i) {
      const TJson* v = detailField.Find((*fArray)[static_cast<size_t>(i)]);
      // The comparison is by JSON value, so the number 1 does not match the text "1". A master row
      // without the field matches only rows that lack the detail field too, and a null is not the
      // same as a missing member.
      if (masterValue ? (v && *v == *masterValue) : v == nullptr) list.push_back(i);
    }
  }
  return &fDetailLookupMap.emplace(masterIndex, std::move(list)).first->second;
}

int TKavlinJsonDataSource::GetRecordCount(int masterIndex) const {
  if (!fMasterSource) return ArrayLength();
  if (masterIndex < 0) return 0;
  // The null result of DetailList is ruled out by the two checks above.
  return static_cast<int>(DetailList(masterIndex)->size());
}

// With a master source, h is a position in that master's detail list: for the list 0, 2, handle 1
// is array index 2. Without one, h is the array index itself. Anything out of range gives -1.
int TKavlinJsonDataSource::ArrayIndexOf(int h, int masterIndex) const {
  if (fMasterSource) {
    const std::vector<int>* list = DetailList(masterIndex);
    if (!list || h < 0 || h >= static_cast<int>(list->size())) return -1;
    h = (*list)[static_cast<size_t>(h)];
  }
  return RowAt(h) ? h : -1;
}

TGridValue TKavlinJsonDataSource::GetValue(int h, const TKavlinJsonBinding* binding, TValueType vt, int masterIndex) const {
  const int index = ArrayIndexOf(h, masterIndex);
  if (index < 0 || !binding) return {};
  return JsonCell::Read(binding->Find(*RowAt(index)), binding->FieldType(), vt);
}

// Converts the value to the JSON form the column's value type calls for and stores it in the row.
// Only OnChange is called afterwards; the listeners of DataChanged are not told about single
// cells.
void TKavlinJsonDataSource::SetValue(int h, const TKavlinJsonBinding* binding, TValueType vt, const TGridValue& v,
                                     int masterIndex) {
  const int index = ArrayIndexOf(h, masterIndex);
  if (index < 0 || !binding) return;
  TJson& row = (*fArray)[static_cast<size_t>(index)];
  TJson* slot = binding->FindForWrite(row);
  if (!slot) return;
  // Noted only once a slot exists, so a blocked path is not reported as changed. The key is the
  // array index, not h, because h depends on the master row.
  AddSortedUnique(fChangeTracking[index], binding->Path());
  const bool timeOnly = binding->FieldType() == TFieldType::ftTime;
  if (v.IsNull()) {
    *slot = nullptr;
  } else {
    switch (vt) {
      case TValueType::vtInteger:
        *slot = v.AsInteger();
        break;
      case TValueType::vtFloat:
        *slot = v.AsFloat();
        break;
      case TValueType::vtString:
        *slot = binding->FieldType() == TFieldType::ftBlob ? StreamToBase64(JsonCell::TextToBlobBytes(v.AsText()))
                                                           : v.AsText();
        break;
      case TValueType::vtDateTime: {
        double d = v.AsFloat();
        if (v.Kind() == TGridValue::TKind::String) {
          // Text given to the source is in a row form; display forms are the view data's.
          const auto parsed = GridDate::DecodeJsonDate(v.AsStringRef(), timeOnly);
          // Text that is no date, or that stands for the absent date, is stored as null.
          if (!parsed || *parsed == AbsentJsonDate) {
            *slot = nullptr;
            break;
          }
          d = *parsed;
        }
        *slot = GridDate::EncodeJsonDate(d, timeOnly);
        break;
      }
      case TValueType::vtBoolean:
        *slot = v.AsBoolean();
        break;
      // Without a declared value type, the kind of the value itself decides the JSON form.
      case TValueType::vtNone:
        switch (v.Kind()) {
          case TGridValue::TKind::Integer: *slot = v.AsInteger(); break;
          case TGridValue::TKind::Float: *slot = v.AsFloat(); break;
          case TGridValue::TKind::Boolean: *slot = v.AsBoolean(); break;
          case TGridValue::TKind::DateTime: *slot = GridDate::EncodeJsonDate(v.AsFloat(), timeOnly); break;
          default: *slot = v.AsText(); break;
        }
        break;
    }
  }
  if (OnChange) OnChange(*this, binding->Path());
}

int TKavlinJsonDataSource::AppendRecord(int masterIndex) {
  if (!fArray) Init();
  fArray->push_back(TJson::object());
  const int index = static_cast<int>(fArray->size()) - 1;
  fNewRecordList.push_back(index);
  if (fMasterSource && masterIndex >= 0) {
    // Fills the cache before the push below. Without it, indexing the map for a master not asked
    // about yet would create an empty list, and the master's existing details would stay hidden
    // behind it.
    DetailList(masterIndex);
    // Added by hand because the new row is an empty object and has no detail field to match a
    // master value with.
    fDetailLookupMap[masterIndex].push_back(index);
  }
  fModified = true;
  DataChanged();
  return index;
}

// The row goes to the end whatever position is asked for, so the indexes held for existing rows
// stay right.
int TKavlinJsonDataSource::InsertRecord(int /*position*/, int /*masterIndex*/) {
  if (!fArray) Init();
  fArray->push_back(TJson::object());
  const int index = static_cast<int>(fArray->size()) - 1;
  fNewRecordList.push_back(index);
  fModified = true;
  DataChanged();
  return index;
}

// Here h is an array index, not a position in a detail list. Rows after it move down by one and so
// must each index held for them: deleting 2 turns the new rows 1, 2, 4 into 1, 3.
void TKavlinJsonDataSource::DeleteRecord(int h) {
  if (!fArray || h < 0 || h >= static_cast<int>(fArray->size())) return;
  fArray->erase(fArray->begin() + h);
  // Must happen before the keys are shifted. Otherwise the entries of h and h + 1 would both land
  // on h, emplace would keep the first, and the changes of the row that moved down would be lost.
  fChangeTracking.erase(h);
  std::vector<int> newList;
  for (const int i : fNewRecordList)
    if (i != h) newList.push_back(i > h ? i - 1 : i);
  fNewRecordList = std::move(newList);
  // Map keys cannot be changed in place, so the lists are moved into a new map.
  std::map<int, std::vector<std::string>> rekeyed;
  for (auto& [key, list] : fChangeTracking) rekeyed.emplace(key > h ? key - 1 : key, std::move(list));
  fChangeTracking = std::move(rekeyed);
  // Cached detail lists hold array indexes too; keep them pointing at the same rows.
  for (auto& [master, list] : fDetailLookupMap) {
    // Only the list contents shift; the map's keys are rows of the master source, which this
    // deletion does not touch.
    std::vector<int> kept;
    for (const int i : list)
      if (i != h) kept.push_back(i > h ? i - 1 : i);
    list = std::move(kept);
  }
  fModified = true;
  DataChanged();
}

// Several keys are separated by semicolons and empty parts are skipped: "Id;;No" gives "Id" and
// "No".
std::vector<std::string> TKavlinJsonDataSource::KeyMembers() const {
  std::vector<std::string> keys;
  if (fKeyPath.empty()) return keys;
  if (fKeyPath.find(';') == std::string::npos) {
    keys.push_back(fKeyPath);
    return keys;
  }
  size_t start = 0;
  while (true) {
    const size_t semi = fKeyPath.find(';', start);
    std::string part = fKeyPath.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!part.empty()) keys.push_back(std::move(part));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return keys;
}

// Describes one row for sending: its key values, its changed values and the names of the changed
// paths. With key Id, tracked Name and extra fields Id and City, the object holds Id, Name and
// City, and modifiedProperties lists Name and City. Keys are listed there only when they were
// written themselves.
TJson TKavlinJsonDataSource::ChangeObject(int index, const std::vector<std::string>& tracked,
                                          const std::vector<std::string>* extra) const {
  TJson obj = TJson::object();
  TJson modified = TJson::array();
  const TJson* row = RowAt(index);
  const std::vector<std::string> keys = KeyMembers();
  auto valueOf = [&](const std::string& path) -> const TJson* { return row && row->is_object() ? Json::Find(*row, path) : nullptr; };
  for (const auto& key : keys)
    if (const TJson* v = valueOf(key)) PutAtPath(obj, key, *v);
  for (const auto& path : tracked) {
    if (const TJson* v = valueOf(path)) PutAtPath(obj, path, *v);
    // The path is listed even when the row no longer has a value for it; the object then simply
    // lacks that member.
    modified.push_back(path);
  }
  if (extra) {
    for (const auto& field : *extra) {
      const bool isKey = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return SameTextAscii(k, field); });
      const bool isTracked =
          std::any_of(tracked.begin(), tracked.end(), [&](const std::string& t) { return SameTextAscii(t, field); });
      // A key or tracked field is already in the object, and adding it again would list it as
      // modified wrongly or twice.
      if (isKey || isTracked) continue;
      modified.push_back(field);
      if (const TJson* v = valueOf(field)) PutAtPath(obj, field, *v);
    }
  }
  // Set last, so it replaces a row member of the same name that was copied above.
  obj["modifiedProperties"] = std::move(modified);
  return obj;
}

// Gives one object per row with noted writes, in ascending array order. New rows are included once
// a cell was written; a new row without writes is not.
TJson TKavlinJsonDataSource::BuildPatchJson() const {
  TJson list = TJson::array();
  for (const auto& [index, tracked] : fChangeTracking) list.push_back(ChangeObject(index, tracked, nullptr));
  return list;
}

TJson TKavlinJsonDataSource::BuildPatchJson(const std::vector<std::string>& extraFields) const {
  TJson list = TJson::array();
  for (const auto& [index, tracked] : fChangeTracking) list.push_back(ChangeObject(index, tracked, &extraFields));
  return list;
}

// Splits the rows so that none appears twice: with new row 3 and writes noted for 1 and 3,
// newRecords gets row 3 and modifiedRecords gets row 1. New rows are sent even if nothing was
// written to them. Empty lists are left out, so no changes give an empty object.
TJson TKavlinJsonDataSource::BuildPutJson() const {
  TJson result = TJson::object();
  static const std::vector<std::string> none;
  TJson newRecords = TJson::array(), modifiedRecords = TJson::array();
  for (const int index : fNewRecordList) {
    const auto it = fChangeTracking.find(index);
    newRecords.push_back(ChangeObject(index, it != fChangeTracking.end() ? it->second : none, nullptr));
  }
  for (const auto& [index, tracked] : fChangeTracking)
    if (std::find(fNewRecordList.begin(), fNewRecordList.end(), index) == fNewRecordList.end())
      modifiedRecords.push_back(ChangeObject(index, tracked, nullptr));
  if (!newRecords.empty()) result["newRecords"] = std::move(newRecords);
  if (!modifiedRecords.empty()) result["modifiedRecords"] = std::move(modifiedRecords);
  return result;
}

// Both limits are themselves allowed. errorText is written only when error becomes true, so
// callers must look at error first. Null, integer and boolean values, and text that does not parse
// as a date, pass without an error.
void TKavlinJsonDataSource::ValidateDate(const TGridValue& displayValue, const GridDate::TShortDateFormat& shortDate,
                                         std::string& errorText, bool& error) {
  error = false;
  std::optional<TDateTime> value;
  if (displayValue.Kind() == TGridValue::TKind::DateTime || displayValue.Kind() == TGridValue::TKind::Float)
    value = displayValue.AsFloat();
  else if (displayValue.Kind() == TGridValue::TKind::String)
    value = GridDate::ParseDisplayDate(displayValue.AsStringRef(), shortDate);
  if (!value) return;  // not a date: no limit applies
  // Both constants are real calendar dates, so the optional results can be read without a check.
  const TDateTime earliest = *GridDate::EncodeDate(1753, 1, 1);
  const TDateTime latest = *GridDate::EncodeDateTime({9999, 12, 31, 23, 59, 59, 0});
  if (*value < earliest) {
    error = true;
    errorText = "This earliest date for this field is the " + GridDate::FormatDate(earliest, shortDate);
  } else if (*value > latest) {
    error = true;
    errorText = "This latest date for this field is the " + GridDate::FormatDate(latest, shortDate);
  }
}
