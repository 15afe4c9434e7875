/*
 * Checks the version block, a piece of text that can be found inside any file: a marker, lines of
 * the form key=value, and a closing \x03 byte. WriteFile places a block between chosen leading and
 * trailing bytes, Read and the Get functions search for it by file name, and Find searches bytes
 * already in memory. The tests cover blocks astride read boundaries, false markers, absent values
 * and the parsing of release ids. The last one reads the block of the running test program, so it
 * depends on the values the build passes in.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "TestFolders.h"
#include "cls_VersionBlock.h"

using VersionBlock::TVersionValues;

namespace {

// Returns a path only and creates no file, which the test of a missing file relies on.
std::string NewFile(const std::string& name) { return TestSupport::NewTempDir("vb") + "/" + name; }

std::string ReadAll(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const TVersionValues kValues{"4.4.0.2", "Orvex Report", "OrvexReport", "2023100501"};

}  // namespace

TEST(VersionBlock, ReadsTheValuesOfABlockAnywhereInAFile) {
  const std::string file = NewFile("OrvexReport");
  // The last two arguments are the bytes before and after the block. "ELF" is a separate literal
  // because E would be read as part of the hex escape.
  VersionBlock::WriteFile(file, kValues, std::string(5000, '\0') + "\x7f" "ELF", std::string(300, 'x'));
  EXPECT_EQ(VersionBlock::GetVersionString(file), "4.4.0.2");
  EXPECT_EQ(VersionBlock::GetProductName(file), "Orvex Report");
  EXPECT_EQ(VersionBlock::GetInternalName(file), "OrvexReport");
  EXPECT_EQ(VersionBlock::GetReleaseId(file), 2023100501);
  EXPECT_EQ(VersionBlock::Read(file)->ReleaseId, "2023100501");  // the padding is not part of the value
}

TEST(VersionBlock, WritesTheLayoutTheBuildWrites) {
  // The blanks behind the release id belong to the layout, and the reader strips them again.
  EXPECT_EQ(VersionBlock::Build(kValues),
            VersionBlock::Marker() +
                "FileVersion=4.4.0.2\nProductName=Orvex Report\nInternalName=OrvexReport\n"
                "ReleaseId=2023100501         \n\x03");
}

TEST(VersionBlock, FindsBlocksAcrossReadChunks) {
  // The reader works through the file a megabyte at a time; put the marker and the values
  // astride that boundary.
  constexpr size_t kChunk = 1 << 20;
  // kChunk is 1048576. With kChunk - 3 the marker's first three bytes end one chunk and the rest
  // opens the next; with 3 * kChunk - 1 a single byte is left before the boundary.
  for (size_t before : {kChunk - 3, kChunk - 30, kChunk + 1, 3 * kChunk - 1}) {
    SCOPED_TRACE(before);
    const std::string file = NewFile("big");
    VersionBlock::WriteFile(file, kValues, std::string(before, 'a'));
    EXPECT_EQ(VersionBlock::GetReleaseId(file), 2023100501);
    EXPECT_EQ(VersionBlock::GetInternalName(file), "OrvexReport");
  }
}

TEST(VersionBlock, SkipsMarkersThatAreNotFollowedByABlock) {
  const std::string marker = VersionBlock::Marker();
  // Five false starts: zero bytes after the marker, no closing byte before the next marker, a line
  // without "=", a key with a space, and a block without lines. The search must go on after each
  // without skipping the marker that follows, so neither FileVersion 1 nor 2 may be returned.
  const std::string junk = marker + std::string("\0\0", 2) + marker + "FileVersion=1\n" + marker +
                           "FileVersion=2\nno equals sign\n\x03" + marker + "Odd Key=3\n\x03" + marker + "\x03";
  const std::string file = NewFile("junk");
  VersionBlock::WriteFile(file, kValues, junk, marker);
  EXPECT_EQ(VersionBlock::GetVersionString(file), "4.4.0.2");

  // Without a closing \x03 the line before the filler does not count, although it is well formed.
  const std::string noEnd = NewFile("noend");
  std::ofstream(noEnd, std::ios::binary) << marker << "FileVersion=1\n" << std::string(5000, 'z');
  EXPECT_FALSE(VersionBlock::Read(noEnd).has_value());
}

TEST(VersionBlock, MissingValuesReadAsEmptyAndZero) {
  const std::string none = NewFile("plain");
  std::ofstream(none, std::ios::binary) << "no block in here";
  const std::string empty = NewFile("empty");
  // Opening the stream already creates the file, so it exists with no bytes.
  std::ofstream(empty, std::ios::binary).flush();
  for (const std::string& file : {none, empty, NewFile("missing")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(VersionBlock::GetVersionString(file), "");
    EXPECT_EQ(VersionBlock::GetProductName(file), "");
    EXPECT_EQ(VersionBlock::GetInternalName(file), "");
    EXPECT_EQ(VersionBlock::GetReleaseId(file), 0);
  }
  const std::string partial = NewFile("partial");
  const std::string marker = VersionBlock::Marker();
  // A block need not hold all keys; the absent ones read like those of a file without a block.
  std::ofstream(partial, std::ios::binary) << marker << "ProductName=Other\n\x03";
  EXPECT_EQ(VersionBlock::GetProductName(partial), "Other");
  EXPECT_EQ(VersionBlock::GetVersionString(partial), "");
  EXPECT_EQ(VersionBlock::GetReleaseId(partial), 0);
}

TEST(VersionBlock, ReleaseIdsAreSigned64BitDecimals) {
  const struct {
    const char* text;
    int64_t id;
  } cases[] = {{"2023100501", 2023100501},
               {"  2023100501   ", 2023100501},
               {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", 0},  // out of range
               {"4294967296", 4294967296},
               {"+12", 12},
               {"-12", -12},
               {"", 0},
               {"abc", 0},
               {"12abc", 0},
               {"1 2", 0},
               {"0x10", 0},
               {"+", 0}};
  // Blanks are accepted around the number but not inside it. 4294967296 is 2^32 and shows that the
  // id is not cut to 32 bits, while one more than INT64_MAX gives 0, the same answer as for text
  // that is no number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VersionBlock::ReleaseIdOf(c.text), c.id);
    const std::string file = NewFile("release");
    VersionBlock::WriteFile(file, {"1.0", "Orvex Report", "OrvexReport", c.text});
    EXPECT_EQ(VersionBlock::GetReleaseId(file), c.id);
  }
}

// This program carries the block the build compiles into every program of ours.
TEST(VersionBlock, ReadsTheRunningProgram) {
  // On Linux this link leads to the executable of the running process.
  const std::string self = "/proc/self/exe";
  const auto values = VersionBlock::Read(self);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->FileVersion, ORVEX_EXPECTED_FILE_VERSION);
  EXPECT_EQ(values->ProductName, ORVEX_EXPECTED_PRODUCT_NAME);
  EXPECT_EQ(values->InternalName, "test_version_block");
  EXPECT_EQ(VersionBlock::GetReleaseId(self), ORVEX_EXPECTED_RELEASE_ID);

  // The reader's own code holds no copy of the marker: the compiled block is the only one.
  const std::string bytes = ReadAll(self);
  const std::string marker = VersionBlock::Marker();
  const size_t first = bytes.find(marker);
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 would find any second copy. A marker stored whole in the reader's
  // code would be one more false start in programs that contain the reader.
  EXPECT_EQ(bytes.find(marker, first + 1), std::string::npos);
  EXPECT_EQ(VersionBlock::Find(bytes)->InternalName, "test_version_block");
}
