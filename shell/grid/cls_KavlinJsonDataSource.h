#pragma once
// A JSON array of row objects as the record store of a grid view.
//
// Qt-free. The rows stay in the parsed JSON: cells are converted when they are read, and the
// view data builds its sort keys straight from the members, so a load copies nothing per row
// (TakeData moves the array out of the reply).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cls_GridValue.h"
#include "cls_JsonFwd.h"

enum class TFieldType { ftUnknown, ftString, ftInteger, ftBoolean, ftFloat, ftTime, ftDateTime, ftBlob };

class TKavlinJsonBinding {
 public:
  explicit TKavlinJsonBinding(std::string path, TFieldType dataType = TFieldType::ftUnknown);

  const std::string& Path() const { return fPath; }
  void SetPath(std::string path);
  TFieldType FieldType() const { return fFieldType; }
  void SetFieldType(TFieldType t) { fFieldType = t; }

  std::unique_ptr<TKavlinJsonBinding> Clone() const;
  TJson ToJson() const;

  // The member at the path inside one row object, nullptr when absent. Remembers where the
  // member sat in the last row, since the rows of a reply share their layout.
  const TJson* Find(const TJson& row) const;
  TJson* FindForWrite(TJson& row) const;  // creates the missing objects on the path

 private:
  std::string fPath;
  TFieldType fFieldType;
  std::vector<std::string> fSegments;
  mutable std::vector<uint32_t> fHints;
};

// Conversions of one member, as a cell reads it. Never throw: a member that cannot be
// converted reads as null.
namespace JsonCell {
TGridValue Read(const TJson* member, TFieldType fieldType, TValueType valueType);
// The same as a key. Texts that had to be made (numbers as text, decoded blobs) go to pool.
TGridKey ReadKey(const TJson* member, TFieldType fieldType, TValueType valueType, std::deque<std::string>& pool);
// The member read as text (the tolerant text form used by HasRecord): null and containers
// read as empty text.
std::string MemberText(const TJson& member);
// Blob texts travel as bytes of the Windows ANSI code page (1252).
std::string BlobBytesToText(std::string_view bytes);
std::string TextToBlobBytes(std::string_view utf8);
}  // namespace JsonCell

using TJsonDataChange = std::function<void(class TKavlinJsonDataSource& sender, const std::string& jsonPath)>;

class TKavlinJsonDataSource {
 public:
  TKavlinJsonDataSource();
  ~TKavlinJsonDataSource();
  TKavlinJsonDataSource(const TKavlinJsonDataSource&) = delete;
  TKavlinJsonDataSource& operator=(const TKavlinJsonDataSource&) = delete;

  // Loading. SetData clones the member itemName of a reply; TakeData moves it out of the
  // reply (the member is left null), which is what a screen does with a reply it is done
  // with. A reply without the member gives an owned empty array, a member that is not an
  // array no records.
  void SetData(const TJson& aData, std::string_view itemName);
  void TakeData(TJson& aData, std::string_view itemName);
  // Shows a caller's array without copying it; the caller keeps it alive.
  void SetData(TJson* array);
  void Init();
  void Clear();
  // As Clear, handing the rows it owned to the caller (null when it owned none), who decides
  // when the memory of a large reply is given back.
  std::unique_ptr<TJson> ReleaseData();
  void ClearChanges();

  const std::string& KeyPath() const { return fKeyPath; }
  void SetKeyPath(std::string v) { fKeyPath = std::move(v); }
  const std::string& MasterField() const { return fMasterField; }
  void SetMasterField(std::string v) { fMasterField = std::move(v); }
  const std::string& DetailField() const { return fDetailField; }
  void SetDetailField(std::string v) { fDetailField = std::move(v); }
  // A detail source shows, under master record M of the master source, the rows whose
  // DetailField equals the master row's MasterField.
  TKavlinJsonDataSource* MasterSource() const { return fMasterSource; }
  void SetMasterSource(TKavlinJsonDataSource* master) { fMasterSource = master; }
  bool IsDetail() const { return fMasterSource != nullptr; }
  bool Modified() const { return fModified; }
  const TJson* DataDebug() const { return fJsonData.get(); }
  const std::string& DebugName() const { return fDebugName; }
  void SetDebugName(std::string v) { fDebugName = std::move(v); }
  TJsonDataChange OnChange;

  bool HasData() const { return fArray != nullptr; }
  bool HasRecord(const std::vector<std::string>& fields, const std::vector<TGridValue>& values) const;
  // The row object at an array index; a null JSON beyond the end.
  TJson GetRecordAsJson(int recIndex) const;
  const TJson* RowAt(int arrayIndex) const;
  int ArrayLength() const;

  TJson BuildPatchJson() const;
  TJson BuildPatchJson(const std::vector<std::string>& extraFields) const;
  TJson BuildPutJson() const;

  // Record handles: the array index in a flat source; in a detail source the position in the
  // master record's detail list. masterIndex is the master record (ignored when flat).
  int GetRecordCount(int masterIndex = -1) const;
  int ArrayIndexOf(int recordHandle, int masterIndex = -1) const;  // -1 when none
  TGridValue GetValue(int recordHandle, const TKavlinJsonBinding* binding, TValueType valueType,
                      int masterIndex = -1) const;
  void SetValue(int recordHandle, const TKavlinJsonBinding* binding, TValueType valueType, const TGridValue& value,
                int masterIndex = -1);
  int AppendRecord(int masterIndex = -1);
  int InsertRecord(int position, int masterIndex = -1);
  void DeleteRecord(int recordHandle);

  // Date editors' validation: a value before 1753-01-01 or after 9999-12-31 23:59:59 is an
  // error with the texts of the date editors, which show the limit in the user's short date
  // format; typed text is read in that format too. A value that is not a date has no limits.
  // Text written with SetValue to a date column is in a row form.
  static void ValidateDate(const TGridValue& displayValue, const GridDate::TShortDateFormat& shortDate,
                           std::string& errorText, bool& error);

  const std::map<int, std::vector<std::string>>& ChangeTracking() const { return fChangeTracking; }
  const std::vector<int>& NewRecordList() const { return fNewRecordList; }

  // Who is told that the records changed (a load, an append, a delete): the view data.
  using TListener = std::function<void()>;
  int AddDataChangedListener(TListener listener);
  void RemoveDataChangedListener(int id);

 private:
  void ResetCollections();
  void DataChanged();
  const std::vector<int>* DetailList(int masterIndex) const;
  TJson ChangeObject(int index, const std::vector<std::string>& tracked, const std::vector<std::string>* extra) const;
  std::vector<std::string> KeyMembers() const;

  std::unique_ptr<TJson> fJsonData;  // owned array (or a non-array member: no records)
  TJson* fArray = nullptr;           // the rows shown: into fJsonData, or a caller's array
  std::string fKeyPath;
  bool fModified = false;
  std::vector<int> fNewRecordList;
  std::map<int, std::vector<std::string>> fChangeTracking;
  mutable std::unordered_map<int, std::vector<int>> fDetailLookupMap;
  std::string fMasterField, fDetailField, fDebugName;
  TKavlinJsonDataSource* fMasterSource = nullptr;
  std::vector<std::pair<int, TListener>> fListeners;
  int fNextListener = 1;
};
