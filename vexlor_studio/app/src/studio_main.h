// The studio program: `vexlor-studio [FILE]`.
#pragma once

namespace vexlor::studio {

// Exit status of a studio that could not start (no display, a broken build).
inline constexpr int kStartFailureStatus = 101;
inline constexpr const char* kStartFailureText = "Vexlor Studio を起動できませんでした";

// Starts GTK, builds the window around the back end and runs until the window closes. FILE, the first
// argument that names a file, is the back end's to offer the page (its startup_file command).
// Test only: --smoke-test=PNG, --typing-test=PNG --typing-programs=FOLDER FILE (window_smoke.h).
int studio_main(int argc, char** argv);

}  // namespace vexlor::studio
