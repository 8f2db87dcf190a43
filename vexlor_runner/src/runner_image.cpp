#include "runner_image.h"

// The image is assembled into this object file as it is (VEXLOR_RUNNER_EXE names the file); the
// build makes this file depend on it, so a new runner is taken in at once.
extern "C" const char vexlor_runner_image_begin[];
extern "C" const char vexlor_runner_image_end[];

__asm__(".pushsection .rodata.vexlor_runner_image, \"a\"\n"
        ".balign 16\n"
        ".hidden vexlor_runner_image_begin\n"
        ".hidden vexlor_runner_image_end\n"
        "vexlor_runner_image_begin:\n"
        ".incbin \"" VEXLOR_RUNNER_EXE "\"\n"
        "vexlor_runner_image_end:\n"
        ".popsection\n");

namespace vexlor {

std::string_view runner_image() {
    return std::string_view(vexlor_runner_image_begin,
                            static_cast<size_t>(vexlor_runner_image_end - vexlor_runner_image_begin));
}

}  // namespace vexlor
