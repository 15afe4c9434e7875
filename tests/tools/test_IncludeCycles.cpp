// The include-cycle check, run as the program it is over small trees written for each case.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestFolders.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TRun {
  // Stays -1 when a signal ended the tool, which no case expects.
  int Exit = -1;
  std::string Out;  // standard output and error together
};

// Starts the tool without a shell, so the arguments reach it unchanged, gathers its output through
// a pipe and then reaps it. It throws only when the pipe or the process cannot be made; a tool
// that runs and fails is reported through Exit.
TRun RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = INCLUDE_CYCLES_BIN;
  argv.push_back(program.data());
  // argv needs writable char pointers, which args cannot give. The copies must live until the
  // spawn and must not grow once their pointers are taken.
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFd[2];
  // O_CLOEXEC keeps the two original ends out of the tool, while the duplicates made on 1 and 2
  // lose the flag and stay open there.
  if (pipe2(pipeFd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before the loop below, or read would never return 0 and the
  // test would hang.
  close(pipeFd[1]);
  TRun run;
  if (rc != 0) {
    close(pipeFd[0]);
    throw std::runtime_error("cannot start " + program);
  }
  char buffer[4096];
  // The pipe is drained before waitpid: a tool with more output than the pipe holds would block on
  // writing while the parent waited for its exit.
  for (ssize_t got; (got = read(pipeFd[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.Out.append(buffer, static_cast<size_t>(got));
  }
  close(pipeFd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Matches the prefix at the start of a line only, so "include cycle: x/a -> x/b -> x/a" yields
// "x/a -> x/b -> x/a", and "no include cycle" yields nothing.
std::vector<std::string> CycleLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  const std::string prefix = "include cycle: ";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

// One source tree with the exit code and output the tool must give for it. Cycles is compared as a
// whole, while Mentions is only searched for.
struct TCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Files;  // path under the root, text
  std::vector<std::string> Folders;                        // scanned; empty: every top folder
  int Exit;
  std::vector<std::string> Cycles;    // in the order printed
  std::vector<std::string> Mentions;  // further lines the output must hold
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of the raw
// bytes of the struct.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

// A header and a source with the same stem in one folder count as one unit. In the three-cycle
// case the headers include nothing, yet x/a.cpp, y/b.cpp and z/c.cpp together close x/a -> y/b ->
// z/c -> x/a. A source that includes its own header makes no cycle.
const TCase kCases[] = {
    {"NoCycle",
     {{"lib/a.h", "#pragma once\n#include <vector>\n#include \"b.h\"\n"},
      {"lib/a.cpp", "#include \"a.h\"\n#include \"b.h\"\n#include \"not_in_the_tree.h\"\n"},
      {"lib/b.h",
       "#pragma once\n// #include \"a.h\"\n/* one\n#include \"a.h\"\n*/ /* two */\n"},
      {"lib/b.cpp", "#include \"b.h\"\nconst char* t = \"#include \\\"a.h\\\"\";\n"}},
     {},
     0,
     {},
     {}},
    {"TwoCycleThroughHeadersInSubFolders",
     {{"lib/a.h", "#pragma once\n#include \"sub/b.h\"\n"},
      {"lib/a.cpp", "#include \"a.h\"\n"},
      // The "/*" in the text starts no comment that would hide the include after it.
      {"lib/sub/b.h", "#pragma once\nconst char* s = \"/*\";\n  #  include \"../a.h\"\n"}},
     {},
     1,
     {"lib/a -> lib/sub/b -> lib/a"},
     {"  lib/a.h:2 includes \"sub/b.h\"\n", "  lib/sub/b.h:3 includes \"../a.h\"\n"}},
    {"ThreeCycleThroughCppIncludesAcrossFolders",
     {{"x/a.h", "#pragma once\n"},
      {"x/a.cpp", "#include \"a.h\"\n#include \"b.h\"\n"},
      {"y/b.h", "#pragma once\n"},
      {"y/b.cpp", "#include \"b.h\"\n#include \"c.h\"\n"},
      {"z/c.h", "#pragma once\n"},
      {"z/c.cpp", "#include \"c.h\"\n#include \"a.h\"\n"}},
     {},
     1,
     {"x/a -> y/b -> z/c -> x/a"},
     {"  x/a.cpp:2 includes \"b.h\"\n", "  y/b.cpp:2 includes \"c.h\"\n", "  z/c.cpp:2 includes \"a.h\"\n"}},
    {"HeaderOnlyAndCppOnlyUnits",
     {{"lib/iface_h.h", "#pragma once\n#include \"impl.h\"\n"},
      {"lib/impl.h", "#pragma once\n"},
      {"lib/impl.cpp", "#include \"impl.h\"\n#include \"iface_h.h\"\n"},
      {"lib/main.cpp", "#include \"iface_h.h\"\n#include \"impl.h\"\n"}},
     {},
     1,
     {"lib/iface_h -> lib/impl -> lib/iface_h"},
     {}},
    {"TwoCyclesSharingAUnit",
     {{"lib/a.h", "#include \"b.h\"\n#include \"c.h\"\n"},
      {"lib/b.h", "#pragma once\n"},
      {"lib/b.cpp", "#include \"a.h\"\n"},
      {"lib/c.h", "#pragma once\n"},
      {"lib/c.cpp", "#include \"a.h\"\n"}},
     {},
     1,
     {"lib/a -> lib/b -> lib/a", "lib/a -> lib/c -> lib/a"},
     {}},
    {"SameStemInAnotherFolderIsAnotherUnit",
     // p/v.h means its neighbour p/w.h, not q/w.h, so q/w -> p/v -> p/w has no way back.
     {{"p/w.h", "#pragma once\n"},
      {"p/w.cpp", "#include \"w.h\"\n"},
      {"p/v.h", "#include \"w.h\"\n"},
      {"q/w.h", "#include \"v.h\"\n"}},
     {},
     0,
     {},
     {}},
    {"FoldersNotScannedAreLeftOut",
     {{"lib/a.h", "#include \"b.h\"\n"}, {"other/b.h", "#include \"a.h\"\n"}},
     {"lib"},
     0,
     {},
     {}},
    {"AmbiguousNameThatClosesACycle",
     {{"r/a.h", "#include \"dup.h\"\n"},
      {"s/dup.h", "#include \"a.h\"\n"},
      {"t/dup.h", "#pragma once\n"}},
     {},
     1,
     {"r/a -> s/dup -> r/a"},
     {"  r/a.h:1 includes \"dup.h\" (ambiguous: taken as s/dup.h)\n"}},
};

class IncludeCyclesTool : public ::testing::TestWithParam<TCase> {};

TEST_P(IncludeCyclesTool, FindsExactlyTheCyclesOfTheTree) {
  const TCase& c = GetParam();
  const fs::path root = TestSupport::NewTempDir(c.Name);
  std::set<std::string> tops;
  for (const auto& [path, text] : c.Files) {
    fs::create_directories((root / path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool starts.
    std::ofstream(root / path, std::ios::binary) << text;
    // The first path component is the top folder: "lib/sub/b.h" gives "lib". The set drops repeats
    // and passes the folders in sorted order.
    tops.insert(fs::path(path).begin()->string());
  }
  std::vector<std::string> args{root.string()};
  if (c.Folders.empty())
    args.insert(args.end(), tops.begin(), tops.end());
  else
    args.insert(args.end(), c.Folders.begin(), c.Folders.end());

  const TRun run = RunTool(args);
  EXPECT_EQ(run.Exit, c.Exit) << run.Out;
  // Comparing whole lists makes an extra, a missing or a reordered cycle fail.
  EXPECT_EQ(CycleLines(run.Out), c.Cycles) << run.Out;
  if (c.Exit == 0) {
    EXPECT_NE(run.Out.find("no include cycle"), std::string::npos) << run.Out;
  }
  for (const auto& text : c.Mentions) EXPECT_NE(run.Out.find(text), std::string::npos) << text << "\n" << run.Out;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Trees, IncludeCyclesTool, ::testing::ValuesIn(kCases),
                         [](const auto& tc) { return std::string(tc.param.Name); });

// Exit code 2 keeps wrong arguments apart from 0 for no cycle and 1 for a cycle found.
TEST(IncludeCyclesToolArguments, RefuseAMissingFolderOrNoFolder) {
  const fs::path root = TestSupport::NewTempDir("args");
  EXPECT_EQ(RunTool({root.string(), "nowhere"}).Exit, 2);
  EXPECT_EQ(RunTool({root.string()}).Exit, 2);
}

}  // namespace
