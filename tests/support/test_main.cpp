/*
 * Redirects the folders first, then lets GoogleTest take its options and run the tests.
 */
#include <gtest/gtest.h>

#include "TestFolders.h"

int main(int argc, char** argv) {
  TestSupport::IsolateFolders();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
