/*
 * Converts between UTF-8 and Windows UTF-16 text, and turns Windows error codes into messages.
 * widen and narrow pair surrogates by hand, and narrow writes kReplacementChar for a lone
 * surrogate instead of failing. error_text asks winhttp.dll first for web client codes, then the
 * system. Each source is asked in the preferred language before the system's default, and the
 * UTF-8 text and the code go to os_error_text. prefer_message_language sets that language for
 * every thread through one relaxed atomic.
 */
#ifdef _WIN32

#include "os/windows_text.h"

#include <windows.h>

#include <atomic>

#include "messages/io_error.h"
#include "utf8.h"

namespace vexlor::win {

namespace {

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Web client codes; their messages live in winhttp.dll, not in the system's table.
constexpr unsigned long kFirstWebClientCode = 12000;
constexpr unsigned long kLastWebClientCode = 12999;

// The language the system's messages are asked for first (0: the system's own choice).
std::atomic<unsigned short> preferred_language{0};

// The message that the module (null: the system) has for the code in the language, or an empty text.
std::wstring message_in(HMODULE module, unsigned long code, DWORD language) {
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the buffer
    // argument, hence the cast of &buffer and the LocalFree below.
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                  (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(flags, module, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer != nullptr) text.assign(buffer, length);
    if (buffer != nullptr) LocalFree(buffer);
    return text;
}

// The message in the preferred language where the system has it, else in the system's own.
std::wstring message_from(HMODULE module, unsigned long code) {
    std::wstring text;
    // A zero language means none was chosen, so only the default lookup runs.
    if (DWORD language = preferred_language.load(std::memory_order_relaxed)) text = message_in(module, code, language);
    if (text.empty()) text = message_in(module, code, 0);
    return text;
}

}  // namespace

std::wstring widen(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = utf8_next(text, i);
        // A code point above the BMP becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::string narrow(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // This reverses widen's split: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            char32_t joined = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            utf8_append(out, joined);
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            utf8_append(out, kReplacementChar);
        } else {
            utf8_append(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

bool is_valid_utf16(std::wstring_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Uses the same pairing rule as narrow, but a lone surrogate fails the check.
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            ++i;
        } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
            return false;
        }
    }
    return true;
}

std::string error_text(unsigned long code) {
    std::wstring message;
    if (code >= kFirstWebClientCode && code <= kLastWebClientCode) {
        // GetModuleHandleW finds winhttp.dll only if it is already loaded; otherwise the system
        // table is used.
        if (HMODULE web = GetModuleHandleW(L"winhttp.dll")) message = message_from(web, code);
    }
    if (message.empty()) message = message_from(nullptr, code);
    if (message.empty()) message = L"Windows error";
    return os_error_text(narrow(message), static_cast<long long>(code));
}

std::string last_error_text() { return error_text(GetLastError()); }

void prefer_message_language(bool english) {
    preferred_language.store(english ? MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) : MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT),
                             std::memory_order_relaxed);
}

bool message_language_is_english() {
    return preferred_language.load(std::memory_order_relaxed) == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

}  // namespace vexlor::win

#endif  // _WIN32
