// Where the native way plugs into the build: a function that makes a program into the bytes of a
// complete native executable, or says why it cannot. The build (build.h) tries it first and falls
// back to the embedded way; while no native way is linked in, every build takes the embedded way
// without a note.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "compile/bytecode.h"
#include "lang.h"

namespace vexlor {

// The image of a native executable, to be written to the output path as it is.
struct NativeImage {
    std::string bytes;
};
// The native way gives up on this program (it uses something that cannot be made native yet, or
// the image could not be finished): the embedded way is taken instead, and the text, as the native
// way words it, goes into the build's note.
struct NativeUnsupported {
    std::string text;
};
// A fault inside the native code generator: the whole build is refused with the internal-error
// report, with no fallback.
struct NativeInternal {
    std::string text;
};
using NativeAnswer = std::variant<NativeImage, NativeUnsupported, NativeInternal>;

// The program (checked and compiled), its source (for the lines that error reports show), the
// language of the produced program's messages, and whether it waits for Enter before its console
// closes (the build always asks for that). Called on the build's own thread; may be called by
// several builds at once.
using NativeWay = std::function<NativeAnswer(const Program& program, std::string_view source, Lang lang,
                                             bool pause_at_exit)>;

// The native way that builds use: empty until the native compiler is linked in, which is then the
// one change needed here (native_way.cpp).
NativeWay native_way();

}  // namespace vexlor
