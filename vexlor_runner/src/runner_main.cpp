// The console runner: a Windows console program with no program of its own. At every start it looks
// at the end of its own file for the program that the builder put there (embedded_program.h), and
// checks, compiles and runs it in the console exactly as `vexlor run` does: the same run entry
// (run_source), the same console host and the same report of a failure. It reads no command line.
//
// Exit status: 0 the program ended (also by the end of its input), 1 it failed (or the runner failed
// inside), 2 no readable program inside.
#include <windows.h>
#include <process.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "embedded_program.h"
#include "messages/internal_error.h"
#include "os/console.h"
#include "os/windows_text.h"
#include "run.h"
#include "stack.h"

namespace vexlor {

namespace {

constexpr int kExitEnded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNoProgram = 2;

constexpr const wchar_t* kProgramThreadName = L"vexlor-main";
// The variable that turns the wait for Enter off (any value but "" and "0").
constexpr const char* kNoPauseVariable = "VEXLOR_NO_PAUSE";
// Room for this many processes is enough to tell "only this one" from "shared".
constexpr DWORD kConsoleProcessRoom = 4;

constexpr std::string_view kPressEnterJa = "Enter を押すと閉じます…";
constexpr std::string_view kPressEnterEn = "Press Enter to close...";

// UTF-8 on the console both ways, and escape sequences (the clear-screen sequence) understood; a
// redirected stream is left as it is.
void set_up_console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) continue;
        SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

// The full path of this executable, or none when the system cannot say.
std::optional<std::wstring> own_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return std::nullopt;  // longer than any Windows path
        path.resize(path.size() * 2);
    }
}

// This executable's file, read at offsets.
class OwnFile : public embed::ImageFile {
public:
    explicit OwnFile(HANDLE h) : h_(h) {}
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    ~OwnFile() override { CloseHandle(h_); }

    Result<std::string, std::string> read_at(uint64_t offset, uint64_t size) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return err(win::last_error_text());
        std::string bytes(static_cast<size_t>(size), '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
            DWORD got = 0;
            if (!ReadFile(h_, bytes.data() + done, part, &got, nullptr)) return err(win::last_error_text());
            if (got == 0) return err(win::error_text(ERROR_HANDLE_EOF));
            done += got;
        }
        return bytes;
    }

private:
    HANDLE h_;
};

embed::Found find_program(const std::optional<std::wstring>& path) {
    if (!path) return embed::NoProgram{};
    HANDLE h = CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return embed::Unreadable{win::last_error_text()};
    OwnFile file(h);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return embed::Unreadable{win::last_error_text()};
    return embed::find_embedded_program(static_cast<uint64_t>(size.QuadPart), file);
}

// The executable's name without its extension: its last component up to its last "." (a name whose
// only "." is its first character, and "..", are kept whole).
std::wstring title_of(std::wstring_view path) {
    std::wstring_view name = path.substr(path.find_last_of(L"\\/") + 1);
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring_view::npos && dot > 0 && name != L"..") name = name.substr(0, dot);
    return std::wstring(name);
}

// The folder of the executable, or none when the path has no folder part.
std::optional<std::string> folder_of(std::wstring_view path) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring_view::npos) return std::nullopt;
    std::wstring_view folder = path.substr(0, cut);
    // "C:\runner.exe" lives in "C:\", not in "C:" (the current folder of drive C).
    if (folder.size() == 2 && folder[1] == L':') folder = path.substr(0, cut + 1);
    return win::narrow(folder);
}

void write_error(std::string_view text) {
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
}

// Waits for Enter before the console closes, but only where the console would otherwise vanish with
// the text on it: the pause flag is set, the variable does not turn it off, and this process is the
// console's only one (started from Explorer, not from a command prompt).
void pause_at_exit(Lang lang, bool pause) {
    if (!pause) return;
    if (const char* value = std::getenv(kNoPauseVariable)) {
        if (value[0] != '\0' && std::strcmp(value, "0") != 0) return;
    }
    DWORD processes[kConsoleProcessRoom];
    if (GetConsoleProcessList(processes, kConsoleProcessRoom) != 1) return;
    std::cout << '\n' << (lang == Lang::En ? kPressEnterEn : kPressEnterJa);
    std::cout.flush();
    std::string ignored;
    std::getline(std::cin, ignored);
}

// What the program thread works on and gives back.
struct ProgramJob {
    std::string source;
    std::optional<std::string> base_folder;
    Lang lang = Lang::Ja;
    SourceRunOutcome outcome;
};

// Checks, compiles and runs the program on the program thread. run_source catches every fault of
// the run; what could still escape (running out of memory while handing the job over) is caught here
// and reported the same way, so nothing is reported but the one report after the thread has ended.
SourceRunOutcome run_embedded_source(const ProgramJob& job) {
    std::string detail;
    try {
        ConsoleHost host;
        return run_source(job.source, host, make_stop_flag(), job.base_folder, job.lang);
    } catch (const std::exception& e) {
        detail = e.what();
    } catch (...) {
        // A fault that carries no text of its own.
    }
    return SourceRunOutcome{SourceRunOutcome::Kind::Failed, SourceRunOutcome::Stage::Internal,
                            internal_error_diagnostic(job.lang, detail), detail};
}

unsigned __stdcall program_thread(void* argument) {
    auto* job = static_cast<ProgramJob*>(argument);
    job->outcome = run_embedded_source(*job);
    return 0;
}

// Names the thread where the system can (Windows 10 1607 and later); elsewhere it stays unnamed.
void name_thread(HANDLE thread) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set != nullptr) set(thread, kProgramThreadName);
}

}  // namespace

int runner_main() {
    set_up_console();
    use_windows_standard_handles();
    win::prefer_message_language(false);  // the texts about the file itself are Japanese

    const std::optional<std::wstring> path = own_path();
    embed::Found found = find_program(path);
    if (std::holds_alternative<embed::NoProgram>(found)) {
        write_error(embed::kNoProgramText);
        return kExitNoProgram;
    }
    if (const auto* unreadable = std::get_if<embed::Unreadable>(&found)) {
        write_error(embed::unreadable_text(unreadable->reason));
        pause_at_exit(Lang::Ja, true);
        return kExitNoProgram;
    }
    embed::EmbeddedProgram& program = std::get<embed::EmbeddedProgram>(found);
    win::prefer_message_language(program.lang == Lang::En);

    std::wstring title = title_of(*path);
    if (win::is_valid_utf16(title)) SetConsoleTitleW(title.c_str());

    ProgramJob job{std::move(program.source), folder_of(*path), program.lang, {}};
    HANDLE thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, static_cast<unsigned>(kProgramStackBytes), program_thread, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (thread == nullptr) {
        write_error(win::last_error_text() + "\n");
        pause_at_exit(program.lang, program.pause_at_exit);
        return kExitFailed;
    }
    name_thread(thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    int status = kExitEnded;
    if (job.outcome.kind == SourceRunOutcome::Kind::Failed) {
        std::cout.flush();  // the report follows the output made before it
        std::string report(1, '\n');
        report.append(console_failure_text(job.outcome)).push_back('\n');
        write_error(report);
        status = kExitFailed;
    }
    pause_at_exit(program.lang, program.pause_at_exit);
    std::cout.flush();
    return status;
}

}  // namespace vexlor

int main() { return vexlor::runner_main(); }
