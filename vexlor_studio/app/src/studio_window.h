// The studio's window: GTK 3 and one WebKitGTK view showing the embedded page (page_assets.h) through
// the surface of shell_surface.h. Everything here runs on the GTK main thread.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "command_handler.h"
#include "main_loop_ports.h"

namespace vexlor::studio {

inline constexpr const char* kWindowTitle = "Vexlor Studio";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 760;
inline constexpr int kWindowMinHeight = 520;

struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The window's first size: 1280 × 820, or the monitor's work area where that is smaller, but never
// below the smallest size the window allows.
constexpr WindowSize window_size_for(std::optional<WindowSize> work_area) {
    if (!work_area) return {kWindowWidth, kWindowHeight};
    return {std::max(kWindowMinWidth, std::min(kWindowWidth, work_area->width)),
            std::max(kWindowMinHeight, std::min(kWindowHeight, work_area->height))};
}

struct WindowOptions {
    // Test only: once the page has loaded, run a program through the shell, check its events, save a
    // screenshot of the window to this PNG file and end (window_smoke.h).
    std::string smoke_screenshot;
    // Test only: once the page has loaded, run the startup file's program flood_floods times, each
    // for this many seconds, and measure (window_smoke.h); screenshots go to flood_folder. 0: not at all.
    int flood_seconds = 0;
    int flood_floods = 1;
    std::string flood_folder;
    // Test only: once the page has loaded the startup file typing_file, type the programs of
    // typing_programs into it and save each (window_smoke.h); a screenshot to typing_screenshot.
    std::string typing_screenshot;
    std::string typing_programs;
    std::string typing_file;
    // Test only: once the page has loaded, run each program of print_folder to its end and once more
    // with Stop, and measure (window_smoke.h).
    std::string print_folder;
    // Test only: once the page has loaded, play the part files_step of the test of files
    // (window_files.h) with the startup file files_file; screenshots to files_folder.
    std::string files_step;
    std::string files_folder;
    std::string files_file;
    // Test only: once the page has loaded, play the part drafts_part of the test of a large file's
    // draft (window_drafts.h) with the startup file drafts_file; screenshots to drafts_folder.
    std::string drafts_part;
    std::string drafts_folder;
    std::string drafts_file;
    // Test only: once the page has loaded, run a program that prints one long line and copy the
    // output pane (window_output.h); a screenshot to output_folder.
    std::string output_folder;
    // Test only: once the window is shown, print its size ("window WxH") and close it.
    bool report_size = false;
};

// The environment variable, and its value, by which the page's script engine collects its whole heap
// at every collection (see prepare_page_engine).
inline constexpr const char* kWholeHeapCollections[2] = {"JSC_useGenerationalGC", "0"};

// Sets up the page's script engine through the environment, which WebKit's web process inherits.
// Call before any thread starts (before GTK is initialised); a value already set is kept.
void prepare_page_engine();

class StudioWindow {
public:
    // Needs GTK initialised. Builds the window and starts loading the page; shows nothing yet.
    explicit StudioWindow(WindowOptions options);
    ~StudioWindow();
    StudioWindow(const StudioWindow&) = delete;
    StudioWindow& operator=(const StudioWindow&) = delete;

    // Where the back end emits its events; they reach the page in order.
    std::shared_ptr<EventSink> events() const;
    // The back end's commands; unknown names are rejected by the window.
    void set_command_handler(CommandHandler handler);

    // Shows the window and runs the main loop until the window closes. Returns the exit status.
    int run();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vexlor::studio
