/*
 * Pins down the INI text that carries an upgrade: the exact bytes Write gives, the values Read
 * gets back from them, the looser forms Read accepts and the input that raises EUpgradeIniError.
 * TwoFiles builds the sample and ExpectSame compares two results field by field. The last test
 * goes a layer lower, to lookup and replacement in TIniDocument.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cls_UpgradeIni.h"

namespace {

// The first file has no SourceFile and the second has one, so a single sample covers the optional
// key both left out and written.
UpgradeIni::TUpgradeIni TwoFiles() {
  UpgradeIni::TUpgradeIni ini;
  ini.ApplicationName = "Orvex Report";
  ini.MainFormClass = "TBrindorMain";
  ini.EXEFile = "/opt/Orvex Report/OrvexReport";
  ini.Files.push_back({"/home/u/.local/share/Orvex Report/File0.uTMP", "OrvexReport", std::nullopt});
  ini.Files.push_back({"/home/u/.local/share/Orvex Report/File1.uTMP", "help/OrvexReport.pdf",
                       "/home/u/.local/share/Orvex Report/File1.uTMP"});
  return ini;
}

// The fields are optionals, so a missing value and an empty one count as different.
void ExpectSame(const UpgradeIni::TUpgradeIni& a, const UpgradeIni::TUpgradeIni& b) {
  EXPECT_EQ(a.ApplicationName, b.ApplicationName);
  EXPECT_EQ(a.MainFormClass, b.MainFormClass);
  EXPECT_EQ(a.EXEFile, b.EXEFile);
  // The sizes must agree before the loop, which indexes both lists by the length of the first.
  ASSERT_EQ(a.Files.size(), b.Files.size());
  for (size_t i = 0; i < a.Files.size(); ++i) {
    EXPECT_EQ(a.Files[i].UpgradeFile, b.Files[i].UpgradeFile) << i;
    EXPECT_EQ(a.Files[i].TargetFile, b.Files[i].TargetFile) << i;
    EXPECT_EQ(a.Files[i].SourceFile, b.Files[i].SourceFile) << i;
  }
}

}  // namespace

TEST(UpgradeIni, WritesTheKeysInOrderWithCrLf) {
  EXPECT_EQ(UpgradeIni::Write(TwoFiles()),
            "[General]\r\n"
            "ApplicationName=Orvex Report\r\n"
            "MainFormClass=TBrindorMain\r\n"
            "EXEFile=/opt/Orvex Report/OrvexReport\r\n"
            "FileCount=2\r\n"
            "[File0]\r\n"
            "UpgradeFile=/home/u/.local/share/Orvex Report/File0.uTMP\r\n"
            "TargetFile=OrvexReport\r\n"
            "[File1]\r\n"
            "UpgradeFile=/home/u/.local/share/Orvex Report/File1.uTMP\r\n"
            "TargetFile=help/OrvexReport.pdf\r\n"
            "SourceFile=/home/u/.local/share/Orvex Report/File1.uTMP\r\n");
}

TEST(UpgradeIni, WhatTheWriterWritesTheReaderReads) {
  ExpectSame(UpgradeIni::Read(UpgradeIni::Write(TwoFiles())), TwoFiles());

  // Values that a naive writer would lose: blanks at the ends, quotes, "=", ";" and "[".
  for (const std::string value : {" lead", "trail ", "\"quoted\"", "\"", "\"\"", "", "a=b", ";not a comment",
                                  "[not a section]", "Orvex Rep\xC3\xB6rt", "  \"both\"  "}) {
    // MainFormClass and EXEFile stay unset, so each round also checks that missing keys come back
    // missing while the value "" comes back present and empty.
    UpgradeIni::TUpgradeIni ini;
    ini.ApplicationName = value;
    ini.Files.push_back({value, value, std::nullopt});
    SCOPED_TRACE("value [" + value + "]");
    ExpectSame(UpgradeIni::Read(UpgradeIni::Write(ini)), ini);
  }
}

// The first of two equal names wins, and repeated sections are not merged: [FILE0] holds an
// UpgradeFile that [File0] lacks, yet the result has none.
TEST(UpgradeIni, ReadsTheFormsTheProfileFunctionsAccept) {
  // Byte-order mark, other line ends, names in other case, blanks, comments, repeated names.
  const std::string text =
      "\xEF\xBB\xBF; written by hand\n"
      "stray=before any section\r"
      "[general]\r\n"
      "  applicationname =  \"Orvex Report\"  \n"
      "MAINFORMCLASS=TBrindorMain\n"
      "mainformclass=Ignored\n"
      "EXEFile=/opt/orvex/OrvexReport\n"
      "FileCount = 1\n"
      "[File0]\n"
      "TargetFile=OrvexReport\n"
      "[General]\n"
      "EXEFile=/second/section/ignored\n"
      "[FILE0]\n"
      "UpgradeFile=/ignored/second/section.uTMP\n";
  const UpgradeIni::TUpgradeIni ini = UpgradeIni::Read(text);
  EXPECT_EQ(ini.ApplicationName, "Orvex Report");
  EXPECT_EQ(ini.MainFormClass, "TBrindorMain");
  EXPECT_EQ(ini.EXEFile, "/opt/orvex/OrvexReport");
  ASSERT_EQ(ini.Files.size(), 1u);
  EXPECT_EQ(ini.Files[0].TargetFile, "OrvexReport");
  EXPECT_FALSE(ini.Files[0].UpgradeFile.has_value());
}

TEST(UpgradeIni, MissingKeysAndSectionsStayMissing) {
  const UpgradeIni::TUpgradeIni empty = UpgradeIni::Read("");
  EXPECT_FALSE(empty.ApplicationName || empty.MainFormClass || empty.EXEFile);
  EXPECT_TRUE(empty.Files.empty());

  // FileCount sets the number of entries, not the sections found. With 2 and only [File1] present,
  // entry 0 exists with its fields missing and entry 1 gets "x".
  const UpgradeIni::TUpgradeIni noSections = UpgradeIni::Read("[General]\r\nFileCount=2\r\n[File1]\r\nTargetFile=x\r\n");
  ASSERT_EQ(noSections.Files.size(), 2u);
  EXPECT_FALSE(noSections.Files[0].TargetFile || noSections.Files[0].UpgradeFile || noSections.Files[0].SourceFile);
  EXPECT_EQ(noSections.Files[1].TargetFile, "x");
}

TEST(UpgradeIni, FileCountMustBeASmallWholeNumber) {
  // 1001 is one above the limit, and the twenty-digit number does not fit in 64 bits, so it must
  // be refused and not wrapped into range.
  for (const std::string count : {"abc", "-1", "1001", "2x", "", "0x10", "99999999999999999999", "+1"}) {
    SCOPED_TRACE("FileCount=" + count);
    EXPECT_THROW(UpgradeIni::Read("[General]\nFileCount=" + count + "\n"), EUpgradeIniError);
  }
  EXPECT_EQ(UpgradeIni::Read("[General]\nFileCount=1000\n").Files.size(), 1000u);
  EXPECT_EQ(UpgradeIni::Read("[General]\nFileCount=0\n").Files.size(), 0u);
}

// The explicit length 3 keeps the zero byte in "a\0b"; built from the pointer alone, the string
// would end after "a".
TEST(UpgradeIni, RefusesWhatItCannotCarry) {
  // A line break in a value would let one value write further keys and sections.
  for (const std::string& value : std::vector<std::string>{"OrvexReport\r\n[File1]\r\nTargetFile=../../x", "a\nb", "a\rb", std::string("a\0b", 3),
                                  "tab\there", "\x7F"}) {
    UpgradeIni::TUpgradeIni ini = TwoFiles();
    ini.Files[0].TargetFile = value;
    EXPECT_THROW(UpgradeIni::Write(ini), EUpgradeIniError);
  }
  // Unset fields are no reason to refuse, as the round trips above show, so the count alone must
  // cause the error here.
  UpgradeIni::TUpgradeIni tooMany;
  tooMany.Files.resize(UpgradeIni::MaxFileCount + 1);
  EXPECT_THROW(UpgradeIni::Write(tooMany), EUpgradeIniError);
  // A run of semicolons is a single comment line, which leaves the size as the only ground for
  // refusal.
  EXPECT_THROW(UpgradeIni::Read(std::string(UpgradeIni::MaxIniSize + 1, ';')), EUpgradeIniError);
}

// Names match in any case, and a replaced line keeps its own spelling: setting "K" turns k=1 into
// k=3 and leaves the later K=2 alone.
TEST(IniDocument, SetReplacesTheFirstKeyAndRefusesBadNames) {
  TIniDocument document = TIniDocument::Parse("[A]\r\nk=1\r\nK=2\r\n");
  document.Set("a", "K", "3");
  EXPECT_EQ(document.Get("A", "k"), "3");
  EXPECT_EQ(document.Text(), "[A]\r\nk=3\r\nK=2\r\n");
  // Such names would change meaning once written: "A]" ends its header early, "k=v" reads back as
  // key k, ";k" becomes a comment and " k" loses its blank.
  for (const auto& [section, key] : std::vector<std::pair<std::string, std::string>>{
           {"", "k"}, {"A]", "k"}, {"A", ""}, {"A", "k=v"}, {"A", ";k"}, {"A", "[k"}, {"A", " k"}, {"A\n", "k"}})
    EXPECT_THROW(document.Set(section, key, "v"), EUpgradeIniError) << section << " / " << key;
}
