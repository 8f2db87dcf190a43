// What the back end asks of the desktop (through GIO, never a shell): the user's Documents folder and
// showing a file in the file manager.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "result.h"

namespace vexlor::studio {

// Success, or the system's error text.
using DesktopStatus = Result<std::monostate, std::string>;

// A file manager that has to start for the request answers within a few seconds; past this the
// folder is opened with the default application instead.
inline constexpr std::chrono::milliseconds kShowItemsTimeout{5000};

// The XDG Documents folder, else $HOME/Documents; none when neither is known.
std::optional<std::filesystem::path> user_documents_folder();

// Where the windows keep their unsaved work (drafts.h): beside the page's settings, in the user's
// data folder (XDG_DATA_HOME, else ~/.local/share), "vexlor-studio/drafts".
std::filesystem::path user_drafts_folder();
// Where the windows keep the list of recent files (recent.h): the same folder's "recent.json".
std::filesystem::path user_recent_file();

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems with the file's URI) to
// show the file selected; when that fails, opens the file's folder with the default application.
// The error text is the last failure's. Waits for the file manager's answer, not for the window.
DesktopStatus show_in_folder(const std::string& path);

}  // namespace vexlor::studio
