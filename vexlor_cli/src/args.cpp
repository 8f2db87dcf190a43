#include "args.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "utf8.h"

namespace vexlor {

namespace {

std::optional<Lang> lang_from_word(std::string_view word) {
    if (word == "ja") return Lang::Ja;
    if (word == "en") return Lang::En;
    return std::nullopt;
}

}  // namespace

ParsedFileArgs parse_file_args(std::span<const std::string_view> args, const ArgRules& rules) {
    FileArgs parsed;
    bool have_file = false;
    bool options_end = false;
    auto fail = [](std::string message) { return ParsedFileArgs{std::nullopt, std::move(message)}; };
    const std::string lang_with_value = std::string(rules.lang_option) + "=";
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        bool is_option = !options_end && arg.size() > 1 && arg.front() == '-';
        if (is_option && arg == "--") {
            options_end = true;
            continue;
        }
        if (is_option && rules.json_flag && arg == "--json") {
            parsed.json = true;
            continue;
        }
        if (is_option && rules.output_option && arg == "-o") {
            if (i + 1 >= args.size()) return fail("-o needs the output file");
            if (parsed.output) return fail("only one -o may be given");
            parsed.output = args[++i];
            continue;
        }
        if (is_option && !rules.lang_option.empty() &&
            (arg == rules.lang_option || arg.starts_with(lang_with_value))) {
            std::string_view word;
            if (arg == rules.lang_option) {
                if (i + 1 >= args.size()) return fail(std::string(rules.lang_option) + " needs ja or en");
                word = args[++i];
            } else {
                word = arg.substr(lang_with_value.size());
            }
            parsed.lang = lang_from_word(word);
            if (!parsed.lang) return fail("unknown language \"" + std::string(word) + "\" (ja or en)");
            continue;
        }
        if (is_option) return fail("unknown option " + std::string(arg));
        if (have_file) return fail(std::string(rules.second_file));
        parsed.file = arg;
        have_file = true;
    }
    if (!have_file) return fail("missing FILE");
    return ParsedFileArgs{parsed, {}};
}

namespace {

// Everything that is left of the stream or the file, as bytes.
void read_stream(std::istream& in, SourceText& source) {
    source.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        source.error = "cannot read standard input";
    } else {
        in.clear();
    }
}

void read_file(const std::string& path, SourceText& source) {
    // Plain C reading: a read error (a folder given as FILE, say) is a status to report, never a
    // stream exception.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        source.error = "cannot read " + path + ": " + std::strerror(errno);
        return;
    }
    std::array<char, 65536> buffer;
    try {
        while (true) {
            size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
            source.text.append(buffer.data(), got);
            if (got < buffer.size()) break;
        }
    } catch (...) {
        std::fclose(f);
        throw;
    }
    if (std::ferror(f)) source.error = "cannot read " + path + ": " + std::strerror(errno);
    std::fclose(f);
}

// Why a program that is not UTF-8 text is not read, in one line.
std::string not_utf8_text(std::string_view file, size_t line, Lang lang) {
    const std::string number = std::to_string(line);
    if (lang == Lang::En) {
        const std::string name = file == "-" ? std::string("standard input") : "\"" + std::string(file) + "\"";
        return name + " is not UTF-8 text (line " + number +
               " has bytes that are not UTF-8); save it as UTF-8 and try again";
    }
    const std::string name = file == "-" ? std::string("標準入力") : "「" + std::string(file) + "」";
    return name + "は UTF-8 のテキストではありません（" + number +
           " 行目に UTF-8 ではないバイトがあります）。UTF-8 で保存し直してください。";
}

}  // namespace

SourceText read_source(std::string_view file, std::istream& in, Lang lang) {
    SourceText source;
    std::string name = file == "-" ? std::string("standard input") : std::string(file);
    bool too_large = false;
    try {
        if (file == "-") {
            read_stream(in, source);
        } else {
            read_file(name, source);
        }
    } catch (const std::bad_alloc&) {
        too_large = true;
    } catch (const std::length_error&) {
        too_large = true;
    }
    if (too_large) {
        // A file larger than the memory there is: an unreadable file, said in one line.
        source = SourceText{};
        source.error = "cannot read " + name + ": it is too large to fit in memory";
    }
    if (!source.error) {
        if (const size_t line = utf8_invalid_line(source.text)) source.error = not_utf8_text(file, line, lang);
    }
    return source;
}

}  // namespace vexlor
