// Test only (vexlor-studio --smoke-test=PNG): proves, in the real window, that the embedded page loads
// (in a web process whose script engine collects its whole heap each time: prepare_page_engine),
// that a command and its events cross the shell in order, that the page's security rules hold, that a
// report's caret line stands under its word in this engine's fonts, that the screen shows the latest
// lines of a program that prints without pause and newer ones soon after (looked at each time the page
// has drawn newer lines, since the window draws them in its own time), that no tooltip
// stays over an open menu or over the page's question, that by keyboard Escape and Tab leave the
// editor for a tab stop that shows its focus ring and Ctrl+Shift+S opens the save dialog with its
// title in the page's language, that a report's carets stay under their word after Ctrl+= and language
// switches (which keep the output pane's place), that the editor's caret and selection outlive the
// page's dialogs (Escape, Cancel, Close), that Shift+Tab goes round inside every dialog and Tab round
// the window, that Ctrl+O and Ctrl+N during a run and during a question stop the program and leave
// nothing of it under the new document, that one line of 3,000,000 characters stops on Escape and
// ends with the pane laying out only a piece of it at a time, that a selection outlives the question
// about unsaved changes, Save and Escape in the save dialog, that Tab goes round the settings panel
// and Shift+Tab leaves the editor after Escape closed the list of problems, and that the close request
// goes through the page, which asks about unsaved changes in its own dialog (Cancel keeps the window,
// Don't save closes it). Saves what the screen shows: PNG, and beside it (PNG with a suffix before ".png")
// "-flood" and "-flood-later" (the first look that shows the program's lines, and the first after it
// that shows newer ones), "-menu" (a menu opened under the pointer), "-focus" (the focus ring),
// "-save-as" (the save dialog), "-report-bigger" and
// "-report-english" (the report), "-shift-tab" (the question after Shift+Tab), "-open-during-run" (a
// file opened while a program printed), "-long-line" (the end of the long line), "-settings-tab" (Tab
// in the settings panel) and "-unsaved" (the question).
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

// Test only (vexlor-studio --flood-test=SECONDS:FLOODS:FOLDER FILE, FILE a program that prints without
// end): once the page has loaded FILE, runs it FLOODS times in the same window, each time for SECONDS.
// During each run it types keys into the editor and measures the time until the screen shows each,
// counts how often the output's last lines change on the screen and the frames the page draws, then
// presses Stop and measures how long the page takes to show that the program stopped; once the end is
// drawn it measures the resident memory of the studio and of the page's web process. Screenshots of
// the first run: FOLDER/flood-running.png and FOLDER/flood-stopped.png. `set_status` gets 0 when all
// that went through. Lines starting with "flood:" on standard output tell what happened, the first
// one the process id.
void start_window_flood(WebKitWebView* view, GtkWindow* window, int seconds, int floods, std::string folder,
                        std::function<void(int)> set_status);

// Test only (vexlor-studio --print-test=FOLDER): once the page has loaded, runs each program of FOLDER
// (*.vx, in name order, each a program that prints a lot and ends) as a user does: to its end, the time
// from Run until the page shows the end line; then once more, with keys typed into the editor while it
// prints (the time until the screen shows each) and Stop pressed (the time until the page shows that
// it stopped). `set_status` gets 0 when all that went through. Lines starting with "print:" on standard
// output tell what happened.
void start_window_print(WebKitWebView* view, GtkWindow* window, std::string folder, std::function<void(int)> set_status);

// Test only (vexlor-studio --typing-test=PNG --typing-programs=FOLDER FILE, FILE an empty program that
// the studio opens at its start): types, as a user does, every program of FOLDER (*.vx, in name order)
// and a few more of its own into the editor, character by character: real key events, and Japanese
// through an input method that composes each run of Japanese and commits it with Return. Each line's
// indentation is the editor's own (the line is typed without it); after each line it waits until
// completion has settled (a list that opened takes keys by then), then presses Enter. Each program is
// saved with Ctrl+S and FILE must then hold it byte for byte. Saves what the screen showed with a list
// open before an Enter to PNG, and a typed program to PNG with "-program" before ".png". `set_status`
// gets 0 when all that held. Lines starting with "typing:" on standard output tell what happened.
void start_window_typing(WebKitWebView* view, GtkWindow* window, std::string png_path, std::string programs_folder,
                         std::string file, std::function<void(int)> set_status);

}  // namespace vexlor::studio
