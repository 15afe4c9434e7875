#pragma once
// What the spell checker's tests share: files read and written whole, the program's own copy
// of a dictionary file, and a fixture that gives each test fresh options and a fresh data folder.

#include <QFile>
#include <QSettings>
#include <QString>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

#include "TestFolders.h"
#include "cls_SpellChecker.h"

namespace SpellingTest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string Embedded(const char* name) {
  QFile f(QString(":/dictionaries/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// Before with the auto-correction of its last word applied.
inline QString Corrected(const TSpellChecker& checker, const QString& before) {
  const auto fix = checker.AutoCorrection(before);
  if (!fix) return before;
  QString s = before;
  return s.replace(fix->Range.Start, fix->Range.Length, fix->Text);
}

class SpellCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings("Tembra", "Orvex Report").remove("Spelling");
    fDataPath = TestSupport::NewTempDir("data") + "/";
  }
  void TearDown() override { QSettings("Tembra", "Orvex Report").remove("Spelling"); }

  std::unique_ptr<TSpellChecker> Loaded() {
    auto checker = std::make_unique<TSpellChecker>();
    checker->LoadSpellingDictionaries(fDataPath);
    return checker;
  }

  std::string fDataPath;
};

}  // namespace SpellingTest
