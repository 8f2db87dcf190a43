// The runtime routines compiled for this machine run against these stand-ins of the Windows functions
// they call: what they write is collected, what they read is given, the heap is the test's own (every
// block is tracked), and ending the process jumps back into the test. Included by one file of each test
// program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>

#include "errors.h"
#include "file_texts.h"

extern "C" {
#include "io.h"
}

namespace {

// What the stand-ins saw and what they answer.
struct Machine {
    std::string out, err;
    std::string input;                       // what standard input gives
    std::map<std::u16string, std::u16string> env;
    int32_t zone_bias = 0;                      // minutes west of UTC
    int32_t standard_bias = 0, daylight_bias = 0;  // added to it when standard or daylight time is in force
    uint32_t zone_answer = 0;                   // which of them is in force: 0 unknown, 1 standard, 2 daylight
    uint64_t file_time = 0;                     // 100-nanosecond ticks since 1601
    uint64_t slept_ms = 0;
    uint32_t console_processes = 1;
    bool console_input = false;
    bool heap_fails = false;
    int alloc_calls = 0;
    std::map<void*, uint64_t> blocks;        // live heap blocks, each with the number of its allocation
    uint64_t allocations = 0;
    std::u16string module_path = u"C:\\games\\prog.exe";
    uint64_t stack_low = 0x100000, stack_high = 0x10100000;
    bool main_called = false;
    bool console_read = false;
    // Files by their complete wide name. One may be larger than the test keeps: only its size is
    // real, and a read of it gives "abc" at its start, "xyz" at its end and nothing written between.
    struct DiskFile {
        std::string bytes;
        uint64_t unkept_size = 0;
    };
    std::map<std::u16string, DiskFile> disk;
    struct OpenFile {
        std::u16string name;
        uint64_t at = 0;  // where the next read starts
    };
    std::map<uintptr_t, OpenFile> open_files;
    std::vector<std::pair<uint64_t, uint32_t>> file_reads;  // the offset and count of every read of a file
    std::vector<std::u16string> trashed;                     // each name the shell was given to trash
    uint32_t trash_flags = 0;
    uint32_t last_error = 0;
    std::jmp_buf exit_point;
};
Machine* machine = nullptr;

constexpr uintptr_t kOut = 1, kIn = 2, kErr = 3, kFirstFile = 100;

std::u16string wide_string(const u16* w) {
    std::u16string s;
    for (; *w; ++w) s += static_cast<char16_t>(*w);
    return s;
}

// A block of 2 GiB or more (a file of 4 GiB read whole) is one small stretch of memory mapped over and
// over: the routine reads every byte of it, which would otherwise take that much memory of the test
// machine. The stretch is a page longer than a power of two, so the first and the last bytes of a
// file read into it never fall on the same place.
constexpr u64 kAliasedFrom = u64{1} << 31;
constexpr u64 kAliasedStretch = (u64{1} << 26) + 4096;
std::map<void*, u64> aliased_blocks;
void* aliased_alloc(u64 size) {
    const u64 length = (size + 4095) / 4096 * 4096;
    int fd = memfd_create("large block", 0);
    if (fd < 0) return nullptr;
    void* base = nullptr;
    if (ftruncate(fd, static_cast<off_t>(kAliasedStretch)) == 0)
        base = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) base = nullptr;
    for (u64 at = 0; base && at < length; at += kAliasedStretch) {
        void* piece = static_cast<char*>(base) + at;
        if (mmap(piece, std::min(kAliasedStretch, length - at), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) !=
            piece) {
            munmap(base, length);
            base = nullptr;
        }
    }
    close(fd);
    if (base) aliased_blocks[base] = length;
    return base;
}
bool aliased_free(void* block) {
    auto it = aliased_blocks.find(block);
    if (it == aliased_blocks.end()) return false;
    munmap(it->first, it->second);
    aliased_blocks.erase(it);
    return true;
}

}  // namespace

extern "C" {
u64 vx_cells[16];
struct vx_config vx_config;
const Text* vx_io_texts[IO_TEXT_COUNT];

void vx_user_main(Slot*, u64) { machine->main_called = true; }

// Pages come only from a fetch, which these tests never make: reaching a page routine is a fault.
void page_display(Builder*, const Slot*) { internal_failure(); }
Text* page_text(const Slot*) { internal_failure(); }
int page_property(Slot*, const Slot*, const Text*) { internal_failure(); }
void page_missing_property(const Text*) { internal_failure(); }

i32 SetConsoleOutputCP(u32) { return 1; }
i32 SetConsoleCP(u32) { return 1; }
HANDLE GetStdHandle(u32 which) {
    return reinterpret_cast<HANDLE>(which == static_cast<u32>(-11) ? kOut : which == static_cast<u32>(-10) ? kIn : kErr);
}
i32 GetConsoleMode(HANDLE, u32* mode) {
    *mode = 0;
    return machine->console_input ? 1 : 0;
}
HANDLE GetProcessHeap(void) { return reinterpret_cast<HANDLE>(7); }
u32 GetModuleFileNameW(HANDLE, u16* buffer, u32 size) {
    u32 n = 0;
    for (; n < machine->module_path.size() && n + 1 < size; ++n) buffer[n] = machine->module_path[n];
    buffer[n] = 0;
    return n;
}
void GetCurrentThreadStackLimits(u64* low, u64* high) {
    *low = machine->stack_low;
    *high = machine->stack_high;
}
i32 SetThreadStackGuarantee(u32*) { return 1; }
void* SetUnhandledExceptionFilter(void*) { return nullptr; }
u32 GetEnvironmentVariableW(const u16* name, u16* buffer, u32 size) {
    std::u16string key;
    for (const u16* p = name; *p; ++p) key += static_cast<char16_t>(*p);
    auto it = machine->env.find(key);
    if (it == machine->env.end()) return 0;
    const std::u16string& v = it->second;
    if (v.size() + 1 > size) return static_cast<u32>(v.size() + 1);  // too small: the size it needs
    for (size_t i = 0; i < v.size(); ++i) buffer[i] = v[i];
    buffer[v.size()] = 0;
    return static_cast<u32>(v.size());
}
u32 GetConsoleProcessList(u32*, u32) { return machine->console_processes; }
void ExitProcess(u32 status) { std::longjmp(machine->exit_point, static_cast<int>(status) + 1); }
i32 WriteFile(HANDLE file, const void* bytes, u32 count, u32* written, void*) {
    std::string& sink = reinterpret_cast<uintptr_t>(file) == kErr ? machine->err : machine->out;
    sink.append(static_cast<const char*>(bytes), count);
    *written = count;
    return 1;
}
i32 ReadFile(HANDLE handle, void* bytes, u32 count, u32* read, void*) {
    if (auto open = machine->open_files.find(reinterpret_cast<uintptr_t>(handle)); open != machine->open_files.end()) {
        const Machine::DiskFile& f = machine->disk.at(open->second.name);
        const uint64_t offset = open->second.at;
        machine->file_reads.emplace_back(offset, count);
        const uint64_t size = f.unkept_size ? f.unkept_size : f.bytes.size();
        const uint64_t n = offset >= size ? 0 : std::min<uint64_t>(count, size - offset);
        auto* into = static_cast<char*>(bytes);
        if (!f.unkept_size) {
            std::memcpy(into, f.bytes.data() + offset, n);
        } else {
            // The first 64 KiB are written too ("abc", then dots): an allocator may fill the start of a
            // new block with bytes that are no text (the address sanitizer does), and the text is checked.
            for (uint64_t k = offset; k < (uint64_t{1} << 16) && k < offset + n; ++k)
                into[k - offset] = k < 3 ? "abc"[k] : '.';
            for (uint64_t k = std::max(offset, size - 3); k < offset + n; ++k) into[k - offset] = "xyz"[k - (size - 3)];
        }
        open->second.at += n;
        *read = static_cast<u32>(n);
        return 1;
    }
    u32 n = 0;
    for (; n < count && !machine->input.empty(); ++n) {
        static_cast<char*>(bytes)[n] = machine->input[0];
        machine->input.erase(0, 1);
    }
    *read = n;
    return 1;
}
i32 ReadConsoleW(HANDLE, u16* buffer, u32 count, u32* read, void*) {
    machine->console_read = true;
    u32 n = 0;
    for (; n < count && !machine->input.empty(); ++n) {
        buffer[n] = static_cast<u8>(machine->input[0]);
        machine->input.erase(0, 1);
    }
    *read = n;
    return 1;
}
void* HeapAlloc(HANDLE, u32, u64 size) {
    ++machine->alloc_calls;
    if (machine->heap_fails) return nullptr;
    void* p = size >= kAliasedFrom ? aliased_alloc(size) : std::malloc(size);
    machine->blocks[p] = ++machine->allocations;
    return p;
}
void* HeapReAlloc(HANDLE, u32, void* block, u64 size) {
    if (machine->heap_fails) return nullptr;
    if (aliased_blocks.count(block)) {
        ADD_FAILURE() << "a block of 2 GiB or more is never grown";
        return nullptr;
    }
    machine->blocks.erase(block);
    void* p = std::realloc(block, size);
    machine->blocks[p] = ++machine->allocations;
    return p;
}
i32 MultiByteToWideChar(u32, u32, const char* bytes, i32 count, u16* wide, i32 wide_count) {
    std::u16string out;
    for (i32 i = 0; i < count;) {
        u32 c = 0;
        const auto b = static_cast<u8>(bytes[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < count; ++k) c = (c << 6) | (static_cast<u8>(bytes[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    if (!wide) return static_cast<i32>(out.size());
    if (static_cast<i32>(out.size()) > wide_count) return 0;
    for (size_t k = 0; k < out.size(); ++k) wide[k] = out[k];
    return static_cast<i32>(out.size());
}
i32 WideCharToMultiByte(u32, u32, const u16* wide, i32 wide_count, char* bytes, i32 byte_count, const char*,
                        i32*) {
    std::string out;
    for (i32 i = 0; i < wide_count; ++i) {
        u8 b[4];
        out.append(reinterpret_cast<char*>(b), utf8_put(wide[i], b));
    }
    if (!bytes) return static_cast<i32>(out.size());
    if (static_cast<i32>(out.size()) > byte_count) return 0;
    std::memcpy(bytes, out.data(), out.size());
    return static_cast<i32>(out.size());
}
HANDLE CreateFileW(const u16* name, u32, u32, void*, u32 disposition, u32, HANDLE) {
    const std::u16string wide = wide_string(name);
    if (disposition != 3 || !machine->disk.count(wide)) {  // only opening an existing file to read
        machine->last_error = machine->disk.count(wide) ? 5 : 2;
        return INVALID_HANDLE;
    }
    const uintptr_t handle = kFirstFile + machine->open_files.size();
    machine->open_files[handle] = {wide, 0};
    return reinterpret_cast<HANDLE>(handle);
}
i32 GetFileSizeEx(HANDLE handle, i64* size) {
    const Machine::DiskFile& f = machine->disk.at(machine->open_files.at(reinterpret_cast<uintptr_t>(handle)).name);
    *size = static_cast<i64>(f.unkept_size ? f.unkept_size : f.bytes.size());
    return 1;
}
i32 CloseHandle(HANDLE handle) { return machine->open_files.erase(reinterpret_cast<uintptr_t>(handle)) ? 1 : 0; }
u32 GetLastError(void) { return machine->last_error; }
u32 GetFileAttributesW(const u16* name) { return machine->disk.count(wide_string(name)) ? 0x20 : NO_ATTRIBUTES; }
i32 SHFileOperationW(ShellFileOperation* op) {
    machine->trash_flags = op->flags;
    for (const u16* from = op->from; *from; from += machine->trashed.back().size() + 1) {
        machine->trashed.push_back(wide_string(from));
        machine->disk.erase(machine->trashed.back());
    }
    return 0;
}
// What the tests never reach: folders, moving and copying fail.
HANDLE FindFirstFileW(const u16*, FindData*) { return INVALID_HANDLE; }
i32 FindNextFileW(HANDLE, FindData*) { return 0; }
i32 FindClose(HANDLE) { return 1; }
i32 CreateDirectoryW(const u16*, void*) { return 0; }
i32 RemoveDirectoryW(const u16*) { return 0; }
u32 FormatMessageW(u32, const void*, u32, u32, u16*, u32, void*) { return 0; }  // no message: the fallback text
i32 MoveFileExW(const u16*, const u16*, u32) { return 0; }
i32 CopyFileW(const u16*, const u16*, i32) { return 0; }
i32 GetFileInformationByHandle(HANDLE, FileInformation*) { return 0; }
// Names are complete as the routines give them; the system is a Windows without long names.
u32 GetFullPathNameW(const u16* name, u32 size, u16* full, u16**) {
    const std::u16string wide = wide_string(name);
    if (wide.size() + 1 > size) return static_cast<u32>(wide.size() + 1);
    std::copy(wide.begin(), wide.end(), full);
    full[wide.size()] = 0;
    return static_cast<u32>(wide.size());
}
HANDLE GetModuleHandleW(const u16*) { return nullptr; }
i32 SetFilePointerEx(HANDLE handle, i64 distance, i64* position, u32 method) {
    auto open = machine->open_files.find(reinterpret_cast<uintptr_t>(handle));
    if (open == machine->open_files.end() || method != 0 || distance < 0) return 0;  // only from the start
    open->second.at = static_cast<uint64_t>(distance);
    if (position) *position = distance;
    return 1;
}
i32 SetEndOfFile(HANDLE) { return 0; }
i32 LockFileEx(HANDLE, u32, u32, u32, u32, Overlapped*) { return 1; }
u32 GetFinalPathNameByHandleW(HANDLE, u16*, u32, u32) { return 0; }
// Every file is one on a disk, with its unnamed stream alone; no security is known.
u32 GetFileType(HANDLE) { return 1; }
i32 DeleteFileW(const u16* name) { return machine->disk.erase(wide_string(name)) ? 1 : 0; }
i32 SetFileAttributesW(const u16* name, u32) { return machine->disk.count(wide_string(name)) ? 1 : 0; }
HANDLE FindFirstStreamW(const u16*, u32, StreamData*, u32) {
    machine->last_error = 38;
    return INVALID_HANDLE;
}
i32 FindNextStreamW(HANDLE, StreamData*) { return 0; }
void* LocalFree(void* block) { return block; }
u32 GetNamedSecurityInfoW(const u16*, u32, u32, void**, void**, void**, void**, void**) { return 2; }
u32 SetNamedSecurityInfoW(const u16*, u32, u32, void*, void*, void*, void*) { return 2; }
void* GetProcAddress(HANDLE, const char*) { return nullptr; }
// The runtime library in the language is not here: reading and writing plain text never calls it.
void call_library(void (*)(void), Slot*, const Slot*, u64) { internal_failure(); }
void call_library_given(void (*)(void), Slot*, const Slot*, u64) { internal_failure(); }
void rt_csv_parse(void) {}
void rt_csv_text(void) {}
void rt_csv_header(void) {}
void rt_csv_header_end(void) {}
void rt_json_read(void) {}
void rt_json_text(void) {}
void rt_sort_names(void) {}
void Sleep(u32 milliseconds) { machine->slept_ms += milliseconds; }
void GetSystemTimeAsFileTime(u64* file_time) { *file_time = machine->file_time; }
u32 GetTimeZoneInformation(TimeZoneInformation* zone) {
    zone->bias = machine->zone_bias;
    zone->standard_bias = machine->standard_bias;
    zone->daylight_bias = machine->daylight_bias;
    return machine->zone_answer;
}
i32 HeapFree(HANDLE, u32, void* block) {
    machine->blocks.erase(block);
    if (!aliased_free(block)) std::free(block);
    return 1;
}
}

namespace {

// A text object made the way the language makes them (count word, length, bytes) on the test's heap.
Text* host_text(const std::string& s, i64 count = 0) {
    auto* t = static_cast<Text*>(heap_alloc(8 + s.size()));
    COUNT_OF(t) = count;
    t->length = s.size();
    std::memcpy(t->bytes, s.data(), s.size());
    return t;
}


// The routines' world for one test: the cells as start-up leaves them, the build settings with every
// error text of the dictionary in the language, and, at the end, a heap with nothing left on it but
// what the test says it keeps.
class RuntimeTest : public testing::Test {
protected:
    void SetUp() override {
        machine = &m;
        std::memset(vx_cells, 0, sizeof vx_cells);
        vx_cells[CELL_STDOUT] = kOut;
        vx_cells[CELL_STDIN] = kIn;
        vx_cells[CELL_STDERR] = kErr;
        vx_cells[CELL_HEAP] = 7;
        set_language(vexlor::Lang::En);
    }
    void TearDown() override {
        free_settings();
        EXPECT_TRUE(m.blocks.empty()) << m.blocks.size() << " blocks left";
        for (auto [p, n] : m.blocks) std::free(p);
        machine = nullptr;
    }

    // The build settings of an image in the language (the texts as the builder fills them in).
    void set_language(vexlor::Lang lang) {
        using namespace vexlor::native;
        free_settings();
        std::memset(&vx_config, 0, sizeof vx_config);
        vx_config.lang = lang == vexlor::Lang::En ? 1 : 0;
        auto put = [&](struct vx_error_texts& slot, const ErrorSpec& spec) {
            auto [message, hint] = error_texts(lang, spec);
            slot.message = constant(message);
            slot.hint = blank_hint(hint) ? nullptr : constant(hint);
        };
        for (uint8_t k = 0; k < kErrorKindCount; ++k) {
            const auto kind = static_cast<ErrorKind>(k);
            if (kind != ErrorKind::NeedsArgument && kind != ErrorKind::WrongKind) put(vx_config.errors[k], ErrorSpec{kind});
        }
        for (const BuiltinText& e : expected_kind_texts())
            put(vx_config.wrong_kind[static_cast<size_t>(e.builtin)], ErrorSpec{ErrorKind::WrongKind, e.builtin, e.ja, e.en});
        for (const BuiltinText& e : needs_item_texts())
            put(vx_config.needs_argument[static_cast<size_t>(e.builtin)],
                ErrorSpec{ErrorKind::NeedsArgument, e.builtin, e.ja, e.en});
        const std::vector<std::optional<std::string>> io = file_texts(lang);
        for (size_t i = 0; i < io.size(); ++i) vx_io_texts[i] = io[i] ? constant(*io[i]) : nullptr;
    }

    // A text that lives as long as the test (a constant: never counted, never freed by a release).
    Text* constant(const std::string& s) {
        Text* t = host_text(s, INT64_MIN);
        constants_.push_back(t);
        return t;
    }

    // Runs a routine that may end the program; the exit status, or -1 when it came back.
    template <class F>
    int until_exit(F f) {
        if (int status = setjmp(m.exit_point)) return status - 1;
        f();
        return -1;
    }

    // What a routine that ends the program leaves on the heap (the error report's text) is freed here,
    // as the end of the process would: every block allocated after the given count of allocations.
    void forget_blocks_since(uint64_t allocation) {
        for (auto it = m.blocks.begin(); it != m.blocks.end();) {
            auto next = std::next(it);
            if (it->second > allocation) HeapFree(nullptr, 0, it->first);
            it = next;
        }
    }

    Machine m;

private:
    void free_settings() {
        for (Text* t : constants_) heap_free(t);
        constants_.clear();
    }
    std::vector<Text*> constants_;
};

}  // namespace
