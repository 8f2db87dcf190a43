// The standard streams on the standard handles of a Windows process (os/console.h). Linux uses
// the C++ library's own streams; this file is compiled out there.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>

#include "os/console.h"
#include "os/windows_text.h"

namespace vexlor {

namespace {

// Bytes held before they are written even without a flush, and read per call.
constexpr size_t kChunkBytes = 64 * 1024;
// Characters per console write: older consoles refuse a single write much larger than this.
constexpr size_t kConsoleChunkChars = 8 * 1024;
// Ctrl+Z, which a console line begins with to say that no more input comes.
constexpr char kEndOfInputKey = '\x1a';

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// The length of text without an incomplete UTF-8 sequence at its end (cut by a full buffer): a
// console write takes whole characters, and the rest waits for the next write.
size_t complete_utf8_prefix(std::string_view text) {
    size_t i = text.size();
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (needed > back) i = text.size() - back;
        break;
    }
    return i;
}

// A write to standard output or standard error failed: the program cannot go on as though its output
// had been seen. When nobody reads any more (a pipe closed by its reader, as `program | head -1` does)
// it ends at once; otherwise it says on standard error what went wrong, as `vexlor run` does, and ends
// with status 1. Neither way pauses: the pause would write to the same stream.
[[noreturn]] void output_failed(DWORD which, DWORD code) {
    if (code != ERROR_BROKEN_PIPE && code != ERROR_NO_DATA && which == STD_OUTPUT_HANDLE) {
        // In the program's language, as `vexlor run` says it.
        const std::string report = win::message_language_is_english()
                                       ? "vexlor: could not write to standard output (" + win::error_text(code) + ")\n"
                                       : "vexlor: 標準出力に書けませんでした（" + win::error_text(code) + "）\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    }
    ExitProcess(1);
}

class HandleOutput : public std::streambuf {
public:
    explicit HandleOutput(DWORD which)
        : which_(which), handle_(GetStdHandle(which)), console_(is_console(handle_)) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_.push_back(traits_type::to_char_type(c));
        if (pending_.size() >= kChunkBytes) write_pending();
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<size_t>(n));
        if (pending_.size() >= kChunkBytes) write_pending();
        return n;
    }

    int sync() override { return write_pending() ? 0 : -1; }

private:
    // A stream the process was started without takes nothing and never fails.
    bool write_pending() {
        if (pending_.empty()) return true;
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
            pending_.clear();
            return true;
        }
        return console_ ? write_console() : write_bytes();
    }

    bool write_console() {
        size_t whole = complete_utf8_prefix(pending_);
        std::wstring wide = win::widen(std::string_view(pending_).substr(0, whole));
        pending_.erase(0, whole);
        std::wstring_view left = wide;
        while (!left.empty()) {
            DWORD written = 0;
            DWORD part = static_cast<DWORD>(std::min<size_t>(left.size(), kConsoleChunkChars));
            // A character of two UTF-16 units stays whole.
            if (part < left.size() && left[part - 1] >= 0xD800 && left[part - 1] <= 0xDBFF) --part;
            if (!WriteConsoleW(handle_, left.data(), part, &written, nullptr)) output_failed(which_, GetLastError());
            if (written == 0) output_failed(which_, ERROR_WRITE_FAULT);
            left.remove_prefix(written);
        }
        return true;
    }

    bool write_bytes() {
        std::string_view left = pending_;
        while (!left.empty()) {
            DWORD written = 0;
            DWORD part = static_cast<DWORD>(std::min<size_t>(left.size(), kChunkBytes));
            if (!WriteFile(handle_, left.data(), part, &written, nullptr)) output_failed(which_, GetLastError());
            if (written == 0) output_failed(which_, ERROR_WRITE_FAULT);
            left.remove_prefix(written);
        }
        pending_.clear();
        return true;
    }

    DWORD which_;
    HANDLE handle_;
    bool console_;
    std::string pending_;
};

class HandleInput : public std::streambuf {
public:
    HandleInput() : handle_(GetStdHandle(STD_INPUT_HANDLE)), console_(is_console(handle_)) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (ended_ || !(console_ ? read_console() : read_bytes())) {
            ended_ = true;
            return traits_type::eof();
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    bool read_bytes() {
        buffer_.resize(kChunkBytes);
        DWORD got = 0;
        // A closed pipe (ERROR_BROKEN_PIPE) and every other failure end the input.
        if (handle_ == nullptr || !ReadFile(handle_, buffer_.data(), kChunkBytes, &got, nullptr) || got == 0)
            return false;
        buffer_.resize(got);
        return true;
    }

    bool read_console() {
        std::wstring wide(kChunkBytes / 4, L'\0');
        DWORD got = 0;
        if (!ReadConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &got, nullptr) || got == 0)
            return false;
        wide.resize(got);
        // A high surrogate at the very end waits for its partner in the next read.
        std::wstring text = held_ + wide;
        held_.clear();
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            held_ = text.back();
            text.pop_back();
        }
        buffer_ = win::narrow(text);
        if (!buffer_.empty() && buffer_.front() == kEndOfInputKey) return false;
        return !buffer_.empty() || read_console();
    }

    HANDLE handle_;
    bool console_;
    bool ended_ = false;
    std::string buffer_;
    std::wstring held_;
};

}  // namespace

void use_windows_standard_handles() {
    // Never freed: the streams may still be flushed while the program's static objects are destroyed.
    static auto* out = new HandleOutput(STD_OUTPUT_HANDLE);
    static auto* err = new HandleOutput(STD_ERROR_HANDLE);
    static auto* in = new HandleInput();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::cin.rdbuf(in);
}

}  // namespace vexlor

#endif  // _WIN32
