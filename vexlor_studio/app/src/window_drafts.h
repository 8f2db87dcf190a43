// Test only (vexlor-studio --drafts-test=PART:FOLDER FILE): the window's draft of a large file, in the
// real window, with real keys typed at the end of FILE's program:
//   bench:ROUNDS  types one key ROUNDS times, each once the draft holds the one before, and prints for
//                 each the time from the key until a draft in the drafts folder holds it
//                 ("drafts: round N: M ms"); bench/studio_drafts runs it on files of several sizes;
//   kill          types a line at the end (FILE ends with a line feed) as a person types, a key every
//                 100 ms; once a draft holds it, the studio ends as a crash ends it (SIGKILL):
//                 nothing is asked, nothing flushed;
//   offered       started with the same FILE after "kill": the unsaved line is offered, Enter shows
//                 it again at the end of the program, unsaved; a screenshot of that goes to
//                 FOLDER/studio-window-large-draft.png; then the window closes (Don't save).
// A part that is killed ends its own process with SIGKILL once all its checks held: its status is then
// that of SIGKILL, and 1 when a check failed. Lines starting with "drafts:" tell what happened.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vexlor::studio {

// The line that the part "kill" types and "offered" finds again.
inline constexpr const char* kKeptLine = "# kept through a kill";

void start_window_drafts(WebKitWebView* view, GtkWindow* window, std::string part, std::string folder,
                         std::string file, std::function<void(int)> set_status);

}  // namespace vexlor::studio
