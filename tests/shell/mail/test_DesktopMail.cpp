// The desktop mail layer: the message reaches the program as separate arguments (never a shell
// line), a program that cannot start throws, and one that fails says so when it ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cls_DesktopMail.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(DesktopMail, ArgumentsFollowTheSubjectRule) {
  EXPECT_EQ(TDesktopMail::Arguments({std::nullopt, {"/t/a.pdf"}}),
            (QStringList{"--utf8", "--attach", "/t/a.pdf"}));
  // xdg-email refuses an empty subject, and a new message has none anyway.
  EXPECT_EQ(TDesktopMail::Arguments({std::string(), {"/t/a.pdf", "/t/b.pdf"}}),
            (QStringList{"--utf8", "--attach", "/t/a.pdf", "--attach", "/t/b.pdf"}));
  EXPECT_EQ(TDesktopMail::Arguments({std::string("Überfällig -x"), {}}),
            (QStringList{"--utf8", "--subject", QString::fromUtf8("Überfällig -x")}));
}

TEST(DesktopMail, ProgramGetsTheArgumentsAndItsExitStatusIsTheAnswer) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string script = dir.filePath("mailer").toStdString();
  const std::string record = dir.filePath("args").toStdString();
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record << "'; done\n"
        << "case \"$3\" in *fail*) exit 3;; esac\nexit 0\n";
  }
  ::chmod(script.c_str(), 0700);
  const std::string hostile = "a b;$(touch " + dir.filePath("x").toStdString() + ")";

  for (const bool fails : {false, true}) {
    TDesktopMail mail(QString::fromStdString(script));
    int failures = 0;
    mail.Failed = [&failures] { ++failures; };
    QSignalSpy answered(&mail, &TDesktopMail::Answered);
    mail.ComposeMail({fails ? std::string("fail") : hostile, {"/t/a b.pdf"}});
    // The deadline only stops a broken test.
    ASSERT_TRUE(answered.wait(20000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answered.first().first().toBool(), !fails);
    EXPECT_EQ(failures, fails ? 1 : 0);
  }
  EXPECT_EQ(Lines(record), (std::vector<std::string>{"--utf8", "--subject", hostile, "--attach", "/t/a b.pdf",
                                                     "--utf8", "--subject", "fail", "--attach", "/t/a b.pdf"}));
  EXPECT_FALSE(QFile::exists(dir.filePath("x")));
}

TEST(DesktopMail, AProgramThatCannotStartThrows) {
  QTemporaryDir dir;
  TDesktopMail mail(dir.filePath("no-such-program"));
  EXPECT_THROW(mail.ComposeMail({std::nullopt, {"/t/a.pdf"}}), EMailError);
}
