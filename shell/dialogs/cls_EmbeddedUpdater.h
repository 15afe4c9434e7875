#pragma once
// The updater program (TembraUpgrade) as built with the client, carried inside it; empty when
// the build has none.

#include <string_view>

std::string_view EmbeddedUpdaterProgram();
