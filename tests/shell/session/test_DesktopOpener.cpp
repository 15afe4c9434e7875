// The desktop opener: the program's exit status is the desktop's answer; a program that cannot
// be started is a failure; the address is the program's one argument, never a shell's.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "cls_DesktopOpener.h"

namespace {

// Opens Address with Program and waits for the answer (the deadline only stops a broken test).
bool Answer(const QString& Program, const std::string& Address, int& Failures) {
  TDesktopOpener opener(Program);
  QSignalSpy answered(&opener, &TDesktopOpener::Answered);
  opener.OpenUrl(Address, [&Failures] { ++Failures; });
  EXPECT_TRUE(answered.wait(20000)) << Program.toStdString();
  // The ended program's process object frees itself.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return !answered.isEmpty() && answered.first().first().toBool();
}

TEST(DesktopOpener, ExitStatusIsTheAnswer) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Records its arguments, one a line, and fails when told to.
  const std::string script = dir.filePath("opener").toStdString();
  const std::string record = dir.filePath("args").toStdString();
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record << "'; done\n"
        << "case \"$1\" in *fail*) exit 3;; esac\nexit 0\n";
  }
  ::chmod(script.c_str(), 0700);

  const std::string injected = "https://terms.example.com/a b;$(touch " + dir.filePath("x").toStdString() + ").pdf";
  struct TCase {
    QString Program;
    std::string Address;
    bool Opened;
  };
  const TCase cases[] = {
      {QString::fromStdString(script), injected, true},
      {QString::fromStdString(script), "https://terms.example.com/fail.pdf", false},
      {dir.filePath("no-such-program"), "https://terms.example.com/a.pdf", false},
  };
  for (const TCase& c : cases) {
    int failures = 0;
    EXPECT_EQ(Answer(c.Program, c.Address, failures), c.Opened) << c.Address;
    EXPECT_EQ(failures, c.Opened ? 0 : 1) << c.Address;
  }
  // Each address arrived whole, as one argument, and nothing in it was run.
  std::ifstream in(record);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{injected, "https://terms.example.com/fail.pdf"}));
  EXPECT_FALSE(QFile::exists(dir.filePath("x")));
}

}  // namespace
