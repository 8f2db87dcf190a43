/*
 * Turns a subcommand's words into FileArgs under the ArgRules it is given, then reads the named
 * FILE, or the given stream for "-", into a SourceText. parse_file_args walks the words once and
 * stops at the first problem, with a complaint in the message language. lang_option_in and
 * asks_for_help scan the same words on their own, so a caller can use them before parsing to
 * choose the language of its complaints and to answer a request for help. read_source chooses the
 * stream or the file, turns running out of memory into a one-line read error, and only after a
 * good read checks that the bytes are UTF-8.
 */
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

#include "messages/render.h"
#include "utf8.h"

namespace vexlor {

namespace {

// Only these exact lower-case words match; any other word gives none, which parse_file_args
// reports as unknown and lang_option_in skips.
std::optional<Lang> lang_from_word(std::string_view word) {
    if (word == "ja") return Lang::Ja;
    if (word == "en") return Lang::En;
    return std::nullopt;
}

std::optional<BuildWay> way_from_word(std::string_view word) {
    if (word == "native") return BuildWay::Native;
    if (word == "embedded") return BuildWay::Embedded;
    return std::nullopt;
}

// An option that takes a value, as "--NAME VALUE" or "--NAME=VALUE": true when args[i] is it, with
// the value (none when it is missing at the end) and i moved past what it took.
bool option_value(std::span<const std::string_view> args, size_t& i, std::string_view name,
                  std::optional<std::string_view>& value) {
    std::string_view arg = args[i];
    if (arg == name) {
        // The option is still recognised when its value is missing at the end, so the caller says
        // the value is missing rather than the option is unknown; the next word is taken whatever
        // it is, so "--lang --json" asks for the language "--json".
        value = i + 1 < args.size() ? std::optional(args[++i]) : std::nullopt;
        return true;
    }
    // The '=' test keeps a longer option from matching: with name "--way", "--wayward" is refused,
    // and "--way=native" gives "native"; "--way=" gives an empty value, which is then an unknown
    // word rather than a missing one.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

ParsedFileArgs parse_file_args(std::span<const std::string_view> args, const ArgRules& rules, Lang lang) {
    using namespace cli_text;
    FileArgs parsed;
    bool have_file = false;
    bool options_end = false;
    auto fail = [](std::string message) { return ParsedFileArgs{std::nullopt, std::move(message)}; };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" is not an option, so it becomes the FILE for standard input; after "--" every
        // word is a file.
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
            // "-o" takes the next word even if it starts with '-'; a second "-o" is refused rather
            // than replacing the first.
            if (i + 1 >= args.size()) return fail(std::string(kOutputMissing.in(lang)));
            if (parsed.output) return fail(std::string(kOutputTwice.in(lang)));
            parsed.output = args[++i];
            continue;
        }
        std::optional<std::string_view> value;
        // An empty lang_option turns the language option off; when it is given twice, the last
        // value wins.
        if (is_option && !rules.lang_option.empty() && option_value(args, i, rules.lang_option, value)) {
            if (!value) return fail(fill_text(kLanguageMissing.in(lang), {rules.lang_option}));
            parsed.lang = lang_from_word(*value);
            if (!parsed.lang) return fail(fill_text(kUnknownLanguage.in(lang), {*value}));
            continue;
        }
        if (is_option && rules.way_option && option_value(args, i, "--way", value)) {
            if (!value) return fail(std::string(kWayMissing.in(lang)));
            std::optional<BuildWay> way = way_from_word(*value);
            if (!way) return fail(fill_text(kUnknownWay.in(lang), {*value}));
            parsed.way = *way;
            continue;
        }
        // A dash word this command's rules switch off, such as "--json" for build, ends up here as
        // unknown.
        if (is_option) return fail(fill_text(kUnknownOption.in(lang), {arg}));
        // The rules supply this complaint, so each subcommand words it its own way.
        if (have_file) return fail(std::string(rules.second_file.in(lang)));
        parsed.file = arg;
        have_file = true;
    }
    if (!have_file) return fail(std::string(kMissingFile.in(lang)));
    return ParsedFileArgs{parsed, {}};
}

// Always looks for "--lang", whatever the subcommand; bad or missing values are skipped and the
// last good one wins, so "--lang en --lang=ja" gives Ja.
std::optional<Lang> lang_option_in(std::span<const std::string_view> args) {
    std::optional<Lang> found;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;
        std::optional<std::string_view> value;
        if (option_value(args, i, "--lang", value) && value) {
            if (std::optional<Lang> lang = lang_from_word(*value)) found = lang;
        }
    }
    return found;
}

// Any word counts, even the value of another option: "-o -h" asks for help.
bool asks_for_help(std::span<const std::string_view> args) {
    for (std::string_view arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

namespace {

// Everything that is left of the stream or the file, as bytes.
void read_stream(std::istream& in, SourceText& source, Lang lang) {
    // Reading to the end sets eofbit and failbit; badbit alone marks a real read error.
    source.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        source.error = std::string(cli_text::kCannotReadInput.in(lang));
    } else {
        in.clear();
    }
}

std::string cannot_read(std::string_view name, std::string_view reason, Lang lang) {
    return fill_text(cli_text::kCannotRead.in(lang), {show_controls(name), reason});
}

void read_file(const std::string& path, SourceText& source, Lang lang) {
    // Plain C reading: a read error (a folder given as FILE, say) is a status to report, never a
    // stream exception.
    errno = 0;
    // Binary mode keeps the bytes exactly as stored, with no line-ending translation.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        source.error = cannot_read(path, std::strerror(errno), lang);
        return;
    }
    std::array<char, 65536> buffer;
    try {
        while (true) {
            size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
            source.text.append(buffer.data(), got);
            // A short read means end of file or an error, and ferror below tells them apart; a
            // file whose size is a multiple of 65536 costs one last read of 0 bytes.
            if (got < buffer.size()) break;
        }
    } catch (...) {
        // append can throw when memory runs out; the file is closed first, and read_source turns
        // the exception into a message.
        std::fclose(f);
        throw;
    }
    if (std::ferror(f)) source.error = cannot_read(path, std::strerror(errno), lang);
    std::fclose(f);
}

// Why a program that is not UTF-8 text is not read, in one line.
std::string not_utf8_text(std::string_view file, size_t line, Lang lang) {
    const std::string name = file == "-" ? std::string(cli_text::kStandardInput.in(lang))
                                         : fill_text(cli_text::kQuotedFile.in(lang), {show_controls(file)});
    return fill_text(cli_text::kNotUtf8.in(lang), {name, std::to_string(line)});
}

}  // namespace

SourceText read_source(std::string_view file, std::istream& in, Lang lang) {
    SourceText source;
    // Used only in messages; read_file receives the path unchanged, since name equals file
    // whenever file is not "-".
    std::string name = file == "-" ? std::string(cli_text::kStandardInput.in(lang)) : std::string(file);
    bool too_large = false;
    try {
        if (file == "-") {
            read_stream(in, source, lang);
        } else {
            read_file(name, source, lang);
        }
    } catch (const std::bad_alloc&) {
        too_large = true;
    } catch (const std::length_error&) {
        too_large = true;
    }
    if (too_large) {
        // A file larger than the memory there is: an unreadable file, said in one line.
        source = SourceText{};
        source.error = cannot_read(name, cli_text::kTooLarge.in(lang), lang);
    }
    if (!source.error) {
        // Checked only after a good read, so an unreadable file is never also called non-UTF-8.
        if (const size_t line = utf8_invalid_line(source.text)) source.error = not_utf8_text(file, line, lang);
    }
    return source;
}

}  // namespace vexlor
