// The updater's bytes, put into this object at build time by the assembler (.incbin of the
// built TembraUpgrade); without ORVEX_UPDATER_FILE the build carries none.
#include "cls_EmbeddedUpdater.h"

#ifdef ORVEX_UPDATER_FILE
#define ORVEX_STR2(x) #x
#define ORVEX_STR(x) ORVEX_STR2(x)
__asm__(
    ".section .rodata.orvex_updater,\"a\",@progbits\n"
    ".balign 16\n"
    "orvex_updater_begin:\n"
    ".incbin \"" ORVEX_STR(ORVEX_UPDATER_FILE) "\"\n"
    "orvex_updater_end:\n"
    ".previous\n");
extern "C" const char orvex_updater_begin[];
extern "C" const char orvex_updater_end[];

std::string_view EmbeddedUpdaterProgram() {
  return std::string_view(orvex_updater_begin, static_cast<size_t>(orvex_updater_end - orvex_updater_begin));
}
#else
std::string_view EmbeddedUpdaterProgram() { return {}; }
#endif
