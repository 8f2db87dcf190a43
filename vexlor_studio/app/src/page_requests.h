// Routes the page's requests (shell_surface.h, part 1) to the back end's commands, to the text files
// and to the window's own operations. Knows no GTK: the window gives its operations as WindowOps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_handler.h"
#include "result.h"
#include "shell_ports.h"

namespace vexlor::studio {

// A file filter of a dialog: its shown name and extensions without the dot, letters and digits only.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// The operations only the window can do. Called on the main thread; each answers its responder once.
// A dialog starts in `folder` (empty: the dialog's own choice) and shows `title` (empty: the
// toolkit's own title for such a dialog).
class WindowOps {
public:
    virtual ~WindowOps() = default;
    virtual void open_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                             const std::string& folder, std::unique_ptr<Responder> responder) = 0;
    virtual void save_dialog(const std::string& folder, const std::string& name,
                             const std::vector<FileFilter>& filters, const std::string& title,
                             std::unique_ptr<Responder> responder) = 0;
    virtual void set_title(const std::string& title) = 0;
    // Whether the window may show tooltips; false also hides the one it shows (a menu or a dialog of
    // the page is open).
    virtual void allow_tooltips(bool allowed) = 0;
    // The page has taken every batch of events up to `batch`.
    virtual void events_taken(uint64_t batch, size_t room) = 0;
    virtual void close() = 0;
    // The user's Documents folder, where runs without a file work (in its "Vexlor" folder).
    virtual std::optional<std::filesystem::path> documents_folder() const = 0;
};

// Where a file dialog starts: `wanted` when it names an existing folder, else the folder where runs
// without a file work (Documents/Vexlor, made when missing); empty when neither is there.
std::string dialog_folder(const std::string& wanted, const WindowOps& window);

// Rejection texts of requests that never reach an operation.
std::string operation_not_found_text(std::string_view op);       // "Operation <op> not found"
inline constexpr const char* kBadRequestText = "invalid request: expected {op, args} with a string op";
inline constexpr const char* kLoneSurrogateText =
    "invalid request: a text holds half of a UTF-16 surrogate pair (a lone surrogate), which is no character";

// The page's request as JSON, from the text the web view made of it; a text that is not JSON gives
// kBadRequestText, one whose strings hold a lone surrogate (or bytes that are not UTF-8) gives
// kLoneSurrogateText.
Result<Json, std::string> parse_page_message(std::string_view json);

// Handles one request of the page, on the main thread. The responder is answered exactly once: at once,
// from a file worker thread (file.read, file.write), or when a dialog closes.
void handle_page_request(const Json& message, std::unique_ptr<Responder> responder,
                         const CommandHandler& commands, WindowOps& window);

}  // namespace vexlor::studio
