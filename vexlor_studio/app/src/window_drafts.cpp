#include "window_drafts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "desktop.h"
#include "window_kit.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;

// What the page shows: whether it has started, the title, the dialog and whether it waits for the
// typing to pause before it takes the keyboard, and the program's last line on the screen. Skips the
// welcome tour, which a fresh home shows.
constexpr const char* kDraftsState = R"JS(
document.getElementById("welcome-skip")?.click();
const dialog = document.querySelector("#welcome .dialog");
const lines = document.querySelectorAll(".cm-content .cm-line");
return JSON.stringify({
  started: document.documentElement.hasAttribute("data-started"),
  title: document.title,
  dialog: dialog ? dialog.className : "",
  waiting: !!dialog?.classList.contains("is-waiting"),
  lastLine: lines.length > 0 ? lines[lines.length - 1].textContent : "",
});
)JS";

// A person types a key about every 100 ms.
constexpr guint kKeyGapMs = 100;

// The drafts in the drafts folder, each read again only once it has changed and looked through only
// for what it was not looked through for: a draft of a large file is large, is looked at often, and
// is looked at on the window's own thread.
class DraftsSeen {
public:
    // `text` as JSON writes it inside a string.
    static std::string in_json(const std::string& text) {
        const std::string dumped = Json(text).dump();
        return dumped.substr(1, dumped.size() - 2);
    }

    // When a draft that holds `bytes` was written (microseconds since 1970); nothing when none does.
    std::optional<gint64> written_with(const std::string& bytes) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(user_drafts_folder(), error)) {
            if (entry.path().extension() != ".json") continue;
            // The time of the file read, not of one that replaced it meanwhile: taken from it, opened.
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat now{};
            ::fstat(fd, &now);
            const gint64 time = gint64{now.st_mtim.tv_sec} * 1'000'000 + now.st_mtim.tv_nsec / 1000;
            Seen& seen = seen_[entry.path()];
            if (seen.time != time || seen.size != now.st_size) {
                seen = {time, now.st_size, std::string(static_cast<size_t>(now.st_size), '\0'), {}, false};
                size_t got = 0;
                while (got < seen.bytes.size()) {
                    const ssize_t n = ::read(fd, seen.bytes.data() + got, seen.bytes.size() - got);
                    if (n <= 0) break;
                    got += static_cast<size_t>(n);
                }
                seen.bytes.resize(got);
            }
            ::close(fd);
            if (seen.looked_for != bytes) {
                seen.looked_for = bytes;
                seen.holds = seen.bytes.find(bytes) != std::string::npos;
            }
            if (seen.holds) return seen.time;
        }
        return std::nullopt;
    }

private:
    struct Seen {
        gint64 time = 0;
        off_t size = -1;
        std::string bytes;
        std::string looked_for;
        bool holds = false;
    };
    std::map<fs::path, Seen> seen_;
};

struct Drafts : StepScenario<Drafts> {
    std::string part;
    std::string folder;
    std::string file;
    DraftsSeen drafts{};

    void page(const std::string& what, PageCheck holds) {
        add(what, [this, what, holds](Next next) { until_page(kDraftsState, what, holds, next, kStepWaitMs); });
    }

    // Types `text` (ASCII) as a person does, a key every kKeyGapMs; then `next`.
    void type_slowly(std::string text, Next next) {
        if (over) return;
        if (text.empty()) return next();
        press(gdk_unicode_to_keyval(static_cast<unsigned char>(text.front())));
        struct Rest {
            Drafts* self;
            std::string text;
            Next next;
        };
        g_timeout_add_full(G_PRIORITY_DEFAULT, kKeyGapMs, [](gpointer data) {
            auto* r = static_cast<Rest*>(data);
            r->self->type_slowly(r->text, r->next);
            return G_SOURCE_REMOVE;
        }, new Rest{this, text.substr(1), std::move(next)}, [](gpointer data) { delete static_cast<Rest*>(data); });
    }

    // Waits until a draft holds `bytes` of its JSON; `next` gets when it was written (µs since 1970).
    void wait_for_draft(const std::string& bytes, std::function<void(gint64)> next) {
        auto written = std::make_shared<gint64>(0);
        until_true("no draft holds " + bytes, [this, bytes, written] {
            const std::optional<gint64> when = drafts.written_with(bytes);
            if (when) *written = *when;
            return when.has_value();
        }, [next, written] { next(*written); }, kStepWaitMs, 10);
    }

    void plan();
    void plan_bench(int rounds);
    void plan_kill();
    void plan_offered();
};

void Drafts::plan() {
    page("the page has started", [](const Json& s) { return s["started"] == true; });
    if (part.starts_with("bench:")) plan_bench(std::atoi(part.c_str() + 6));
    else if (part == "kill") plan_kill();
    else if (part == "offered") plan_offered();
    else add("an unknown part", [this](Next) { fail("no part named " + part); });
}

void Drafts::plan_bench(int rounds) {
    // The draft of the file as opened (saved: it names the file) is written at once.
    const std::string name = fs::path(file).filename().string();
    add("the window's draft names the file", [this, name](Next next) { wait_for_draft(DraftsSeen::in_json(name), [next](gint64) { next(); }); });
    add("to the end", [this](Next next) {
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        next();
    });
    for (int round = 1; round <= rounds; ++round) {
        // Each round adds a letter to the last line, which was empty: the draft's text ends with them.
        add("round " + std::to_string(round), [this, round](Next next) {
            std::string typed;
            for (int i = 0; i < round; ++i) typed += static_cast<char>('a' + i % 26);
            const gint64 pressed = g_get_real_time();
            press(gdk_unicode_to_keyval(static_cast<unsigned char>(typed.back())));
            // The end of the draft's text: what was typed, then the string's closing quote.
            wait_for_draft(DraftsSeen::in_json("\n" + typed) + "\"", [this, round, pressed, next](gint64 written) {
                say("round " + std::to_string(round) + ": " + std::to_string((written - pressed) / 1000) + " ms");
                next();
            });
        });
    }
    add("done", [this](Next) {
        set_status(0);
        gtk_widget_destroy(GTK_WIDGET(window));
    });
}

void Drafts::plan_kill() {
    add("a line typed at the end, a key every 100 ms", [this](Next next) {
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        type_slowly(kKeptLine, next);
    });
    add("killed once a draft holds it", [this](Next) {
        wait_for_draft(DraftsSeen::in_json(kKeptLine), [this](gint64) {
            say("killing the studio (SIGKILL)");
            ::kill(::getpid(), SIGKILL);
        });
    });
}

void Drafts::plan_offered() {
    // Once the question has taken the keyboard: a key before that goes into the program.
    page("started with the same file: its unsaved work is offered", [](const Json& s) {
        return s["dialog"].get<std::string>().find("kept-draft-dialog") != std::string::npos && s["waiting"] == false;
    });
    add("Enter: show it", [this](Next next) {
        press(GDK_KEY_Return);
        next();
    });
    const std::string title = "● " + fs::path(file).filename().string() + " - Vexlor Studio";
    page("the window shows it, unsaved", [title](const Json& s) { return s["dialog"] == "" && s["title"] == title; });
    add("to the end", [this](Next next) {
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        next();
    });
    page("the line typed before the kill ends the program", [](const Json& s) { return s["lastLine"] == kKeptLine; });
    add("the screen", [this](Next next) { shot((fs::path(folder) / "studio-window-large-draft.png").string(), next); });
    add("the window closes, Don't save", [this](Next next) {
        close_through_page(window, [this](const std::string& why) { fail(why); });
        until_page(kDraftsState, "no question on closing",
                   [](const Json& s) { return s["dialog"].get<std::string>().find("unsaved-dialog") != std::string::npos; },
                   [this, next] {
                       set_status(0);
                       call_page(view, "document.getElementById('unsaved-discard').click(); return '{}';", nullptr,
                                 [next](const Json&, const std::string&) { next(); });
                   },
                   kStepWaitMs);
    });
}

}  // namespace

void start_window_drafts(WebKitWebView* view, GtkWindow* window, std::string part, std::string folder,
                         std::string file, std::function<void(int)> set_status) {
    set_status(1);
    // Lives for the rest of the process: callbacks may still be queued when the window goes.
    static std::unique_ptr<Drafts> drafts;
    drafts = std::make_unique<Drafts>(
        Drafts{{{view, window, "drafts", std::move(set_status)}}, std::move(part), std::move(folder), std::move(file)});
    start_when_loaded(view, window, drafts.get());
}

}  // namespace vexlor::studio
