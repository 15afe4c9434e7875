#pragma once
#include <string>

namespace TestSupport {
// Gives this test program its own XDG config, data, cache and runtime folders, so no test
// reads or leaves settings or files of another. Called by the test mains before any test.
void IsolateFolders();
// The root of those folders (removed when the program ends).
const std::string& TestRoot();
// A fresh, empty folder under the test root.
std::string NewTempDir(const std::string& hint = "tmp");
}  // namespace TestSupport
