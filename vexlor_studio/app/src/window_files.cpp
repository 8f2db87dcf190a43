/*
 * Drives the studio's real window through the file tests: each part, chosen by name, queues steps
 * that press real keys, click page elements, change files on disk as another program would, and
 * poll the page's state until a check holds or a wait runs out. Files, a StepScenario, holds the
 * part, the folder and the file; plan picks the part's steps, and start_window_files builds the
 * scenario, injects a script that can hold the page's file requests and counts pending rewrites,
 * and starts it once the studio's page has loaded. Several parts run as separate studio processes
 * over the same home and wait for one another through flag files. Most parts end by killing their
 * own process with SIGKILL; the two that close the window set status 0 first.
 */
#include "window_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "shell_surface.h"
#include "window_kit.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;

// What the page shows: whether it has started, the title, the program (as the editor draws its lines),
// the dialog and its question and buttons, the last toast, the items of unsaved work in the Open menu, and
// whether the page has the focus. Skips the welcome tour, which a fresh home shows.
constexpr const char* kFilesState = R"JS(
document.getElementById("welcome-skip")?.click();
const dialog = document.querySelector("#welcome .dialog");
const toast = document.getElementById("toast");
const menu = document.getElementById("menu-recent");
return JSON.stringify({
  started: document.documentElement.hasAttribute("data-started"),
  lang: document.documentElement.lang,
  title: document.title,
  doc: Array.from(document.querySelectorAll(".cm-content .cm-line"), (line) => line.textContent).join("\n"),
  dialog: dialog ? dialog.className : "",
  // The dialog shows but has not taken the keyboard yet: keys typed still go into the program.
  waiting: !!dialog?.classList.contains("is-waiting"),
  question: dialog?.querySelector(".question-text")?.textContent ?? "",
  buttons: dialog ? Array.from(dialog.querySelectorAll("button"), (b) => b.textContent) : [],
  focus: document.activeElement?.closest(".cm-content") ? "editor" : document.activeElement?.id ?? "",
  // The last toast shown, also once it has gone (it stays a few seconds, and a busy machine may look later).
  toast: toast?.textContent ?? "",
  menu: !!menu && !menu.hidden,
  kept: menu && !menu.hidden ? Array.from(menu.querySelectorAll(".kept-item"), (item) => item.textContent) : [],
  recent: menu && !menu.hidden ? Array.from(menu.querySelectorAll(".recent-item"), (item) => item.getAttribute("title")) : [],
  focused: document.hasFocus(),
  // A read (or a look) of the file held by the gate below, its answer waiting.
  held: window.__heldRead !== undefined,
  rewriting: window.__rewriting ?? 0,
});
)JS";

// Before the page's script: the answer to the page's next request of the kind window.__readGate names
// ("file.read", "file.stat") waits until the test lets it go (window.__heldRead.release()), as a slow
// disk holds a read. The request itself goes to the window at once.
constexpr const char* kReadGate = R"JS(
(() => {
  const handler = window.webkit?.messageHandlers?.vexlor;
  if (!handler) return;
  const proto = Object.getPrototypeOf(handler);
  const post = proto.postMessage;
  proto.postMessage = function (message) {
    const answer = post.call(this, message);
    // Rewrites asked of the back end and not answered yet (counted down before the page hears the answer).
    if (message?.op === "invoke" && /^(translate|format)_code$/.test(message.args?.command)) {
      window.__rewriting = (window.__rewriting ?? 0) + 1;
      const answered = () => { window.__rewriting -= 1; };
      Promise.resolve(answer).then(answered, answered);
    }
    if (!window.__readGate || message?.op !== window.__readGate) return answer;
    window.__readGate = false;
    return Promise.resolve(answer).then((value) => new Promise((resolve) => {
      window.__heldRead = { release: () => { delete window.__heldRead; resolve(value); } };
    }));
  };
})();
)JS";

// Holds the page's next read of a file, or its next look at the file; lets the one held go.
constexpr const char* kArmReadGate = R"JS(
window.__readGate = "file.read";
return "{}";
)JS";
// Same as kArmReadGate, but for the page's look at the file (file.stat). The gate holds a single
// op name and clears it on the first match, so only one request is ever held per arming.
constexpr const char* kArmStatGate = R"JS(
window.__readGate = "file.stat";
return "{}";
)JS";
// Resolves the held promise with the value the back end already gave, so the page goes on as if
// the disk had just answered. Deleting __heldRead turns the state's held back to false.
constexpr const char* kReleaseRead = R"JS(
window.__heldRead.release();
return "{}";
)JS";

// Clicks the element `selector`, as the pointer would (into the program: puts the caret there).
constexpr const char* kClick = R"JS(
const target = document.querySelector(selector);
if (target.matches(".cm-content")) target.focus();
else target.click();
return "{}";
)JS";

// Written ahead of the test's CR LF text, so each save can be checked for keeping these leading
// bytes, which the editor never shows.
constexpr const char* kBom = "\xEF\xBB\xBF";
// How long a wait for the page (or for a file) lasts before the part fails: reached only when what is
// waited for never comes.
constexpr guint kWaitLimitMs = 30000;

// Binary mode keeps CR LF exactly as written. A file that cannot be opened reads as an empty
// string rather than failing, so expect_file then reports the empty text it found.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The folder where the back end keeps the windows' drafts (drafts.h), under this test's home.
fs::path drafts_folder() {
    // An unset or empty XDG_DATA_HOME falls back to HOME/.local/share; the drafts sit in
    // vexlor-studio/drafts below whichever one is used.
    const char* data = std::getenv("XDG_DATA_HOME");
    return fs::path(data && *data ? data : std::string(std::getenv("HOME")) + "/.local/share") / "vexlor-studio" / "drafts";
}

// Whether one of the drafts holds `text` (as JSON writes it).
bool draft_holds(const std::string& text) {
    // The text is matched in the escaped form a JSON file holds. For the text say "x", the dump is
    // "say \"x\"", and after the outer quotes are dropped the search is for say \"x\".
    const std::string dumped = Json(text).dump();
    const std::string inner = dumped.substr(1, dumped.size() - 2);
    // With an error code, a drafts folder that does not exist yet gives an empty loop and false
    // instead of an exception, so the polling waits just keep asking.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(drafts_folder(), error))
        if (entry.path().extension() == ".json" && read_all(entry.path()).find(inner) != std::string::npos) return true;
    return false;
}

// Parts that run as separate studio processes over one home wait for one another through these
// files. A flag is only created here and never removed, so a flag marks its moment for the rest of
// the run.
fs::path flag_path(const std::string& name) { return fs::path(std::getenv("HOME")) / ("flag-" + name); }

// Each plan_ method only queues steps through add (directly or through page, keys and the other
// helpers). The steps run later, one after another, each handing on through its Next; a step that
// never calls Next ends the part there. After a page wait, the steps read last as the state that
// wait saw.
struct Files : StepScenario<Files> {
    // The part's name, which plan dispatches on. folder receives the screenshots and file is the
    // program the window opened.
    std::string part;
    std::string folder;
    std::string file;
    GtkWidget* other = nullptr;

    // Asks the page what it shows until `holds` does; fails with `what` after the limit.
    void until_page(const std::string& what, PageCheck holds, Next next, gint64 until = 0) {
        // A zero deadline starts a fresh one: the 30000 ms limit becomes 30,000,000 µs past the
        // monotonic clock's now, since g_get_monotonic_time counts microseconds.
        if (until == 0) until = g_get_monotonic_time() + gint64{kWaitLimitMs} * 1000;
        ask_until(kFilesState, what, std::move(holds), std::move(next), until);
    }

    // Hides the base's until_true, so every polled condition here gets the same 30 s limit.
    void until_true(const std::string& what, std::function<bool()> holds, Next next) {
        StepScenario::until_true(what, std::move(holds), std::move(next), kWaitLimitMs);
    }

    // A line feed is sent as the Return key. The cast to unsigned char keeps a byte above 127 from
    // becoming a negative code point.
    static guint keyval_of(char c) { return c == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(static_cast<unsigned char>(c)); }

    // Types `text` (ASCII) as the keyboard would, one key at a time.
    void type(const std::string& text) {
        // The keys are pressed back to back in this one call, with no pause between them, unlike
        // type_paced.
        for (char c : text) press(keyval_of(c));
    }

    // Runs `then` after `ms` milliseconds on the main loop, unless the part is over by then.
    void after(guint ms, std::function<void()> then) {
        // Later carries the scenario and the callback to the timer. It stays on the heap until
        // GLib's destroy notify deletes it, after the single call removes the source.
        struct Later {
            Files* self;
            std::function<void()> then;
        };
        g_timeout_add_full(G_PRIORITY_DEFAULT, ms, [](gpointer data) {
            auto* later = static_cast<Later*>(data);
            // over is checked when the timer fires, so a part that has failed or ended meanwhile
            // does not go on pressing keys.
            if (!later->self->over) later->then();
            return G_SOURCE_REMOVE;
        }, new Later{this, std::move(then)}, [](gpointer data) { delete static_cast<Later*>(data); });
    }

    // Types `text` (ASCII, not empty) as a person does, a key every 90 to 120 ms, as unevenly; once the
    // key `at` (from 0) is pressed `after_key(at)` runs, and `next` once the last one is.
    void type_paced(std::string text, Next next, std::function<void(size_t)> after_key = {}, size_t at = 0) {
        // Each call presses one key and schedules the next call. The text is copied into each
        // closure, so the caller's string need not outlive the typing. The first key is pressed
        // without a length check, which is why the text must not be empty.
        press(keyval_of(text[at]));
        if (after_key) after_key(at);
        // After the last key, next runs at once, with no pause.
        if (at + 1 == text.size()) return next();
        // The pause is 90 + ((at + 1) * 37 % 31) ms, always 90 to 120. After key 0 it is 96 ms,
        // then 102, 108, 114, 120, then 95 after key 5: uneven, but the same on every run.
        after(90 + static_cast<guint>((at + 1) * 37 % 31), [=, this] { type_paced(text, next, after_key, at + 1); });
    }

    // Runs `body` (kArmReadGate, kReleaseRead) in the page.
    void in_page(const char* body, Next next) {
        // The script's result is ignored; only a failed call fails the part, and nothing runs once
        // the part is over.
        call_page(view, body, nullptr, [this, next](const Json&, const std::string& failure) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            next();
        });
    }

    // The selector travels as a vardict entry named selector, the name kClick's body reads,
    // instead of being pasted into the script's text.
    void click(const char* selector, Next next) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "selector", g_variant_new_string(selector));
        call_page(view, kClick, g_variant_builder_end(&args), [this, next](const Json&, const std::string& failure) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            next();
        });
    }

    // Another program's window takes the focus, then the studio's window takes it back, as the desktop
    // gives it when the user clicks from one to the other.
    void focus_away_and_back(Next next) {
        // A toplevel of this very process stands in for another program. The desktop moves the
        // focus asynchronously, so both hand-overs are polled rather than checked right away.
        other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(other), "another program");
        gtk_window_set_default_size(GTK_WINDOW(other), 320, 200);
        gtk_widget_show_all(other);
        gtk_window_present(GTK_WINDOW(other));
        // Waits until document.hasFocus() is false, so the studio has really lost the focus before
        // it is given back; taking it back is what makes the window look at the file.
        until_page("the page did not lose the focus to another window", [](const Json& s) { return s["focused"] == false; }, [this, next] {
            gtk_window_present(window);
            until_true("the studio's window did not take the focus back", [this] { return gtk_window_is_active(window) == TRUE; }, [this, next] {
                // Destroyed only once the studio's window is active, and the field is cleared.
                gtk_widget_destroy(other);
                other = nullptr;
                next();
            });
        });
    }

    void shot(const std::string& name, Next next) {
        // For example, shot("outside") writes FOLDER/studio-window-outside.png.
        StepScenario::shot((fs::path(folder) / ("studio-window-" + name + ".png")).string(), std::move(next));
    }

    void expect_file(const fs::path& path, const std::string& bytes, Next next) {
        // Compares bytes exactly. On a mismatch both sides are shown as JSON strings, so CR, LF
        // and a missing final line feed are visible in the message.
        const std::string now = read_all(path);
        if (now != bytes) return fail(path.string() + " holds " + Json(now).dump() + ", not " + Json(bytes).dump());
        next();
    }

    // Once a draft holds `text`, the studio ends as a crash ends it: nothing is asked, nothing flushed.
    void crash_once_kept(const std::string& text) {
        // The step never calls Next: the process ends inside it. SIGKILL cannot be caught, so the
        // process exits with that signal's status and the studio gets no chance to save or tidy
        // its drafts, as in a crash. If no draft ever holds the text, the 30 s wait fails the part
        // instead.
        add("killed once its draft holds what was typed", [this, text](Next) {
            until_true("no draft holds " + text, [text] { return draft_holds(text); }, [this] {
                say("killing the studio (SIGKILL)");
                ::kill(::getpid(), SIGKILL);
            });
        });
    }

    // Polls the .json files of the drafts folder, so the steps after this one act only once a
    // draft has been written.
    void wait_for_draft(const std::string& text) {
        add("a draft holds " + text, [this, text](Next next) { until_true("no draft holds " + text, [text] { return draft_holds(text); }, next); });
    }

    void raise_flag(const std::string& name) {
        add("flag " + name, [name](Next next) {
            // The temporary ofstream creates the empty flag file and closes it at the end of the
            // statement.
            std::ofstream(flag_path(name)) << "";
            next();
        });
    }

    // A partner that never raises the flag makes this part fail after 30 s with "no flag NAME".
    void wait_flag(const std::string& name) {
        add("wait for " + name, [this, name](Next next) {
            until_true("no flag " + name, [name] { return fs::exists(flag_path(name)); }, next);
        });
    }

    // what is both the step's name and the failure text if the check never holds.
    void page(const std::string& what, PageCheck holds) {
        add(what, [this, what, holds](Next next) { until_page(what, holds, next); });
    }

    // The keys are pressed and the step hands on at once; whether they took effect is left to the
    // next page step, which polls for it.
    void keys(const std::string& what, std::function<void()> send) {
        add(what, [send](Next next) {
            send();
            next();
        });
    }

    // Besides the title, no question may be up: a dialog class starting with "dialog question"
    // means the page is still asking.
    static PageCheck titled(std::string title) {
        return [title](const Json& s) { return s["title"] == title && !s["dialog"].get<std::string>().starts_with("dialog question"); };
    }
    // The question `dialog` shows and has taken the keyboard (a key answers it now).
    static PageCheck asking(std::string dialog) {
        // While is-waiting is set, keys still go into the program, so a key sent then would not
        // answer the question; this check passes only once the class has lost it.
        return [dialog](const Json& s) { return s["dialog"].get<std::string>().find(dialog) != std::string::npos && s["waiting"] == false; };
    }

    void plan();
    void plan_outside();
    void plan_same();
    void plan_one();
    void plan_two();
    void plan_three();
    void plan_both();
    void plan_read_only();
    void plan_typed_on();
    void plan_rewrites();
};

void Files::plan() {
    // Every part first waits for data-started, so no key is pressed before the page can take it.
    // An unknown name adds one failing step rather than running no steps at all.
    page("the page has started", [](const Json& s) { return s["started"] == true; });
    if (part == "outside") plan_outside();
    else if (part == "same") plan_same();
    else if (part == "one") plan_one();
    else if (part == "two") plan_two();
    else if (part == "three") plan_three();
    else if (part == "both") plan_both();
    else if (part == "read-only") plan_read_only();
    else if (part == "typed-on") plan_typed_on();
    else if (part == "rewrites") plan_rewrites();
    else add("an unknown part", [this](Next) { fail("no part named " + part); });
}

void Files::plan_outside() {
    // FILE is a.vx, written with the bytes kBom and CR LF endings. The editor shows it with LF and
    // without those bytes, and every save must put both back. The part ends by crashing with an
    // unsaved line, the text that part "same" expects to be offered.
    const fs::path a = file;
    page("a.vx shows, its CR LF and mark not in the editor", [](const Json& s) {
        return s["title"] == "a.vx - Vexlor Studio" && s["doc"] == "say \"one\"\nsay \"two\"\n";
    });
    add("another program adds a line; the window goes to it and back", [this, a](Next next) {
        // Binary mode puts the CR LF endings on disk as given; the window only notices the change
        // once it gets the focus back.
        std::ofstream(a, std::ios::binary) << kBom << "say \"one\"\r\nsay \"two\"\r\nsay \"external\"\r\n";
        focus_away_and_back(next);
    });
    // The document is unedited, so the change is read in without a question, and only a toast
    // tells of it.
    page("unedited, the file is read again and that is said", [](const Json& s) {
        return s["doc"] == "say \"one\"\nsay \"two\"\nsay \"external\"\n" && s["title"] == "a.vx - Vexlor Studio" &&
               s["toast"] == "「a.vx」がほかのプログラムで変更されたので、読み直しました";
    });
    keys("say \"mine\" typed at the end", [this] {
        // Ctrl+End puts the caret after the final line feed, so the typed text becomes a last line
        // with no ending of its own.
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        type("say \"mine\"");
    });
    page("the line typed shows, unsaved", [](const Json& s) {
        return s["doc"] == "say \"one\"\nsay \"two\"\nsay \"external\"\nsay \"mine\"" && s["title"] == "● a.vx - Vexlor Studio";
    });
    add("another program adds one more; the window goes to it and back", [this, a](Next next) {
        std::ofstream(a, std::ios::binary) << kBom << "say \"one\"\r\nsay \"two\"\r\nsay \"external\"\r\nsay \"external 2\"\r\n";
        focus_away_and_back(next);
    });
    // Now that the document is edited, the same kind of outside change brings up the question
    // instead of a silent read.
    page("edited, the user is asked", asking("outside-dialog"));
    add("the question", [this](Next next) {
        if (last["question"] != "「a.vx」は、ほかのプログラムで変更されました。ここでの変更は、まだ保存していません。どうしますか？")
            return fail("the question reads " + last["question"].dump());
        // The focus must start on outside-cancel, the choice that keeps both the file and the
        // edits, so a stray Enter loses nothing.
        if (last["focus"] != "outside-cancel") return fail("the choice that keeps everything does not have the focus: " + last["focus"].dump());
        shot("outside", next);
    });
    keys("Escape: decided later", [this] { press(GDK_KEY_Escape); });
    page("the user's text stays", [](const Json& s) {
        return s["dialog"] == "" && s["doc"] == "say \"one\"\nsay \"two\"\nsay \"external\"\nsay \"mine\"";
    });
    keys("Ctrl+S", [this] { press(GDK_KEY_s, GDK_CONTROL_MASK); });
    // The outside change is still unresolved, so the save raises the same question rather than
    // writing over the file.
    page("the save asks too", asking("outside-dialog"));
    // Two Shift+Tab steps back from outside-cancel reach the button that writes the window's text
    // over the file; the count depends on the page's button order.
    keys("Shift+Tab twice to 'save mine over it', Enter", [this] {
        press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        press(GDK_KEY_Return);
    });
    page("saved", [](const Json& s) { return s["toast"] == "保存しました：a.vx" && s["title"] == "a.vx - Vexlor Studio"; });
    // The typed line also gets CR LF on disk where another line follows it; the last line stays
    // without any ending, as typed.
    add("the file: the mark, and CR LF on every line, the edited one too", [this, a](Next next) {
        expect_file(a, std::string(kBom) + "say \"one\"\r\nsay \"two\"\r\nsay \"external\"\r\nsay \"mine\"", next);
    });
    // A key typed while the file changed outside is read again makes the document an edited one: asked
    // about, never replaced unasked.
    add("another program changes it; the window goes to it and back, and the read is held", [this, a](Next next) {
        // The gate is armed before the file changes, so the read made on regaining the focus is
        // the one held: its answer arrives but is kept from the page until kReleaseRead.
        in_page(kArmReadGate, [this, a, next] {
            std::ofstream(a, std::ios::binary) << kBom << "say \"one\"\r\nsay \"theirs\"\r\n";
            focus_away_and_back(next);
        });
    });
    // held turns true only once the back end's answer is waiting, so the x below is typed while
    // the page still shows the old text.
    page("the file is being read", [](const Json& s) { return s["held"] == true; });
    keys("x typed meanwhile", [this] { type("x"); });
    page("the key shows, unsaved", [](const Json& s) {
        return s["doc"] == "say \"one\"\nsay \"two\"\nsay \"external\"\nsay \"mine\"x" && s["title"] == "● a.vx - Vexlor Studio";
    });
    add("the read ends", [this](Next next) { in_page(kReleaseRead, next); });
    // The toast is still the earlier save's: the held read neither replaced the text nor announced
    // a reread. Because a key came in during the read, the document counts as edited and is asked
    // about.
    page("asked, the key kept", [](const Json& s) {
        return s["dialog"].get<std::string>().find("outside-dialog") != std::string::npos &&
               s["doc"] == "say \"one\"\nsay \"two\"\nsay \"external\"\nsay \"mine\"x" && s["toast"] == "保存しました：a.vx";
    });
    add("the question takes the keyboard", [this](Next next) { until_page("the question did not take the keyboard", asking("outside-dialog"), next); });
    // Three Shift+Tab steps back from outside-cancel reach "read the file again", which drops the
    // typed x along with the other edits.
    keys("Shift+Tab three times to 'read the file again' (the key goes), Enter", [this] {
        for (int i = 0; i < 3; ++i) press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        press(GDK_KEY_Return);
    });
    page("the file's text", [](const Json& s) { return s["doc"] == "say \"one\"\nsay \"theirs\"\n" && s["title"] == "a.vx - Vexlor Studio"; });
    // The document is unedited after the reread, so putting the saved text back is read in
    // silently.
    add("the other program puts the file back; the window goes to it and back", [this, a](Next next) {
        std::ofstream(a, std::ios::binary) << kBom << "say \"one\"\r\nsay \"two\"\r\nsay \"external\"\r\nsay \"mine\"";
        focus_away_and_back(next);
    });
    page("read again", [](const Json& s) {
        return s["doc"] == "say \"one\"\nsay \"two\"\nsay \"external\"\nsay \"mine\"" && s["title"] == "a.vx - Vexlor Studio";
    });
    keys("to the end", [this] { press(GDK_KEY_End, GDK_CONTROL_MASK); });
    // A fresh line, left unsaved; the crash that follows leaves it in a draft for part "same".
    keys("one more line, not saved", [this] {
        press(GDK_KEY_Return);
        type("say \"draft a\"");
    });
    crash_once_kept("say \"draft a\"");
}

void Files::plan_same() {
    const fs::path a = file;
    // At start, the draft for a.vx is offered in a question that already has the keyboard, over
    // the file's text as it is on disk.
    page("started with a.vx: its unsaved work is offered", asking("kept-draft-dialog"));
    add("the question, over the file as it is on disk, and nothing else said", [this](Next next) {
        // No toast may have shown: the offer is the only thing said.
        if (last["toast"] != "") return fail("the window says " + last["toast"].dump());
        if (last["question"] != "「a.vx」には、保存しないまま残った変更があります（Vexlor Studio が途中で終わったときのものです）。その変更を表示しますか？")
            return fail("the question reads " + last["question"].dump());
        if (last["doc"] != "say \"one\"\nsay \"two\"\nsay \"external\"\nsay \"mine\"") return fail("the file does not show under the question");
        shot("kept-draft", next);
    });
    // Enter answers the offer so that the draft is shown, as the next check requires.
    keys("Enter: show it", [this] { press(GDK_KEY_Return); });
    page("the unsaved work is back, unsaved", [](const Json& s) {
        return s["dialog"] == "" && s["title"] == "● a.vx - Vexlor Studio" &&
               s["doc"] == "say \"one\"\nsay \"two\"\nsay \"external\"\nsay \"mine\"\nsay \"draft a\"";
    });
    keys("Ctrl+S", [this] { press(GDK_KEY_s, GDK_CONTROL_MASK); });
    page("saved", titled("a.vx - Vexlor Studio"));
    add("the file keeps its mark and CR LF", [this, a](Next next) {
        // The draft's added line joins with CR LF like its neighbours, and the last line keeps no
        // ending, as the draft had none.
        expect_file(a, std::string(kBom) + "say \"one\"\r\nsay \"two\"\r\nsay \"external\"\r\nsay \"mine\"\r\nsay \"draft a\"", next);
    });
    // Ctrl+N opens an untitled program in this window; the unsaved text typed there is what part
    // "one" expects the Open menu to list as kept work.
    keys("Ctrl+N and an untitled program", [this] {
        press(GDK_KEY_n, GDK_CONTROL_MASK);
        type("say \"untitled work\"");
    });
    page("untitled and unsaved", titled("● 名前なし - Vexlor Studio"));
    crash_once_kept("say \"untitled work\"");
}

void Files::plan_one() {
    // The kept untitled work is not opened; it is only counted in the toast as one other item.
    page("started with b.vx: it shows, and the kept work is said", [](const Json& s) {
        return s["title"] == "b.vx - Vexlor Studio" && s["doc"] == "say \"b\"\n" &&
               s["toast"] == "保存していない変更が、ほかに 1 件残っています。「開く」の ▾ から開けます";
    });
    add("the Open menu lists the untitled program", [this](Next next) {
        click("#btn-open-menu", [this, next] {
            // kept compares each item's whole textContent, which runs the dot, the name and the
            // text together with no separator.
            until_page("the menu lists no kept work", [](const Json& s) { return s["kept"] == Json::array({"● 名前なしsay \"untitled work\""}); },
                       [this, next] { shot("kept", next); });
        });
    });
    keys("Escape closes the menu", [this] { press(GDK_KEY_Escape); });
    add("a click into the program", [this](Next next) { click(".cm-content", next); });
    raise_flag("one-started");
    keys("a line typed", [this] {
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        type("say \"window one\"");
    });
    wait_for_draft("say \"window one\"");
    // Both windows hold unsaved work on b.vx before this one saves.
    wait_flag("two-typed");
    // Saved once the third window has opened its file: what this window knows of the Recent list
    // (this page's own storage) is older than that.
    wait_flag("three-started");
    // Nothing has changed b.vx on disk since this window read it, so this first save writes
    // without a question; the second window's later save is the one asked about.
    keys("Ctrl+S", [this] { press(GDK_KEY_s, GDK_CONTROL_MASK); });
    page("saved first", [](const Json& s) { return s["toast"] == "保存しました：b.vx"; });
    // one-saved lets part "two" try its own save, over a file this window has now changed.
    raise_flag("one-saved");
    keys("one more line, not saved", [this] {
        press(GDK_KEY_Return);
        type("say \"one more\"");
    });
    wait_for_draft("say \"one more\"");
    raise_flag("one-ready");
    // one-ready and two-ready make each window wait until the other's last draft is on disk before
    // it crashes, and part "three" waits for both.
    wait_flag("two-ready");
    crash_once_kept("say \"one more\"");
}

void Files::plan_two() {
    // Same b.vx as part "one", opened in another process.
    page("started with b.vx beside the other window: none of the kept work is this one's", [](const Json& s) {
        return s["title"] == "b.vx - Vexlor Studio" && s["doc"] == "say \"b\"\n";
    });
    add("the Open menu lists none", [this](Next next) {
        click("#btn-open-menu", [this, next] {
            until_page("the menu did not open", [](const Json& s) { return s["menu"] == true; }, [this, next] {
                // Listing anything here fails, because the untitled work kept from part "same"
                // must show only in part "one"'s window.
                if (!last["kept"].empty()) return fail("this window lists the other's kept work: " + last["kept"].dump());
                press(GDK_KEY_Escape);
                click(".cm-content", next);
            });
        });
    });
    keys("a line typed", [this] {
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        type("say \"window two\"");
    });
    wait_for_draft("say \"window two\"");
    raise_flag("two-typed");
    wait_flag("one-saved");
    // This save comes only after one-saved, so the file on disk has changed since this window read
    // it, and the save must ask.
    keys("Ctrl+S after the other window saved", [this] { press(GDK_KEY_s, GDK_CONTROL_MASK); });
    page("the later save asks", asking("outside-dialog"));
    add("the question", [this](Next next) {
        if (last["question"] != "「b.vx」は、ほかのプログラムで変更されました。ここでの変更は、まだ保存していません。どうしますか？")
            return fail("the question reads " + last["question"].dump());
        shot("two-windows", next);
    });
    keys("Escape: not saved", [this] { press(GDK_KEY_Escape); });
    page("still unsaved", titled("● b.vx - Vexlor Studio"));
    // Escape leaves the file as part "one" saved it: its line added with LF and no final line
    // feed.
    add("the other window's save is on disk", [this](Next next) {
        expect_file(file, "say \"b\"\nsay \"window one\"", next);
    });
    raise_flag("two-ready");
    wait_flag("one-ready");
    crash_once_kept("say \"window two\"");
}

void Files::plan_three() {
    // c.vx mixes CR LF and LF endings; the editor shows LF only.
    page("started with c.vx beside the two other windows, its mixed line ends not in the editor", [](const Json& s) {
        return s["title"] == "c.vx - Vexlor Studio" && s["doc"] == "say \"one\"\nsay \"two\"\nsay \"three\"\nsay \"four\"\n";
    });
    add("a click into the program", [this](Next next) { click(".cm-content", next); });
    keys("! typed at the end of line 2, Ctrl+S", [this] {
        press(GDK_KEY_Home, GDK_CONTROL_MASK);
        press(GDK_KEY_Down);
        press(GDK_KEY_End);
        type("!");
        press(GDK_KEY_s, GDK_CONTROL_MASK);
    });
    page("saved", [](const Json& s) { return s["toast"] == "保存しました：c.vx" && s["title"] == "c.vx - Vexlor Studio"; });
    add("only line 2's bytes changed: every other line keeps its end", [this](Next next) {
        expect_file(file, "say \"one\"\r\nsay \"two\"!\r\nsay \"three\"\nsay \"four\"\r\n", next);
    });
    // Raised only after the save, so part "one" saves b.vx only once this window has opened c.vx.
    raise_flag("three-started");
    wait_flag("one-ready");
    wait_flag("two-ready");
    // No draft wait here: this window has saved, so it leaves no unsaved work behind.
    add("killed with the other two", [](Next) { ::kill(::getpid(), SIGKILL); });
}

void Files::plan_both() {
    // Started after the three windows were killed. Of the two drafts for b.vx, part "one"'s,
    // written later, opens; the toast counts the other two.
    page("the newest unsaved work shows, and the rest is said to be kept", [](const Json& s) {
        return s["title"] == "● b.vx - Vexlor Studio" && s["doc"] == "say \"b\"\nsay \"window one\"\nsay \"one more\"" &&
               s["toast"] == "保存していない変更が、ほかに 2 件残っています。「開く」の ▾ から開けます";
    });
    add("the Open menu lists the other window's work and the untitled program", [this](Next next) {
        click("#btn-open-menu", [this, next] {
            until_page("the menu lists not both", [](const Json& s) { return s["kept"].size() == 2; }, [this, next] {
                // The file the other window showed: b.vx of the files tests/window_files.sh made.
                const std::string b = (fs::path(std::getenv("HOME")) / "files" / "b.vx").string();
                const std::string a = (fs::path(std::getenv("HOME")) / "files" / "a.vx").string();
                const Json expected = Json::array({"● b.vx" + b, "● 名前なしsay \"untitled work\""});
                Json kept = last["kept"];
                // The menu's order is not checked, so the items are sorted before the compare; the
                // failure message still shows them as the page gave them.
                std::sort(kept.begin(), kept.end());
                if (kept != expected) return fail("the menu lists " + last["kept"].dump());
                // Every window's files, whichever window wrote last: b.vx, saved last, c.vx of the third
                // window, then a.vx of the windows before.
                const std::string c = (fs::path(std::getenv("HOME")) / "files" / "c.vx").string();
                if (last["recent"] != Json::array({b, c, a})) return fail("the Recent list is " + last["recent"].dump());
                shot("both", next);
            });
        });
    });
    add("the other window's work, chosen: asked about this one's first", [this](Next next) {
        // The item is picked by its title ending in b.vx. The b.vx shown here is unsaved, so
        // choosing other work first asks about it.
        click("#menu-recent .kept-item[title$='b.vx']", [this, next] { until_page("no question", asking("unsaved-dialog"), next); });
    });
    add("Don't save", [this](Next next) { click("#unsaved-discard", next); });
    page("the other window's work shows; the file changed since it was written, so that is asked", [](const Json& s) {
        // The chosen draft is part "two"'s. b.vx changed on disk after that draft was written, so
        // the outside question comes up at once.
        return s["doc"] == "say \"b\"\nsay \"window two\"" && asking("outside-dialog")(s);
    });
    keys("Escape", [this] { press(GDK_KEY_Escape); });
    page("unsaved", titled("● b.vx - Vexlor Studio"));
    // The file's folder taken away meanwhile (another program): a save says why it could not be done.
    const fs::path files = fs::path(std::getenv("HOME")) / "files";
    add("the file's folder is moved away; Ctrl+S", [this, files](Next next) {
        // The folder is renamed to files-gone, so the save fails with the system's own reason,
        // which the toast quotes.
        fs::rename(files, fs::path(files).concat("-gone"));
        press(GDK_KEY_s, GDK_CONTROL_MASK);
        next();
    });
    page("the save says why it failed", [files](const Json& s) {
        return s["toast"] == "「" + (files / "b.vx").string() + "」を保存することができませんでした。（No such file or directory (os error 2)）";
    });
    add("the toast", [this](Next next) { shot("save-failed", next); });
    add("the folder is back", [files](Next next) {
        fs::rename(fs::path(files).concat("-gone"), files);
        next();
    });
    add("the window closes, Don't save", [this](Next next) {
        // Closing goes through the page, so its unsaved question comes up; a failure of the close
        // itself fails the part.
        close_through_page(window, [this](const std::string& why) { fail(why); });
        until_page("no question on closing", asking("unsaved-dialog"), [this, next] {
            // The status becomes 0 before Don't save is clicked, because that click lets the
            // window close and the part ends with it; every check before it has held.
            set_status(0);
            click("#unsaved-discard", next);
        });
    });
}

void Files::plan_read_only() {
    const fs::path f = file;
    const std::string kept = "say \"kept\"\n";
    page("started with a file no one may write", [](const Json& s) {
        return s["title"] == "read-only.vx - Vexlor Studio" && s["doc"] == "say \"kept\"\n";
    });
    // Left as it was, and still read-only: not written, nor replaced by another file.
    auto unchanged = [this, f, kept](Next next) {
        struct stat st;
        if (::stat(f.c_str(), &st) != 0 || (st.st_mode & 07777) != 0444) return fail(f.string() + " is no longer of mode 444");
        expect_file(f, kept, next);
    };
    add("a click into the program", [this](Next next) { click(".cm-content", next); });
    keys("a line typed, Ctrl+S", [this] {
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        type("say \"mine\"");
        press(GDK_KEY_s, GDK_CONTROL_MASK);
    });
    // The toast gives the OS reason, and the title keeps its dot, so the edits are not taken as
    // saved.
    page("the save says why it failed, and the program stays unsaved", [f](const Json& s) {
        return s["toast"] == "「" + f.string() + "」を保存することができませんでした。（Permission denied (os error 13)）" &&
               s["title"] == "● read-only.vx - Vexlor Studio";
    });
    add("the file is as it was", unchanged);
    add("the toast", [this](Next next) { shot("read-only", next); });
    // Switching the page to English must keep the document as typed; the second failing save then
    // checks the English wording.
    add("the page in English", [this](Next next) { click("#btn-lang-en", next); });
    page("in English, the program as it was typed", [](const Json& s) {
        return s["lang"] == "en" && s["doc"] == "say \"kept\"\nsay \"mine\"";
    });
    keys("Ctrl+S", [this] { press(GDK_KEY_s, GDK_CONTROL_MASK); });
    page("the save says why in English", [f](const Json& s) {
        return s["toast"] == "Could not save \"" + f.string() + "\". (Permission denied (os error 13))" &&
               s["title"] == "● read-only.vx - Vexlor Studio";
    });
    add("the file is still as it was", unchanged);
    add("the toast in English", [this](Next next) { shot("read-only-en", next); });
    add("the window closes, Don't save", [this](Next next) {
        close_through_page(window, [this](const std::string& why) { fail(why); });
        until_page("no question on closing", asking("unsaved-dialog"), [this, next] {
            set_status(0);
            click("#unsaved-discard", next);
        });
    });
}

// The end of the program as the editor shows it (a long program shows only the lines near its end).
bool shows_at_end(const Json& s, const std::string& tail) { return s["doc"].get<std::string>().ends_with(tail); }

void Files::plan_typed_on() {
    // FILE is a large program whose last line is say "small" with a line feed, so every check here
    // looks only at the document's end.
    const fs::path program = file;
    const std::string name = program.filename().string();
    // The program's last line as the file has it (it ends with a line feed): the caret goes after it.
    const std::string end = "say \"small\"\n";
    page(name + " shows", [name, end](const Json& s) { return s["title"] == name + " - Vexlor Studio" && shows_at_end(s, end); });
    add("a click into the program", [this](Next next) { click(".cm-content", next); });
    keys("Ctrl+End", [this] { press(GDK_KEY_End, GDK_CONTROL_MASK); });
    // This first edit makes the document edited, so each outside change below brings up a question
    // rather than a silent read.
    add("a line typed, not saved", [this](Next next) { type_paced("say 1", next); });
    page("unsaved", [name, end](const Json& s) { return s["title"] == "● " + name + " - Vexlor Studio" && shows_at_end(s, end + "say 1"); });
    // Another program changes the file (to `theirs`); the user goes to it, comes back and types on. The
    // window looks at the file as it takes the focus back: the question comes up as it comes (with the
    // first keys, or before them), or (`hold_look`) with the look held until the third key, under them.
    auto round = [this, program, name](const fs::path& theirs, bool hold_look, const std::string& before, const std::string& typed) {
        // Each round queues its steps and returns the text typed so far, which the next round
        // takes as before.
        add("another program changes the file; the window goes to it and back", [this, program, theirs, hold_look](Next next) {
            auto change = [this, program, theirs, next] {
                fs::copy_file(theirs, program, fs::copy_options::overwrite_existing);
                focus_away_and_back(next);
            };
            // With hold_look, the gate is armed for file.stat before the copy, so the look made on
            // regaining the focus is held, and the question can come up only after its release.
            if (hold_look) in_page(kArmStatGate, change);
            else change();
        });
        add("typed on, as a person types: the question comes up meanwhile", [this, typed, hold_look](Next next) {
            type_paced(typed, next, [this, typed, hold_look](size_t at) {
                // at counts from 0, so the release comes after the third key: for "\nsay 67\nsay
                // 89", after the line feed, s and a.
                if (hold_look && at == 2) in_page(kReleaseRead, [] {});
                // Only the first and the last key log whether the question was up; these lines
                // only tell what happened, and a failed call is ignored.
                if (at == 0 || at + 1 == typed.size())
                    call_page(view, kFilesState, nullptr, [this, at](const Json& s, const std::string&) {
                        say(std::string(at == 0 ? "at the first key" : "at the last key") + " the question " + (s.value("dialog", "").empty() ? "was not up" : "was up"));
                    });
            });
        });
        const std::string mine = before + typed;
        // Every key must be in the document even though the question arose during the typing, and
        // the question must still be unanswered.
        page("every key went into the program, and the question shows, unanswered", [name, mine](const Json& s) {
            return s["dialog"].get<std::string>().find("outside-dialog") != std::string::npos && shows_at_end(s, mine) &&
                   s["title"] == "● " + name + " - Vexlor Studio";
        });
        if (hold_look) add("the question, the keys in the program", [this](Next next) { shot("typed-on", next); });
        add("once the keys are quiet the question takes them, on the choice that keeps everything", [this](Next next) {
            until_page("the question did not take the keyboard", asking("outside-dialog"), [this, next] {
                if (last["focus"] != "outside-cancel") return fail("the choice that keeps everything does not have the focus: " + last["focus"].dump());
                next();
            });
        });
        // Enter on outside-cancel keeps both: the document stays as typed, and the file stays the
        // other program's.
        keys("Enter", [this] { press(GDK_KEY_Return); });
        page("the program as typed, unsaved", [name, mine](const Json& s) {
            return s["dialog"] == "" && shows_at_end(s, mine) && s["title"] == "● " + name + " - Vexlor Studio";
        });
        add("the file is the other program's", [this, program, theirs](Next next) { expect_file(program, read_all(theirs), next); });
        return mine;
    };
    // First round: the change is seen as it comes, and before is the file's end plus "say 1".
    const std::string first = round(fs::path(program).concat(".theirs-first"), false, end + "say 1", "\nsay 23\nsay 45");
    const fs::path theirs = fs::path(program).concat(".theirs");
    // Second round: the look is held, and the typing goes on from the first round's text, so mine
    // is everything typed in both rounds.
    const std::string mine = round(theirs, true, first, "\nsay 67\nsay 89");
    // The user lets their work go, by their own choice: said, and Ctrl+Z brings it back.
    keys("Ctrl+S", [this] { press(GDK_KEY_s, GDK_CONTROL_MASK); });
    page("the save asks", asking("outside-dialog"));
    // "read the file again" drops all the typing, and the toast tells that Ctrl+Z brings it back.
    keys("Shift+Tab three times to 'read the file again', Enter", [this] {
        for (int i = 0; i < 3; ++i) press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        press(GDK_KEY_Return);
    });
    page("the file's text, and the window says that the work went and how to get it back", [name, theirs](const Json& s) {
        return s["doc"] == read_all(theirs) && s["title"] == name + " - Vexlor Studio" &&
               s["toast"] == "「" + name + "」を読み直しました。ここでの変更は、Ctrl+Z で元にもどせます";
    });
    add("the toast", [this](Next next) { shot("reloaded", next); });
    keys("Ctrl+Z", [this] { press(GDK_KEY_z, GDK_CONTROL_MASK); });
    // A single Ctrl+Z must restore all of mine, since the whole document is compared.
    page("the work is back, unsaved", [name, mine](const Json& s) { return s["doc"] == mine && s["title"] == "● " + name + " - Vexlor Studio"; });
    // A reason the window words itself, in the page's language: a folder in the file's place.
    add("another program puts a folder in the file's place; Ctrl+S", [this, program](Next next) {
        // The file is replaced by a folder of the same name; the save then fails with a reason the
        // page words itself, in its own language, not the system's text.
        fs::remove(program);
        fs::create_directory(program);
        press(GDK_KEY_s, GDK_CONTROL_MASK);
        next();
    });
    page("the save says why, in Japanese", [program](const Json& s) {
        return s["toast"] == "「" + program.string() + "」を保存することができませんでした。（ふつうのファイルではありません）";
    });
    add("killed", [](Next) { ::kill(::getpid(), SIGKILL); });
}

// A rewrite chosen in the menu, and a line typed 0.15 s later: the program becomes the rewrite of the
// program as typed, or stays as typed (and that is said), never the rewrite of the program before
// with what was typed after it cut into it.
void Files::plan_rewrites() {
    // english and japanese are the program's last block before and after the rewrite to Japanese;
    // each allowed end below is one of them followed by the typed lines.
    const std::string english = "repeat 1\nsay \"line 10000\"\nend\n";
    const std::string japanese = "1回くりかえす\n  「line 10000」と表示\nおわり\n";
    const std::string outdated = "書き換えているあいだにプログラムが変わったので、書き換えませんでした。もう一度選んでください";
    page("blocks.vx shows", [](const Json& s) { return s["title"] == "blocks.vx - Vexlor Studio"; });
    add("a click into the program", [this](Next next) { click(".cm-content", next); });
    keys("Ctrl+End", [this] { press(GDK_KEY_End, GDK_CONTROL_MASK); });
    // Each rewrite: its menu item, the line typed after it, and the ends the program may have then.
    struct Rewrite {
        const char* item;
        std::string typed;
        std::vector<std::pair<std::string, std::string>> ends;  // what it is, the program's end
    };
    // The second rewrite's allowed ends cover each outcome of the first, since format works on
    // whatever #to-ja left.
    const std::vector<Rewrite> rewrites = {
        {"#to-ja", "say \"ZZZ typed\"",
         {{"rewritten as typed", japanese + "「ZZZ typed」と表示"},
          {"rewritten before the first key", japanese + "say \"ZZZ typed\""},
          {"left as typed, said", english + "say \"ZZZ typed\""}}},
        {"#format", "\nsay \"YYY typed\"",
         {{"re-indented as typed", "repeat 1\n  say \"line 10000\"\nend\nsay \"ZZZ typed\"\nsay \"YYY typed\""},
          {"left as typed, said", english + "say \"ZZZ typed\"\nsay \"YYY typed\""},
          {"after the rewrite to Japanese, as typed", japanese + "「ZZZ typed」と表示\nsay \"YYY typed\""},
          {"after the rewrite to Japanese, the line typed first", japanese + "say \"ZZZ typed\"\nsay \"YYY typed\""}}},
    };
    for (const Rewrite& r : rewrites) {
        // The menu opens with #btn-translate, the item is clicked, and typing starts 150 ms later,
        // while the back end may still be rewriting.
        add(std::string(r.item) + " chosen, and 0.15 s later a line typed as a person types", [this, r](Next next) {
            click("#btn-translate", [this, r, next] {
                click(r.item, [this, r, next] { after(150, [this, r, next] { type_paced(r.typed, next); }); });
            });
        });
        add("the program is one of what it may be", [this, r, outdated](Next next) {
            until_page("the program is none of what it may be", [r, outdated](const Json& s) {
                // Nothing is judged while a rewrite request is unanswered, so a program caught
                // between the typing and the rewrite's answer is not taken for an outcome.
                if (s["rewriting"] != 0) return false;
                for (const auto& [what, end] : r.ends)
                    if (shows_at_end(s, end) && (what.find("said") == std::string::npos || s["toast"] == outdated)) return true;
                return false;
            }, [this, r, next] {
                // Logs which allowed end the final program matched.
                for (const auto& [what, end] : r.ends)
                    if (shows_at_end(last, end)) say(std::string(r.item) + ": " + what);
                if (std::string(r.item) == "#to-ja") return shot("rewritten", next);
                next();
            });
        });
    }
    add("killed", [](Next) { ::kill(::getpid(), SIGKILL); });
}

}  // namespace

void start_window_files(WebKitWebView* view, GtkWindow* window, std::string step, std::string folder,
                        std::string file, std::function<void(int)> set_status) {
    // Status 1 holds until a part that closes its window sets 0, so any earlier end counts as a
    // failure.
    set_status(1);
    // Lives for the rest of the process: callbacks may still be queued when the window goes.
    static std::unique_ptr<Files> files;
    // Aggregate initialisation: the inner braces are the StepScenario base (view, window, the name
    // "files" and the status setter), then part, folder and file in field order.
    files = std::make_unique<Files>(Files{{view, window, "files", std::move(set_status)}, std::move(step), std::move(folder), std::move(file)});
    // Injected at document start in the top frame, before the page's own scripts, so the patched
    // postMessage is in place for the page's first request.
    WebKitUserScript* gate = webkit_user_script_new(kReadGate, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), gate);
    webkit_user_script_unref(gate);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         // Unfinished loads, and loads of anything other than the studio's page at
                         // kPageOrigin, are ignored.
                         if (!std::string_view(webkit_web_view_get_uri(v)).starts_with(kPageOrigin)) return;
                         static_cast<Files*>(data)->start();
                     }),
                     files.get());
    end_with_window(window, files.get());
    // A limit of 120 s for the whole part, on top of the 30 s each single wait may take.
    g_timeout_add_seconds(120, [](gpointer data) {
        static_cast<Files*>(data)->fail("timed out");
        return G_SOURCE_REMOVE;
    }, files.get());
}

}  // namespace vexlor::studio
