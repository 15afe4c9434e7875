/*
 * Checks the JSON data source from decoding single values up to change bodies and master-detail
 * lists. A binding names a member path and a field type, and the source uses it with a requested
 * value type to read or write one member of a row. Writes are tracked per row index, and the patch
 * and put bodies are built from that tracking, so deletes must keep the indexes in step. Loading,
 * releasing and clearing swap the array under the source and notify listeners. Most tests start
 * from an array given as text, and the load tests build their sources step by step.
 */
#include <gtest/gtest.h>

#include "cls_Json.h"
#include "cls_KavlinJsonDataSource.h"

namespace {

// The optional is dereferenced unchecked, so pass valid dates only; an impossible one has no value
// to return.
TDateTime Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) { return *GridDate::EncodeDateTime({y, m, d, h, n, s, 0}); }

// The rows text is wrapped in an object because TakeData looks the array up by member name. It
// moves the array out of reply, so the source outlives the local document.
std::unique_ptr<TKavlinJsonDataSource> Loaded(const char* rows) {
  auto ds = std::make_unique<TKavlinJsonDataSource>();
  TJson reply = TJson::parse(std::string(R"({"items":)") + rows + "}");
  ds->TakeData(reply, "items");
  return ds;
}

}  // namespace

// Decoding has three outcomes: a date, AbsentJsonDate for empty or all-zero text, and no value for
// text that is not a valid date or time.
TEST(JsonDate, DecodeTable) {
  // The time flag asks for a time of day, so "14:30:00" is read without a date part.
  struct Case {
    const char* text;
    bool time;
    std::optional<TDateTime> expected;
  };
  const Case cases[] = {
      {"", false, AbsentJsonDate},
      {"0000-00-00", false, AbsentJsonDate},
      {"0000-00-00T00:00:00", false, AbsentJsonDate},
      {"2023-10-05", false, Date(2023, 10, 5)},
      {"2023-10-05T14:30:00", false, Date(2023, 10, 5, 14, 30)},
      {"2023-10-05T14:30:00.123+02:00", false, Date(2023, 10, 5, 14, 30)},  // the rest is ignored
      {"2023-10-05T00:00:00", false, Date(2023, 10, 5)},
      {"14:30:00", true, *GridDate::EncodeTime(14, 30, 0)},
      {"07:05:09", true, *GridDate::EncodeTime(7, 5, 9)},
      {"2023-13-05", false, std::nullopt},
      {"2023-02-30", false, std::nullopt},
      {"25:00:00", true, std::nullopt},
      {"garbage", false, std::nullopt},
      {"20x3-10-05", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto v = GridDate::DecodeJsonDate(c.text, c.time);
    // Presence is compared first, and the assertion stops the test on a mismatch, so both
    // optionals hold a value when they are dereferenced.
    ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.text;
    if (v) {
      // Values count in days, so 1e-9 allows for rounding of under a tenth of a millisecond.
      EXPECT_NEAR(*v, *c.expected, 1e-9) << c.text;
    }
  }
}

TEST(JsonDate, EncodeTable) {
  // A midnight value is written as a date alone; a single second past midnight is enough to bring
  // the time part back.
  EXPECT_EQ(GridDate::EncodeJsonDate(Date(2023, 10, 5), false), "2023-10-05");
  EXPECT_EQ(GridDate::EncodeJsonDate(Date(2023, 10, 5, 0, 0, 1), false), "2023-10-05T00:00:01");
  EXPECT_EQ(GridDate::EncodeJsonDate(Date(2023, 10, 5, 14, 30), false), "2023-10-05T14:30:00");
  // The flag chooses the form: the same kind of number is written as a time of day without any
  // date.
  EXPECT_EQ(GridDate::EncodeJsonDate(*GridDate::EncodeTime(7, 5, 9), true), "07:05:09");
}

// One row holds a member of each JSON kind, and each read asks for a value type that may differ
// from it. What can't be converted comes back as null instead of raising an error.
TEST(KavlinJsonDataSource, ConvertsMembersTolerantly) {
  auto ds = Loaded(R"([{"i":7,"f":2.5,"s":"text","b":true,"n":null,"is":"12","fs":"2.25","si":42,"bs":"TRUE",
                        "bi":0,"o":{"x":1},"a":[1],"big":18446744073709551615,"fi":3.9,
                        "report":{"reportId":99}}])");
  // Each call makes a new binding, so nothing remembered from one lookup can help the next.
  auto get = [&](const char* path, TValueType vt, TFieldType ft = TFieldType::ftUnknown) {
    TKavlinJsonBinding b(path, ft);
    return ds->GetValue(0, &b, vt);
  };
  EXPECT_EQ(get("i", TValueType::vtInteger), TGridValue::Integer(7));
  // The fraction is cut off, not rounded: 3.9 gives 3.
  EXPECT_EQ(get("fi", TValueType::vtInteger), TGridValue::Integer(3));
  EXPECT_EQ(get("is", TValueType::vtInteger), TGridValue::Integer(12));
  EXPECT_EQ(get("b", TValueType::vtInteger), TGridValue::Integer(1));
  EXPECT_TRUE(get("s", TValueType::vtInteger).IsNull());
  // The number is the largest unsigned 64-bit value, which does not fit a signed integer, so it
  // reads as null rather than wrapping to -1.
  EXPECT_TRUE(get("big", TValueType::vtInteger).IsNull());
  EXPECT_TRUE(get("o", TValueType::vtInteger).IsNull());
  EXPECT_EQ(get("f", TValueType::vtFloat), TGridValue::Float(2.5));
  EXPECT_EQ(get("fs", TValueType::vtFloat), TGridValue::Float(2.25));
  EXPECT_EQ(get("s", TValueType::vtString), TGridValue::String("text"));
  EXPECT_EQ(get("si", TValueType::vtString), TGridValue::String("42"));
  EXPECT_EQ(get("b", TValueType::vtString), TGridValue::String("true"));
  // Arrays and objects are not turned into JSON text for a string column.
  EXPECT_TRUE(get("a", TValueType::vtString).IsNull());
  EXPECT_EQ(get("b", TValueType::vtBoolean), TGridValue::Boolean(true));
  // Boolean words match in any case and numbers count as zero or non-zero, while other text such
  // as "text" gives null.
  EXPECT_EQ(get("bs", TValueType::vtBoolean), TGridValue::Boolean(true));
  EXPECT_EQ(get("bi", TValueType::vtBoolean), TGridValue::Boolean(false));
  EXPECT_TRUE(get("s", TValueType::vtBoolean).IsNull());
  EXPECT_TRUE(get("n", TValueType::vtString).IsNull());
  EXPECT_TRUE(get("missing", TValueType::vtString).IsNull());
  EXPECT_TRUE(get("i", TValueType::vtNone).IsNull());  // an unrecognised type reads nothing
  // A dot in the path steps into a nested object.
  EXPECT_EQ(get("report.reportId", TValueType::vtInteger), TGridValue::Integer(99));
  // Non-empty text that is no date gives null, unlike an empty string, which a date binding reads
  // as AbsentJsonDate.
  EXPECT_TRUE(get("s", TValueType::vtDateTime).IsNull());
  // Out of range and unbound reads are null, never an error.
  TKavlinJsonBinding b("i");
  EXPECT_TRUE(ds->GetValue(1, &b, TValueType::vtInteger).IsNull());
  EXPECT_TRUE(ds->GetValue(-1, &b, TValueType::vtInteger).IsNull());
  EXPECT_TRUE(ds->GetValue(0, nullptr, TValueType::vtInteger).IsNull());
}

TEST(KavlinJsonDataSource, DatesReadAndWriteBack) {
  auto ds = Loaded(R"([{"d":"2023-10-05T00:00:00","e":"","t":"07:05:09","z":"0000-00-00"}])");
  TKavlinJsonBinding d("d", TFieldType::ftDateTime), e("e", TFieldType::ftDateTime), t("t", TFieldType::ftTime),
      z("z", TFieldType::ftDateTime);
  EXPECT_EQ(ds->GetValue(0, &d, TValueType::vtDateTime), TGridValue::DateTime(Date(2023, 10, 5)));
  // Empty and all-zero dates are not null: they give the AbsentJsonDate value, so callers must
  // tell it apart from a member that is null or not there.
  EXPECT_EQ(ds->GetValue(0, &e, TValueType::vtDateTime), TGridValue::DateTime(AbsentJsonDate));
  EXPECT_EQ(ds->GetValue(0, &z, TValueType::vtDateTime), TGridValue::DateTime(AbsentJsonDate));
  EXPECT_NEAR(ds->GetValue(0, &t, TValueType::vtDateTime).AsFloat(), *GridDate::EncodeTime(7, 5, 9), 1e-9);

  // Writing back what was read changes the text, because midnight loses its "T00:00:00".
  ds->SetValue(0, &d, TValueType::vtDateTime, ds->GetValue(0, &d, TValueType::vtDateTime));
  EXPECT_EQ(ds->GetRecordAsJson(0)["d"], "2023-10-05");
  ds->SetValue(0, &d, TValueType::vtDateTime, TGridValue::DateTime(Date(2023, 10, 5, 0, 0, 1)));
  EXPECT_EQ(ds->GetRecordAsJson(0)["d"], "2023-10-05T00:00:01");
  // The ftTime binding, not the value type, selects the time-only form: both columns use
  // vtDateTime.
  ds->SetValue(0, &t, TValueType::vtDateTime, ds->GetValue(0, &t, TValueType::vtDateTime));
  EXPECT_EQ(ds->GetRecordAsJson(0)["t"], "07:05:09");
}

TEST(KavlinJsonDataSource, BlobsAreBase64OfAnsiText) {
  // "Café\r\n" in Windows-1252, then a long text to check the line breaks.
  auto ds = Loaded(R"([{"memo":"Q2Fm6Q0K","bad":"***","utf":"Q2Fmw6k="}])");
  // The field type ftBlob is what makes a string read go through base64.
  TKavlinJsonBinding memo("memo", TFieldType::ftBlob), bad("bad", TFieldType::ftBlob), utf("utf", TFieldType::ftBlob);
  EXPECT_EQ(ds->GetValue(0, &memo, TValueType::vtString), TGridValue::String("Caf\xC3\xA9\r\n"));
  // These bytes are already UTF-8 and come through unchanged, while the Windows-1252 memo is
  // converted to UTF-8.
  EXPECT_EQ(ds->GetValue(0, &utf, TValueType::vtString), TGridValue::String("Caf\xC3\xA9"));
  // Text that is not base64 gives null, not the raw characters.
  EXPECT_TRUE(ds->GetValue(0, &bad, TValueType::vtString).IsNull());

  ds->SetValue(0, &memo, TValueType::vtString, TGridValue::String("Caf\xC3\xA9\r\n"));
  // Writing converts back to Windows-1252 before encoding, so an unchanged memo gives the same
  // text it was loaded with.
  EXPECT_EQ(ds->GetRecordAsJson(0)["memo"], "Q2Fm6Q0K");
  const std::string longText(100, 'x');
  ds->SetValue(0, &memo, TValueType::vtString, TGridValue::String(longText));
  const std::string encoded = ds->GetRecordAsJson(0)["memo"];
  // 100 bytes encode to 136 characters, so a line break is due after the first 76. The read below
  // shows that decoding skips it.
  ASSERT_EQ(encoded.find("\r\n"), 76u);
  EXPECT_EQ(ds->GetValue(0, &memo, TValueType::vtString), TGridValue::String(longText));
}

TEST(KavlinJsonDataSource, NullsAreReadAndWritten) {
  auto ds = Loaded(R"([{"a":null,"b":"x"}])");
  TKavlinJsonBinding a("a", TFieldType::ftString), b("b", TFieldType::ftString);
  EXPECT_TRUE(ds->GetValue(0, &a, TValueType::vtString).IsNull());
  // A null value is stored as JSON null and the member stays in the row, so a body built from it
  // can still say that the field was emptied.
  ds->SetValue(0, &b, TValueType::vtString, TGridValue());
  const TJson row = ds->GetRecordAsJson(0);
  ASSERT_TRUE(row.contains("b"));
  EXPECT_TRUE(row["b"].is_null());
}

TEST(KavlinJsonDataSource, LoadStates) {
  TKavlinJsonDataSource ds;
  int changes = 0;
  // The listener is added before the first load, so the total at the end covers each change below.
  ds.AddDataChangedListener([&] { ++changes; });
  EXPECT_EQ(ds.GetRecordCount(), 0);
  TJson reply = TJson::parse(R"({"rows":[{"a":1},{"a":2}],"notArray":{"a":1}})");
  ds.SetData(reply, "rows");
  EXPECT_EQ(ds.GetRecordCount(), 2);
  EXPECT_EQ(reply["rows"].size(), 2u);  // cloned
  // A name that is not found, or one that holds no array, leaves an owned empty array in place of
  // the old rows.
  ds.SetData(reply, "missing");
  EXPECT_EQ(ds.GetRecordCount(), 0);
  EXPECT_TRUE(ds.DataDebug()->is_array());
  ds.SetData(reply, "notArray");
  EXPECT_EQ(ds.GetRecordCount(), 0);
  ds.TakeData(reply, "rows");
  EXPECT_EQ(ds.GetRecordCount(), 2);
  EXPECT_TRUE(reply["rows"].is_null());  // moved out
  TJson borrowed = TJson::parse(R"([{"a":1}])");
  // With the pointer form the array stays the caller's and must outlive its use here. DataDebug
  // shows owned rows only, hence null although a record is counted.
  ds.SetData(&borrowed);
  EXPECT_EQ(ds.GetRecordCount(), 1);
  EXPECT_EQ(ds.DataDebug(), nullptr);
  // Init leaves an empty array, so there is data but no record; Clear leaves no array at all.
  ds.Init();
  EXPECT_EQ(ds.GetRecordCount(), 0);
  EXPECT_TRUE(ds.HasData());
  ds.Clear();
  EXPECT_FALSE(ds.HasData());
  // Three SetData calls with a name, one TakeData, one borrowed array, Init and Clear make seven;
  // failed lookups notify as well.
  EXPECT_EQ(changes, 7);
}

TEST(KavlinJsonDataSource, ReleaseDataHandsTheOwnedRowsBack) {
  TKavlinJsonDataSource ds;
  int changes = 0;
  ds.AddDataChangedListener([&] { ++changes; });
  EXPECT_EQ(ds.ReleaseData(), nullptr);  // owned nothing
  TJson reply = TJson::parse(R"({"rows":[{"a":1},{"a":2}]})");
  ds.TakeData(reply, "rows");
  // Ownership passes to the caller, and the source is left without data as after Clear.
  const std::unique_ptr<TJson> rows = ds.ReleaseData();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->size(), 2u);  // the rows themselves, untouched
  EXPECT_EQ(ds.GetRecordCount(), 0);
  EXPECT_FALSE(ds.HasData());
  // A caller's array is not the source's to hand back.
  TJson borrowed = TJson::parse(R"([{"a":1}])");
  ds.SetData(&borrowed);
  EXPECT_EQ(ds.ReleaseData(), nullptr);
  EXPECT_EQ(ds.GetRecordCount(), 0);
  EXPECT_EQ(borrowed.size(), 1u);
  // Two loads and three releases: a release notifies even when it has nothing to hand over.
  EXPECT_EQ(changes, 5);
}

TEST(KavlinJsonDataSource, ChangeBodies) {
  auto ds = Loaded(R"([{"reportGuid":"G1","ignoreOverdue":false,"other":1},{"reportGuid":"G2","ignoreOverdue":false}])");
  // The key path tells the bodies which members identify a row.
  ds->SetKeyPath("reportGuid");
  // With nothing changed the put body is an empty object, with no empty lists in it.
  EXPECT_EQ(ds->BuildPutJson(), TJson::object());
  TKavlinJsonBinding flag("ignoreOverdue", TFieldType::ftBoolean);
  std::vector<std::string> changed;
  ds->OnChange = [&](TKavlinJsonDataSource&, const std::string& path) { changed.push_back(path); };
  ds->SetValue(0, &flag, TValueType::vtBoolean, TGridValue::Boolean(true));
  // Setting the same value again still raises OnChange, yet the path appears once in the patch
  // below.
  ds->SetValue(0, &flag, TValueType::vtBoolean, TGridValue::Boolean(true));
  EXPECT_EQ(changed.size(), 2u);
  // Editing a loaded row leaves Modified() false although the patch is not empty; the append
  // further down turns it true. Use the bodies, not this flag, to find edits.
  EXPECT_FALSE(ds->Modified());
  const TJson patch = ds->BuildPatchJson();
  ASSERT_EQ(patch.size(), 1u);
  // The key value goes along to identify the row, but is not listed as modified because it was not
  // set.
  EXPECT_EQ(patch[0], TJson::parse(R"({"reportGuid":"G1","ignoreOverdue":true,"modifiedProperties":["ignoreOverdue"]})"));
  // Extra paths follow the tracked ones in the order given. The key and the already tracked
  // ignoreOverdue are not repeated, and "absent" is listed without a value since the row has no
  // such member.
  const TJson extra = ds->BuildPatchJson({"other", "reportGuid", "ignoreOverdue", "absent"});
  EXPECT_EQ(extra[0]["modifiedProperties"], TJson::parse(R"(["ignoreOverdue","other","absent"])"));
  EXPECT_EQ(extra[0]["other"], 1);
  EXPECT_FALSE(extra[0].contains("absent"));

  const int added = ds->AppendRecord();
  EXPECT_TRUE(ds->Modified());
  TKavlinJsonBinding key("reportGuid", TFieldType::ftString);
  ds->SetValue(added, &key, TValueType::vtString, TGridValue::String("G3"));
  const TJson put = ds->BuildPutJson();
  // Here the key is listed as modified, because it was set on the new row. That row goes under
  // newRecords and the earlier edit of row 0 under modifiedRecords.
  EXPECT_EQ(put["newRecords"], TJson::parse(R"([{"reportGuid":"G3","modifiedProperties":["reportGuid"]}])"));
  EXPECT_EQ(put["modifiedRecords"].size(), 1u);

  // Composite keys and tracked paths sorted without regard to case.
  ds->SetKeyPath("reportGuid;other");
  TKavlinJsonBinding b("B", TFieldType::ftInteger), a("a", TFieldType::ftInteger);
  // B is set before a, so the expected order can come neither from the order of setting nor from a
  // plain byte sort, which puts capitals first.
  ds->SetValue(1, &b, TValueType::vtInteger, TGridValue::Integer(1));
  ds->SetValue(1, &a, TValueType::vtInteger, TGridValue::Integer(2));
  // Entries follow the row order, so index 1 is row 1, behind the edited row 0.
  const TJson second = ds->BuildPatchJson()[1];
  EXPECT_EQ(second["modifiedProperties"], TJson::parse(R"(["a","B"])"));
  EXPECT_EQ(second["reportGuid"], "G2");
  EXPECT_FALSE(second.contains("other"));  // the row lacks it
}

TEST(KavlinJsonDataSource, DeleteRekeysTracking) {
  auto ds = Loaded(R"([{"v":0},{"v":1},{"v":2}])");
  ds->AppendRecord();  // 3
  ds->AppendRecord();  // 4
  TKavlinJsonBinding v("v", TFieldType::ftInteger);
  ds->SetValue(1, &v, TValueType::vtInteger, TGridValue::Integer(10));
  ds->SetValue(4, &v, TValueType::vtInteger, TGridValue::Integer(40));
  // Indexes above the deleted row drop by one and those below stay. New rows 3 and 4 become 2 and
  // 3, and the tracked rows 1 and 4 become 1 and 3.
  ds->DeleteRecord(2);
  EXPECT_EQ(ds->NewRecordList(), (std::vector<int>{2, 3}));
  std::vector<int> keys;
  for (const auto& [k, list] : ds->ChangeTracking()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<int>{1, 3}));
  EXPECT_EQ(ds->GetRecordCount(), 4);
  // The value set on row 4 is now found at 3, so data and tracking still agree.
  EXPECT_EQ(ds->GetValue(3, &v, TValueType::vtInteger), TGridValue::Integer(40));
}

TEST(KavlinJsonDataSource, HasRecord) {
  auto ds = Loaded(R"([{"policyNo":"ABC","n":5},{"policyNo":"XYZ","n":6}])");
  // Text is compared without regard to case.
  EXPECT_TRUE(ds->HasRecord({"policyNo"}, {TGridValue::String("abc")}));
  EXPECT_TRUE(ds->HasRecord({"policyNo", "n"}, {TGridValue::String("xyz"), TGridValue::Integer(6)}));
  // All fields must match in the same row: "xyz" is in the second row and 5 in the first.
  EXPECT_FALSE(ds->HasRecord({"policyNo", "n"}, {TGridValue::String("xyz"), TGridValue::Integer(5)}));
  // Paths and values must pair up, and an empty key matches nothing rather than everything.
  EXPECT_FALSE(ds->HasRecord({"policyNo"}, {}));
  EXPECT_FALSE(ds->HasRecord({}, {}));
}

TEST(KavlinJsonDataSource, DetailMode) {
  auto master = Loaded(R"([{"policy":"P1"},{"policy":"P2"},{"policy":"P3"}])");
  auto detail = Loaded(R"([{"policy":"P2","site":"a"},{"policy":"P1","site":"b"},{"policy":"P2","site":"c"}])");
  // The master is created first and so destroyed last, which keeps this pointer valid while the
  // detail source exists.
  detail->SetMasterSource(master.get());
  detail->SetMasterField("policy");
  detail->SetDetailField("policy");
  TKavlinJsonBinding site("site", TFieldType::ftString);
  // The argument is a master record index; -1 means no master row, and so no detail rows.
  EXPECT_EQ(detail->GetRecordCount(-1), 0);
  EXPECT_EQ(detail->GetRecordCount(1), 2);
  EXPECT_EQ(detail->GetValue(0, &site, TValueType::vtString, 1), TGridValue::String("a"));
  // Record indexes count within the detail list: P2 owns array rows 0 and 2, which become records
  // 0 and 1.
  EXPECT_EQ(detail->GetValue(1, &site, TValueType::vtString, 1), TGridValue::String("c"));
  EXPECT_TRUE(detail->GetValue(2, &site, TValueType::vtString, 1).IsNull());
  EXPECT_EQ(detail->GetRecordCount(2), 0);
  EXPECT_EQ(detail->GetRecordCount(0), 1);
  // The list for P3 was read as empty just before, so the append has to reach a list already in
  // use. The result is an index into the whole array, which ArrayIndexOf gives for record 0 of
  // master 2.
  const int added = detail->AppendRecord(2);
  EXPECT_EQ(detail->GetRecordCount(2), 1);
  EXPECT_EQ(detail->ArrayIndexOf(0, 2), added);
  // A new load drops the cached lists.
  TJson reply = TJson::parse(R"({"d":[{"policy":"P3"}]})");
  detail->TakeData(reply, "d");
  EXPECT_EQ(detail->GetRecordCount(2), 1);
  EXPECT_EQ(detail->GetRecordCount(1), 0);
}

TEST(KavlinJsonDataSource, ValidateDate) {
  const GridDate::TShortDateFormat dayMonthYear("dd/mm/yyyy");
  std::string text;
  // Starting with true shows that the call clears the flag and does not just leave it alone.
  bool error = true;
  // Text that can't be read as a date passes here, since only the range is checked.
  TKavlinJsonDataSource::ValidateDate(TGridValue::String("not a date"), dayMonthYear, text, error);
  EXPECT_FALSE(error);
  TKavlinJsonDataSource::ValidateDate(TGridValue::String("01/01/1753"), dayMonthYear, text, error);
  EXPECT_FALSE(error);  // the earliest date is allowed
  TKavlinJsonDataSource::ValidateDate(TGridValue::String("31/12/1752"), dayMonthYear, text, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(text, "This earliest date for this field is the 01/01/1753");
  TKavlinJsonDataSource::ValidateDate(TGridValue::DateTime(Date(9999, 12, 31, 15, 0)), dayMonthYear, text, error);
  EXPECT_FALSE(error);
  // Half a second past 23:59:59 is over the limit, while 15:00 on the same day is within it, so
  // the last day counts up to its last full second.
  TKavlinJsonDataSource::ValidateDate(TGridValue::DateTime(Date(9999, 12, 31, 23, 59, 59) + 0.5 / 86400), dayMonthYear, text, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(text, "This latest date for this field is the 31/12/9999");
}

// The limits are shown, and typed dates read, in the user's short date format.
TEST(KavlinJsonDataSource, ValidateDateInTheUsersFormat) {
  struct Case {
    const char* pattern;
    const char* typed;
    bool error;
    const char* text;
  };
  const Case cases[] = {
      {"m/d/yyyy", "12/31/1752", true, "This earliest date for this field is the 1/1/1753"},
      {"m/d/yyyy", "1/1/1753", false, ""},
      {"m/d/yyyy", "31/12/1752", false, ""},  // no such date in this format: no limit applies
      {"dd.mm.yyyy", "31.12.1752", true, "This earliest date for this field is the 01.01.1753"},
      {"dd.mm.yyyy", "01.01.1753", false, ""},
  };
  for (const Case& c : cases) {
    std::string text;
    // The flag starts as the opposite of the expected result, so a call that did not write it
    // would fail.
    bool error = !c.error;
    TKavlinJsonDataSource::ValidateDate(TGridValue::String(c.typed), GridDate::TShortDateFormat(c.pattern), text, error);
    EXPECT_EQ(error, c.error) << c.pattern << " " << c.typed;
    if (c.error) {
      EXPECT_EQ(text, c.text) << c.pattern << " " << c.typed;
    }
  }
  std::string text;
  bool error = false;
  // Given as a date value, not text, so the pattern affects just the limit shown in the message.
  TKavlinJsonDataSource::ValidateDate(TGridValue::DateTime(Date(9999, 12, 31, 23, 59, 59) + 0.5 / 86400),
                                      GridDate::TShortDateFormat("m/d/yyyy"), text, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(text, "This latest date for this field is the 12/31/9999");
}

TEST(KavlinJsonBinding, CloneAndJson) {
  TKavlinJsonBinding b("report.reportId", TFieldType::ftInteger);
  // The copy carries both the path and the field type.
  const auto c = b.Clone();
  EXPECT_EQ(c->Path(), "report.reportId");
  EXPECT_EQ(c->FieldType(), TFieldType::ftInteger);
  EXPECT_EQ(b.ToJson(), TJson::parse(R"({"fPath":"report.reportId","fFieldType":"ftInteger"})"));
  // The member hint follows rows whose members sit elsewhere.
  const TJson r1 = TJson::parse(R"({"a":1,"b":2})"), r2 = TJson::parse(R"({"b":3,"a":4})");
  // The same binding is used for all three lookups, so a position remembered from one row is tried
  // on a row with another layout and must not return the value of b.
  TKavlinJsonBinding a("a");
  EXPECT_EQ(*a.Find(r1), 1);
  EXPECT_EQ(*a.Find(r2), 4);
  EXPECT_EQ(*a.Find(r1), 1);
}
