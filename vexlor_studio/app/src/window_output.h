// Test only (vexlor-studio --output-test=FOLDER): a program that prints one line longer than a piece
// of the output pane (8,192 units), in the real window with real keys: "MA" ends the first piece and
// "RK" starts the second, "PO" ends the second and "ST" starts the third (which is Japanese). The
// screen shows the line as one: the character after each edge stands right after the one before it
// on the same row, or starts the next row where that row is full. A click into the pane, Ctrl+A and
// Ctrl+C put on the clipboard what the program printed, and nothing else. Saves what the screen shows
// at the first edge to FOLDER/studio-window-long-line-joined.png. Lines starting with "output:" tell
// what happened.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vexlor::studio {

void start_window_output(WebKitWebView* view, GtkWindow* window, std::string folder, std::function<void(int)> set_status);

}  // namespace vexlor::studio
