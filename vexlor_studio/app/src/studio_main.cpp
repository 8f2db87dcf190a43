/*
 * Splits the command line into test options, each matched by prefix and copied into WindowOptions,
 * and plain arguments, which go to the back end. It then sets up the page engine, starts GTK,
 * checks that the embedded page exists, and runs a StudioWindow whose command handler is a Studio
 * fed by that window's event sink. The window has to exist before the back end because the back
 * end is given window.events(). Every failure prints kStartFailureText with a reason and returns
 * kStartFailureStatus.
 */
#include "studio_main.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "os/memory.h"
#include "page_assets.h"
#include "studio.h"
#include "studio_window.h"

namespace vexlor::studio {
namespace {

constexpr std::string_view kSmokeOption = "--smoke-test=";
constexpr std::string_view kFloodOption = "--flood-test=";  // SECONDS:FLOODS:FOLDER
constexpr std::string_view kReportSizeOption = "--report-size";
constexpr std::string_view kTypingOption = "--typing-test=";  // PNG
constexpr std::string_view kTypingProgramsOption = "--typing-programs=";  // FOLDER
constexpr std::string_view kPrintOption = "--print-test=";  // FOLDER
constexpr std::string_view kFilesOption = "--files-test=";  // STEP:FOLDER
constexpr std::string_view kDraftsOption = "--drafts-test=";  // PART:FOLDER
constexpr std::string_view kOutputOption = "--output-test=";  // FOLDER

// The back end behind the window: the one place where it is chosen. `arguments` are the program's
// arguments without its own name, from which the back end answers startup_file.
CommandHandler make_backend(std::shared_ptr<EventSink> events, const std::vector<std::string>& arguments) {
    StudioOptions options;
    options.arguments = arguments;
    options.build_worker = [](const BuildRequest& request) { return build_exe_worker(request); };
    // The lambda owns the Studio through this shared pointer, so the back end lives as long as the
    // command handler does.
    auto studio = std::make_shared<Studio>(std::move(events), std::move(options));
    return [studio](std::string_view name, const Json& args, std::unique_ptr<Responder>& responder) {
        return studio->dispatch_command(name, args, responder);
    };
}

int fail_to_start(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", kStartFailureText, why.c_str());
    return kStartFailureStatus;
}

std::string display_problem() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    // DISPLAY is named when it is set; otherwise WAYLAND_DISPLAY is.
    return std::string("cannot open the display ") + (x11 && *x11 ? x11 : wayland);
}

}  // namespace

int studio_main(int argc, char** argv) {
    keep_freed_memory();
    WindowOptions options;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Any argument that matches no option, including an unknown "--" one, falls through to the
        // back end's arguments.
        if (arg.starts_with(kSmokeOption)) {
            options.smoke_screenshot = std::string(arg.substr(kSmokeOption.size()));
        } else if (arg.starts_with(kFloodOption)) {
            std::string_view value = arg.substr(kFloodOption.size());
            // Each number ends at its colon; the folder is the rest (it may hold colons).
            for (int* number : {&options.flood_seconds, &options.flood_floods}) {
                const size_t colon = value.find(':');
                std::from_chars(value.data(), value.data() + std::min(colon, value.size()), *number);
                value = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
            }
            options.flood_folder = value.empty() ? "." : std::string(value);
        } else if (arg.starts_with(kTypingOption)) {
            options.typing_screenshot = std::string(arg.substr(kTypingOption.size()));
        } else if (arg.starts_with(kTypingProgramsOption)) {
            options.typing_programs = std::string(arg.substr(kTypingProgramsOption.size()));
        } else if (arg.starts_with(kPrintOption)) {
            options.print_folder = std::string(arg.substr(kPrintOption.size()));
        } else if (arg.starts_with(kFilesOption)) {
            const std::string_view value = arg.substr(kFilesOption.size());
            const size_t colon = value.find(':');
            options.files_step = std::string(value.substr(0, colon));
            // "--files-test=open" gives the step "open" and the folder ".", because substr(0,
            // npos) takes the whole value.
            options.files_folder = colon == std::string_view::npos ? "." : std::string(value.substr(colon + 1));
        } else if (arg.starts_with(kDraftsOption)) {
            // The part may hold a colon (bench:ROUNDS); the folder is what follows the last one.
            const std::string_view value = arg.substr(kDraftsOption.size());
            // "--drafts-test=bench:5:/tmp" gives the part "bench:5" and the folder "/tmp". Without
            // any colon, the whole value is the part and the folder is ".".
            const size_t colon = value.rfind(':');
            options.drafts_part = std::string(value.substr(0, colon));
            options.drafts_folder = colon == std::string_view::npos ? "." : std::string(value.substr(colon + 1));
        } else if (arg.starts_with(kOutputOption)) {
            options.output_folder = std::string(arg.substr(kOutputOption.size()));
        } else if (arg == kReportSizeOption) {
            options.report_size = true;
        } else {
            arguments.emplace_back(arg);
        }
    }

    // The typing test types into the file the studio starts with.
    if (!options.typing_screenshot.empty() && !arguments.empty()) options.typing_file = arguments.front();
    // Only the first plain argument becomes the test's file; later ones reach the back end alone.
    if (!options.files_step.empty() && !arguments.empty()) options.files_file = arguments.front();
    if (!options.drafts_part.empty() && !arguments.empty()) options.drafts_file = arguments.front();
    // This runs before GTK and the window exist, so the environment setting is already in place
    // when the page's engine starts.
    prepare_page_engine();
    g_set_prgname("vexlor-studio");
    g_set_application_name(kWindowTitle);
    // GTK's own complaint about the display would be a second line; ours says it.
    const guint quiet = g_log_set_handler("Gtk", G_LOG_LEVEL_WARNING,
                                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    const bool have_display = gtk_init_check(nullptr, nullptr);
    // The handler is removed right after the check, so later GTK warnings are printed as usual.
    g_log_remove_handler("Gtk", quiet);
    if (!have_display) return fail_to_start(display_problem());
    // This is checked before any window is built, so a build without the page fails with a reason
    // instead of showing an empty view.
    if (!find_page_file("/index.html")) return fail_to_start("the embedded page has no /index.html");

    // Exceptions from building or running the window become start failures, with the exception's
    // text as the reason.
    try {
        StudioWindow window(std::move(options));
        window.set_command_handler(make_backend(window.events(), arguments));
        return window.run();
    } catch (const std::exception& e) {
        return fail_to_start(e.what());
    }
}

}  // namespace vexlor::studio
