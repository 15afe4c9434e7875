// Replays a fuzz target's seeds and the inputs of its past findings through the target: a
// finding's input that crashes, leaks or trips a check fails this test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> InputFiles() {
  std::vector<std::filesystem::path> files;
  std::stringstream folders(ORVEX_FUZZ_REPLAY_FOLDERS);
  for (std::string folder; std::getline(folders, folder, '|');) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

}  // namespace

TEST(FuzzReplay, EverySeedAndFindingPassesTheTarget) {
  const auto files = InputFiles();
  ASSERT_FALSE(files.empty()) << "no inputs under " << ORVEX_FUZZ_REPLAY_FOLDERS;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}
