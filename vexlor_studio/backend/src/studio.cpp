/*
 * Carries out the page's named commands. Each handler reads its arguments, does or hands off the
 * work and answers its Responder once. dispatch_command finds the name in kCommands, takes the
 * responder and rejects it with the exception's text when a handler throws before passing it on.
 * Quick commands answer on the caller's thread, slow ones go to the WorkerPool through
 * answer_later, checks go to the CheckLane, and run_code hands off to start_run. Studio::State
 * holds what the handlers share and is built once in the constructor, with defaults for missing
 * options.
 */
#include "studio.h"

#include "stack.h"

#include <array>
#include <exception>
#include <utility>

#include "check_lane.h"
#include "command_args.h"
#include "drafts.h"
#include "recent.h"
#include "messages/diagnostic_json.h"
#include "pipeline/pipeline.h"
#include "startup_file.h"
#include "threads.h"
#include "translate/format.h"
#include "translate/translate.h"
#include "word_lists.h"

namespace vexlor::studio {

struct Studio::State {
    std::shared_ptr<EventSink> events;
    StudioOptions options;
    // runs and activity are shared with every run's threads through run_services, so they stay
    // alive while a run still holds them after Studio is gone.
    std::shared_ptr<Runs> runs = std::make_shared<Runs>();
    std::shared_ptr<ActivityCount> activity = std::make_shared<ActivityCount>();
    RunServices run_services;
    std::unique_ptr<CheckLane> checks;
    std::shared_ptr<DraftStore> drafts;
    std::shared_ptr<const RecentFiles> recent;
    uint64_t draft_saves = 0;  // counts draft_save calls, in the order the page made them
    // Last, so that it is destroyed first: its queued tasks still answer while the rest stands.
    WorkerPool pool{kWorkerThreads, kProgramStackBytes};
};

namespace {

using State = Studio::State;
using Answer = Result<Json, std::string>;

// exchange empties the caller's pointer before answering, so dispatch_command's catch sees null
// and cannot answer the invocation a second time.
void answer(std::unique_ptr<Responder>& responder, Json value) {
    std::exchange(responder, nullptr)->answer(std::move(value));
}

void reject(std::unique_ptr<Responder>& responder, std::string text) {
    std::exchange(responder, nullptr)->reject(std::move(text));
}

// Only the lowest bit of parse_lang counts: English names give English, everything else Japanese.
Lang lang_named(std::string_view name) { return lang_of_code(parse_lang(name)); }

// Hands the invocation to the worker pool: `work` runs there and its answer or rejection text answers
// the invocation. When the pool cannot take it, the invocation stays with the caller.
template <typename Work>
void answer_later(State& state, std::unique_ptr<Responder>& responder, Work work) {
    // The responder moves into shared storage that the task captures. If post throws, the catch
    // block moves it back, so dispatch_command can still reject the invocation.
    auto held = std::make_shared<std::unique_ptr<Responder>>(std::move(responder));
    // The token is taken before posting, so wait_idle counts the task from the moment it is queued
    // until the task object is destroyed.
    auto busy = std::make_shared<ActivityCount::Token>(state.activity->begin());
    try {
        state.pool.post([held, busy, work = std::move(work)]() mutable {
            std::unique_ptr<Responder> responder = std::move(*held);
            Answer outcome = err(std::string());
            try {
                outcome = work();
            } catch (const std::exception& e) {
                outcome = err(std::string(e.what()));
            }
            if (outcome.ok())
                responder->answer(std::move(outcome).value());
            else
                responder->reject(std::move(outcome).error());
        });
    } catch (...) {
        responder = std::move(*held);
        throw;
    }
}

// Every problem of the program, errors and warnings alike; a fault of the checker looks like a
// program without problems.
Json check_code_worker(const std::string& source, Lang lang) {
    Json diagnostics = Json::array();
    try {
        for (const Diagnostic& diag : check_reports(source, lang)) diagnostics.push_back(diagnostic_json(diag));
    } catch (...) {
        // A throw partway through discards the diagnostics gathered so far: the answer is an empty
        // array, not a partial list.
        return Json::array();
    }
    return diagnostics;
}

void check_code(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("check_code", args);
    std::string source = in.text("source");
    const std::string lang = in.text("lang");
    if (!in.ok()) return reject(responder, in.error());
    // The check lane now owns the responder and answers it later; the caller's pointer is left
    // null.
    state.checks->submit(std::move(source), lang_named(lang), std::exchange(responder, nullptr));
}

void run_code(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("run_code", args);
    std::string source = in.text("source");
    const std::optional<std::string> path = in.optional_text("path");
    const std::string lang = in.text("lang");
    if (!in.ok()) return reject(responder, in.error());
    // start_run is evaluated before answer is called, so when it throws the responder is still
    // held and dispatch_command rejects it with that message.
    answer(responder, start_run(state.run_services, std::move(source), path, lang_named(lang)));
}

void send_input(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("send_input", args);
    const uint32_t run_id = in.u32("runId");
    std::string text = in.text("text");
    if (!in.ok()) return reject(responder, in.error());
    // An id that is no longer registered drops the text, and the command still answers null.
    state.runs->send_input(run_id, std::move(text));
    answer(responder, nullptr);
}

void stop_code(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("stop_code", args);
    const uint32_t run_id = in.u32("runId");
    if (!in.ok()) return reject(responder, in.error());
    // This only sets the flag. The run's entry stays until its worker removes it.
    state.runs->stop(run_id);
    answer(responder, nullptr);
}

// translate_code and format_code take time in proportion to the program: off the caller's thread (the
// window's main loop), on the worker pool.
void translate_code(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("translate_code", args);
    std::string source = in.text("source");
    const std::string to = in.text("to");
    if (!in.ok()) return reject(responder, in.error());
    // The text, the lines left as written and the lines where the blocks do not match up (every line
    // then keeps its indentation): a rewrite with either must not look whole.
    answer_later(state, responder, [source = std::move(source), to = lang_named(to)]() -> Answer {
        try {
            Translation t = translate_program(source, to);
            return Json{{"text", std::move(t.text)}, {"untranslated", t.untranslated}, {"unmatched", t.unmatched}};
        } catch (...) {
            // Any failure of the translator, std::exception or not, becomes this fixed text, and
            // the exception's own message is dropped.
            return err(std::string("translate failed"));
        }
    });
}

void format_code(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("format_code", args);
    std::string source = in.text("source");
    if (!in.ok()) return reject(responder, in.error());
    // The text, the lines that do not read and those where the blocks do not match up: with either,
    // every line keeps its indentation as written.
    answer_later(state, responder, [source = std::move(source)]() -> Answer {
        try {
            Formatting f = format_program(source);
            return Json{{"text", std::move(f.text)}, {"unreadable", f.unreadable}, {"unmatched", f.unmatched}};
        } catch (...) {
            // As with translate, every exception becomes one fixed rejection text.
            return err(std::string("format failed"));
        }
    });
}

void builtins(State&, const Json&, std::unique_ptr<Responder>& responder) {
    Json list = Json::array();
    try {
        // A throw while listing discards the entries already added; the command answers an empty
        // array and does not reject.
        for (const BuiltinInfo& info : builtin_infos()) list.push_back(builtin_info_json(info));
    } catch (...) {
        list = Json::array();
    }
    answer(responder, std::move(list));
}

void keywords(State&, const Json&, std::unique_ptr<Responder>& responder) {
    Json list = Json::array();
    try {
        // A failure likewise answers an empty array.
        list = keyword_list();
    } catch (...) {
        list = Json::array();
    }
    answer(responder, std::move(list));
}

void build_exe(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("build_exe", args);
    BuildRequest request;
    request.source = in.text("source");
    request.out_path = in.text("outPath");
    const std::optional<std::string> lang = in.optional_text("lang");
    if (!in.ok()) return reject(responder, in.error());
    // Unlike run_code and check_code, lang is optional here: absent means Japanese.
    request.lang = lang ? lang_named(*lang) : Lang::Ja;
    answer_later(state, responder, [worker = state.options.build_worker, request = std::move(request)]() -> Answer {
        Result<BuiltExe, BuildError> built = run_build(worker, request);
        // A failed build rejects with its error text; a success answers the JSON form of the built
        // result.
        if (!built.ok()) return err(std::move(built).error().text);
        return built_exe_json(built.value());
    });
}

void show_in_folder(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("show_in_folder", args);
    std::string path = in.text("path");
    if (!in.ok()) return reject(responder, in.error());
    // Waiting for the file manager's answer may take a moment: off the caller's thread.
    answer_later(state, responder, [show = state.options.show_in_folder, path = std::move(path)]() -> Answer {
        // A failed status rejects with its text; success answers null.
        DesktopStatus shown = show(path);
        if (!shown.ok()) return err(std::move(shown).error());
        return Json(nullptr);
    });
}

void startup_file(State& state, const Json&, std::unique_ptr<Responder>& responder) {
    // The stored arguments are examined again on every call, so a file created or removed since
    // start changes the answer.
    std::optional<std::string> file = studio::startup_file(state.options.arguments);
    answer(responder, file ? Json(std::move(*file)) : Json(nullptr));
}

void drafts_open(State& state, const Json&, std::unique_ptr<Responder>& responder) {
    answer_later(state, responder, [drafts = state.drafts]() -> Answer { return drafts->open(); });
}

// The `document` of draft_save: {id, text} or {id, base, changes: [[from, to, insert], ...]}; none
// (id 0) when it is absent.
Result<DraftDocument, std::string> draft_document(const Json& args) {
    // Example: {"id":3,"base":2,"changes":[[0,4,"x"]]} gives id 3, base 2 and one change of places
    // 0 to 4 into "x". {"id":3,"text":"a"} returns at the text branch, and any base or changes are
    // ignored.
    DraftDocument document;
    const auto given = args.find("document");
    // A null document is treated like an absent one and gives id 0.
    if (given == args.end() || given->is_null()) return document;
    const auto bad = [](const char* expected) {
        return err(std::string("invalid args `document` for command `draft_save`: expected ") + expected);
    };
    const Json& d = *given;
    const auto number = [&d](const char* key) {
        const auto found = d.find(key);
        // A missing key counts as 0, so a missing id or base fails its positive check below.
        return found != d.end() ? document_id(*found) : uint64_t{0};
    };
    if (!d.is_object() || number("id") == 0) return bad("an object with a positive id");
    document.id = number("id");
    if (const auto text = d.find("text"); text != d.end()) {
        if (!text->is_string()) return bad("a text that is a string");
        document.text = text->get<std::string>();
        return document;
    }
    const auto changes = d.find("changes");
    if (number("base") == 0 || changes == d.end() || !changes->is_array()) return bad("a text, or a base and changes");
    document.base = number("base");
    // A place in the document: an integer from 0.
    const auto place = [](const Json& p) { return p.is_number_unsigned() || (p.is_number_integer() && p.get<int64_t>() >= 0); };
    for (const Json& c : *changes) {
        if (!c.is_array() || c.size() != 3 || !place(c[0]) || !place(c[1]) || !c[2].is_string()) return bad("changes of [from, to, insert]");
        document.changes.push_back({c[0].get<uint64_t>(), c[1].get<uint64_t>(), c[2].get<std::string>()});
    }
    return document;
}

void draft_save(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    // record is checked only for being an object and is copied whole into the task. Non-object
    // args give null here and the same rejection.
    const Json* record = args.is_object() && args.contains("record") ? &args["record"] : nullptr;
    if (!record || !record->is_object())
        return reject(responder, "invalid args `record` for command `draft_save`: expected an object");
    Result<DraftDocument, std::string> document = draft_document(args);
    if (!document) return reject(responder, document.error());
    // ++draft_saves runs on the calling thread before posting, so the sequence numbers follow the
    // order in which the page sent its saves, whatever order the pool runs them in.
    answer_later(state, responder, [drafts = state.drafts, sequence = ++state.draft_saves, record = *record,
                                    document = std::move(document).value()]() mutable -> Answer {
        auto saved = drafts->save(sequence, record, std::move(document));
        if (!saved) return err(std::move(saved.error()));
        return Json(*saved);
    });
}

void draft_remove(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("draft_remove", args);
    std::string id = in.text("id");
    if (!in.ok()) return reject(responder, in.error());
    answer_later(state, responder, [drafts = state.drafts, id = std::move(id)]() -> Answer {
        auto removed = drafts->remove(id);
        if (!removed) return err(std::move(removed.error()));
        return Json(*removed);
    });
}

void recent_files(State& state, const Json& args, std::unique_ptr<Responder>& responder) {
    CommandArgs in("recent_files", args);
    RecentChange change;
    change.add = in.optional_texts("add");
    change.forget = in.optional_texts("forget");
    change.known = in.optional_texts("known");
    if (!in.ok()) return reject(responder, in.error());
    // Waits its turn behind the other windows' changes: off the caller's thread.
    answer_later(state, responder, [recent = state.recent, change = std::move(change)]() -> Answer {
        auto list = recent->change(change);
        // A failed change rejects with its text; otherwise the resulting list is answered.
        if (!list) return err(std::move(list.error()));
        return Json(*list);
    });
}

using Handler = void (*)(State& state, const Json& args, std::unique_ptr<Responder>& responder);

// dispatch_command scans these entries in order for an exact name match.
struct Command {
    std::string_view name;
    Handler handler;
};

// In the order in which names are compared.
constexpr std::array<Command, 15> kCommands{{
    {"check_code", check_code},
    {"run_code", run_code},
    {"send_input", send_input},
    {"stop_code", stop_code},
    {"translate_code", translate_code},
    {"format_code", format_code},
    {"builtins", builtins},
    {"keywords", keywords},
    {"build_exe", build_exe},
    {"show_in_folder", show_in_folder},
    {"startup_file", startup_file},
    {"drafts_open", drafts_open},
    {"draft_save", draft_save},
    {"draft_remove", draft_remove},
    {"recent_files", recent_files},
}};

// Wraps run_source as a plain function that the constructor stores when no runner is given.
SourceRunOutcome run_source_default(std::string_view source, Host& host, StopFlag stop_flag,
                                    std::optional<std::string> base_folder, Lang lang) {
    return run_source(source, host, std::move(stop_flag), std::move(base_folder), lang);
}

}  // namespace

Studio::Studio(std::shared_ptr<EventSink> events, StudioOptions options) : state_(std::make_unique<State>()) {
    // Every default is filled in before run_services copies run_source and documents_folder, so
    // the runs see the defaults too.
    if (!options.run_source) options.run_source = run_source_default;
    if (!options.documents_folder) options.documents_folder = user_documents_folder;
    if (!options.show_in_folder) options.show_in_folder = studio::show_in_folder;
    if (options.drafts_folder.empty()) options.drafts_folder = user_drafts_folder();
    if (options.recent_file.empty()) options.recent_file = user_recent_file();
    state_->events = std::move(events);
    state_->options = std::move(options);
    state_->run_services = RunServices{state_->events, state_->runs, state_->activity, state_->options.run_source,
                                       state_->options.documents_folder};
    state_->drafts = std::make_shared<DraftStore>(state_->options.drafts_folder);
    state_->recent = std::make_shared<const RecentFiles>(state_->options.recent_file);
    // The check lane shares the same activity count as runs and pool tasks.
    state_->checks = std::make_unique<CheckLane>(
        [](const std::string& source, Lang lang) { return check_code_worker(source, lang); }, state_->activity);
}

// This sets every run's stop flag and does not wait: run threads go on with their own shared
// pointers.
Studio::~Studio() { stop_all_runs(); }

bool Studio::dispatch_command(std::string_view name, const Json& args, std::unique_ptr<Responder>& responder) {
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        // The responder is taken even when the handler returns early, so a matched name always
        // leaves the caller's pointer empty. An unknown name leaves it untouched and returns
        // false.
        std::unique_ptr<Responder> taken = std::move(responder);
        try {
            command.handler(*state_, args, taken);
        } catch (const std::exception& e) {
            // A handler that already passed the responder on leaves taken null, so a throw after
            // that point gets no second answer.
            if (taken) taken->reject(e.what());
        } catch (...) {
            if (taken) taken->reject("internal error");
        }
        return true;
    }
    return false;
}

void Studio::stop_all_runs() { state_->runs->stop_all(); }

// Blocks until every activity token taken for pool tasks, runs and flushers has been released.
void Studio::wait_idle() { state_->activity->wait_idle(); }

}  // namespace vexlor::studio
