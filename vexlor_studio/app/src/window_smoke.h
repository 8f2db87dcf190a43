// Test only (vexlor-studio --smoke-test=PNG): proves, in the real window, that the embedded page loads,
// that a command and its events cross the shell in order, that the page's security rules hold, that a
// report's caret line stands under its word in this engine's fonts, and that the close request goes
// through the page, which asks about unsaved changes in its own dialog (Cancel keeps the window,
// Don't save closes it). Saves a screenshot of the window, and one of the question beside it
// (PNG with "-unsaved" before ".png").
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vexlor::studio {

// The program the smoke test runs, and the output it must see.
inline constexpr const char* kSmokeProgram = "say \"こんにちは\"";
inline constexpr const char* kSmokeOutput = "こんにちは\n";

// Starts the checks once the page has loaded. `set_status` gets 1 at once and 0 when every check
// passed; the window is then closed through the page's close request (or destroyed after a failure).
// Lines starting with "smoke:" on standard output tell what happened.
void start_window_smoke(WebKitWebView* view, GtkWindow* window, std::string png_path,
                        std::function<void(int)> set_status);

// Test only (vexlor-studio --flood-test=SECONDS:FOLDER FILE, FILE a program that prints without end):
// once the page has loaded FILE, presses Run, lets the program print for SECONDS, saves
// FOLDER/flood-running.png, counts the frames the page draws for two seconds, presses Stop and measures
// how long the page takes to show that the program stopped, saves FOLDER/flood-stopped.png and closes
// the window. `set_status` gets 0 when all that went through. Lines starting with "flood:" on standard
// output tell what happened, the first one the process id (to measure the process from outside), then
// "flood: printing" when the program has started to print.
void start_window_flood(WebKitWebView* view, GtkWindow* window, int seconds, std::string folder,
                        std::function<void(int)> set_status);

}  // namespace vexlor::studio
