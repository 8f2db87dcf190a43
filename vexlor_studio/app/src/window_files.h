// Test only (vexlor-studio --files-test=STEP:FOLDER [FILE]): one part of a user's day with files, in the
// real window, with real keys; tests/window_files.sh plays the parts one after another (two of them at
// once, as two windows) with one home, so that each start finds what the earlier ones left:
//   outside  FILE (CR LF, with a byte-order mark) is changed by another program while it shows,
//            unedited (read again, said) and edited (asked when the window takes the focus back, and on
//            Ctrl+S, where the user writes theirs over it: the file keeps CR LF on every line and its
//            mark); changed again, and a key typed while the window reads it (the read held): asked,
//            the key kept until the user lets the file's text replace it; then more is typed, and the
//            window is killed;
//   same     started with the same FILE: the unsaved work is offered and shown again; saved; then an
//            untitled program is typed, and the window is killed;
//   one      started with another FILE: it shows that file, says that unsaved work is kept and lists it
//            in the Open menu; types, saves first (flag files in $HOME pace it with "two"), types
//            more, and is killed;
//   two      started with the same FILE beside "one": none of the kept work is its; types, and its
//            later save asks; then it is killed;
//   three    started with a third FILE (mixed line ends) beside "one" and "two": a key typed on line 2
//            and saved changes that line's bytes alone; killed with the other two;
//   both     started without a file: the unsaved work of the killed windows is there, the newest
//            shown, the other (and the untitled program) in the Open menu, whose Recent list has the
//            files of all three windows and of those before; the file's folder moved away, Ctrl+S says why it could not
//            save; then the window closes;
//   read-only  started with a FILE no one may write (mode 444): a line typed and Ctrl+S says why it could
//            not save, in Japanese and, the page switched to English, in English; the file stays as it
//            was, still 444; then the window closes;
//   typed-on FILE (small) edited, changed by another program while the user is away, and typed on as
//            a person types (keys 90 to 120 ms apart) as the window takes the focus back: the question
//            comes up as the window finds the change, then again with its look at the file held until
//            the third key; each time every key goes into the program, and once the keys pause the
//            question takes the keyboard on the answer that keeps everything; then the user reloads by
//            their own choice (said, and Ctrl+Z brings the work back), and a save over a folder put in
//            the file's place says why, in Japanese;
//   rewrites FILE (30,000 lines) rewritten in Japanese, then re-indented, a line typed 0.15 s after each
//            choice: the program is the rewrite of the program as typed, or stays as typed (said).
// A part that is killed ends its own process with SIGKILL once all its checks held: its status is
// then that of SIGKILL, and 1 when a check failed. Screenshots go to FOLDER: studio-window-outside.png,
// -kept-draft.png, -kept.png, -two-windows.png, -both.png, -save-failed.png, -read-only.png,
// -read-only-en.png, -typed-on.png, -reloaded.png and -rewritten.png. Lines starting with
// "files:" tell what happened.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vexlor::studio {

void start_window_files(WebKitWebView* view, GtkWindow* window, std::string step, std::string folder,
                        std::string file, std::function<void(int)> set_status);

}  // namespace vexlor::studio
