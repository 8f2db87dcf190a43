/*
 * Decodes the page's requests and sends each one on: back-end commands go through CommandHandler,
 * file reads and writes run on detached threads, and dialogs and window changes go through
 * WindowOps. handle_page_request picks the branch by op. Args reads each argument and, on a bad
 * one, rejects the responder itself, so a branch stops at the first bad argument with one
 * rejection. Every branch answers, rejects, or hands the responder on.
 */
#include "page_requests.h"

#include <optional>
#include <system_error>
#include <thread>

#include "run_worker.h"
#include "text_files.h"

namespace vexlor::studio {
namespace {

// Reading arguments: each getter gives the value, or rejects the request with the argument's error
// and gives nothing.
class Args {
public:
    Args(const Json& args, std::string_view op, Responder& responder)
        : args_(args), op_(op), responder_(responder) {}

    // Missing and null count alike: with `optional` they give an empty string, and otherwise the
    // request is rejected.
    std::optional<std::string> text(const char* key, bool optional = false) {
        const Json* value = find(key);
        if (!value && optional) return std::string();
        if (!value || !value->is_string()) return bad(key, "expected a string"), std::nullopt;
        return value->get<std::string>();
    }

    std::optional<std::vector<FileFilter>> filters(const char* key) {
        const Json* value = find(key);
        // Missing or null means no filters. An extension such as "txt" passes, while ".txt" or
        // "c++" is refused.
        if (!value) return std::vector<FileFilter>();
        if (!value->is_array()) return bad(key, "expected a list of {name, extensions}"), std::nullopt;
        std::vector<FileFilter> out;
        for (const Json& item : *value) {
            const auto name = item.is_object() ? item.find("name") : Json::const_iterator();
            const auto exts = item.is_object() ? item.find("extensions") : Json::const_iterator();
            if (!item.is_object() || name == item.end() || !name->is_string() || exts == item.end() ||
                !exts->is_array())
                return bad(key, "expected a list of {name, extensions}"), std::nullopt;
            FileFilter filter{name->get<std::string>(), {}};
            for (const Json& ext : *exts) {
                if (!ext.is_string() || !plain_extension(ext.get_ref<const std::string&>()))
                    return bad(key, "an extension is letters and digits without the dot"), std::nullopt;
                filter.extensions.push_back(ext.get<std::string>());
            }
            out.push_back(std::move(filter));
        }
        return out;
    }

private:
    static bool plain_extension(const std::string& ext) {
        // One to sixteen ASCII letters or digits.
        if (ext.empty() || ext.size() > 16) return false;
        for (char c : ext)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
        return true;
    }
    const Json* find(const char* key) const {
        // When the request's args are not an object, every key reads as missing.
        if (!args_.is_object()) return nullptr;
        const auto it = args_.find(key);
        return it == args_.end() || it->is_null() ? nullptr : &*it;
    }
    void bad(const char* key, const char* what) {
        responder_.reject("invalid args `" + std::string(key) + "` for `" + std::string(op_) + "`: " + what);
    }

    const Json& args_;
    std::string_view op_;
    Responder& responder_;
};

// File work leaves the main thread: a slow disk must not freeze the window.
template <typename Work>
void on_file_thread(std::unique_ptr<Responder> responder, Work work) {
    try {
        // The thread owns the responder and the work; the main thread returns without waiting, and
        // the work answers through the responder.
        std::thread([responder = std::move(responder), work = std::move(work)]() mutable { work(*responder); })
            .detach();
    } catch (const std::system_error&) {
        // No thread: the work and its responder were destroyed unanswered, which rejects the request.
    }
}

void invoke(const Json& args, std::unique_ptr<Responder> responder, const CommandHandler& commands) {
    Args a(args, "invoke", *responder);
    // text() has already rejected a missing or non-string command.
    const auto command = a.text("command");
    if (!command) return;
    static const Json kNoArgs = Json::object();
    const Json* command_args = &kNoArgs;
    // A missing or null `args` gives the command an empty object.
    if (args.contains("args") && !args["args"].is_null()) {
        command_args = &args["args"];
        if (!command_args->is_object())
            return responder->reject("invalid args `args` for `invoke`: expected an object");
    }
    bool taken = false;
    try {
        // The handler moves `responder` out only when it takes the call; otherwise the responder
        // is still here and is rejected below with the unknown-command text.
        taken = commands && commands(*command, *command_args, responder);
    } catch (const std::exception& e) {
        // A fault of the back end that escaped it: the invocation still gets its one answer.
        if (responder) responder->reject(std::string("internal error: ") + e.what());
        return;
    }
    if (!taken && responder) responder->reject(unknown_command_text(*command));
}

}  // namespace

std::string operation_not_found_text(std::string_view op) { return "Operation " + std::string(op) + " not found"; }

std::string dialog_folder(const std::string& wanted, const WindowOps& window) {
    std::error_code error;
    // The error_code form means an unreadable path counts as no folder instead of throwing.
    if (!wanted.empty() && std::filesystem::is_directory(wanted, error)) return wanted;
    return base_folder_for(std::nullopt, [&window] { return window.documents_folder(); }).value_or("");
}

Result<Json, std::string> parse_page_message(std::string_view json) {
    try {
        return Json::parse(json);
    } catch (const Json::parse_error& e) {
        // The reader names what it met: a surrogate escape without its other half, or bytes that are
        // not UTF-8 (a lone surrogate that reached the text unescaped).
        const std::string_view what = e.what();
        // The case is decided by the parse error's message text, so every other parse failure
        // gives kBadRequestText.
        if (what.find("surrogate") != std::string_view::npos || what.find("ill-formed UTF-8") != std::string_view::npos)
            return err(std::string(kLoneSurrogateText));
        return err(std::string(kBadRequestText));
    }
}

void handle_page_request(const Json& message, std::unique_ptr<Responder> responder,
                         const CommandHandler& commands, WindowOps& window) {
    if (!message.is_object() || !message.contains("op") || !message["op"].is_string())
        return responder->reject(kBadRequestText);
    const std::string op = message["op"].get<std::string>();
    static const Json kEmpty = Json::object();
    const Json& args = message.contains("args") ? message["args"] : kEmpty;
    Args a(args, op, *responder);

    if (op == "invoke") return invoke(args, std::move(responder), commands);
    if (op == "dialog.open") {
        const auto title = a.text("title", true);
        // Each getter runs only if the one before it succeeded, so at most one rejection is given;
        // a missing title or folder is an empty string.
        const auto filters = title ? a.filters("filters") : std::nullopt;
        const auto folder = filters ? a.text("folder", true) : std::nullopt;
        // Bad arguments have already been rejected; the responder then just goes out of scope.
        if (folder) window.open_dialog(*title, *filters, dialog_folder(*folder, window), std::move(responder));
        return;
    }
    if (op == "dialog.save") {
        const auto path = a.text("defaultPath", true);
        const auto filters = path ? a.filters("filters") : std::nullopt;
        const auto title = filters ? a.text("title", true) : std::nullopt;
        if (!title) return;
        // The page's paths separate folders with "/" or "\" (its default exe path joins with the
        // separator of the program's path).
        const size_t split = path->find_last_of("/\\");
        const std::string folder = split == std::string::npos ? "" : path->substr(0, split);
        const std::string name = split == std::string::npos ? *path : path->substr(split + 1);
        window.save_dialog(dialog_folder(folder, window), name, *filters, *title, std::move(responder));
        return;
    }
    if (op == "file.read") {
        auto path = a.text("path");
        if (!path) return;
        return on_file_thread(std::move(responder), [path = std::move(*path)](Responder& r) {
            auto file = read_text_file(path);
            if (!file) return r.reject(std::move(file.error()));
            Json answer = {{"text", std::move(file->text)}, {"invalidLine", nullptr}, {"stamp", std::move(file->stamp)}};
            // invalidLine stays null when read_text_file reports 0, and carries the reported value
            // otherwise.
            if (file->invalid_line != 0) answer["invalidLine"] = file->invalid_line;
            r.answer(std::move(answer));
        });
    }
    if (op == "file.stat") {
        auto path = a.text("path");
        if (!path) return;
        return on_file_thread(std::move(responder), [path = std::move(*path)](Responder& r) {
            auto stamp = file_stamp(path);
            if (!stamp) return r.reject(std::move(stamp.error()));
            // An empty stamp is sent as null.
            r.answer(Json{{"stamp", stamp->empty() ? Json(nullptr) : Json(std::move(*stamp))}});
        });
    }
    if (op == "file.write") {
        auto path = a.text("path");
        auto text = path ? a.text("text") : std::nullopt;
        if (!text) return;
        // `expect` left out: no check; null: there must be no file; a stamp: the file must have it.
        std::optional<std::string> expected;
        if (args.is_object() && args.contains("expect")) {
            const Json& expect = args["expect"];
            if (!expect.is_null() && !expect.is_string())
                return responder->reject("invalid args `expect` for `file.write`: expected a stamp or null");
            // The page's null is passed on as an empty string, and a left-out `expect` stays
            // nullopt, so the two cases stay apart.
            expected = expect.is_string() ? expect.get<std::string>() : std::string();
        }
        return on_file_thread(std::move(responder), [path = std::move(*path), text = std::move(*text),
                                                     expected = std::move(expected)](Responder& r) {
            auto written = write_text_file(path, text, expected);
            if (!written) return r.reject(std::move(written.error()));
            r.answer(Json{{"written", written->written},
                          {"stamp", written->stamp.empty() ? Json(nullptr) : Json(std::move(written->stamp))}});
        });
    }
    if (op == "window.setTitle") {
        const auto title = a.text("title");
        if (!title) return;
        window.set_title(*title);
        // Answered with null at once, since the title change has no result.
        return responder->answer(nullptr);
    }
    if (op == "window.tooltips") {
        const Json* allowed = args.is_object() && args.contains("allowed") ? &args["allowed"] : nullptr;
        // Only a JSON boolean is accepted; 1 or "true" is rejected.
        if (!allowed || !allowed->is_boolean())
            return responder->reject("invalid args `allowed` for `window.tooltips`: expected true or false");
        window.allow_tooltips(allowed->get<bool>());
        return responder->answer(nullptr);
    }
    if (op == "events.taken") {
        const Json* batch = args.is_object() && args.contains("batch") ? &args["batch"] : nullptr;
        // Only a non-negative integer is accepted: -1 or 2.5 is rejected.
        if (!batch || !batch->is_number_unsigned())
            return responder->reject("invalid args `batch` for `events.taken`: expected a batch number");
        // How much output the page would take in its next batch: a byte count, when it says.
        const Json* room = args.contains("room") ? &args["room"] : nullptr;
        if (room && !room->is_number_unsigned())
            return responder->reject("invalid args `room` for `events.taken`: expected a number of bytes");
        // A left-out room is passed as 0, which the sink reads as no change; a null room was
        // rejected above, not treated as left out.
        window.events_taken(batch->get<uint64_t>(), room ? room->get<size_t>() : 0);
        return responder->answer(nullptr);
    }
    if (op == "window.close") {
        // The answer is given before the window is asked to close.
        responder->answer(nullptr);
        return window.close();
    }
    // Any op not matched above lands here, including one that differs only in letter case.
    responder->reject(operation_not_found_text(op));
}

}  // namespace vexlor::studio
