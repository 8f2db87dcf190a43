#include "runtime/builtins_files.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "messages/catalogue.h"
#include "messages/io_error.h"
#include "runtime/builtins_args.h"
#include "runtime/context.h"
#include "runtime/csv.h"
#include "runtime/data.h"
#include "runtime/paths.h"
#include "value/display.h"

namespace vexlor {

namespace {

// What a failed operation is called inside "Could not {verb} ...", by builtin.
struct FileVerb {
    Builtin builtin;
    std::string_view ja;
    std::string_view en;
};

constexpr FileVerb kFileVerbs[] = {
    {Builtin::Read, "読む", "read"},
    {Builtin::Save, "保存する", "save"},
    {Builtin::Append, "書き足す", "append to"},
    {Builtin::ListFiles, "見る", "list"},
    {Builtin::Delete, "ごみ箱に入れる", "move to the trash"},
    {Builtin::MakeFolder, "作る", "make"},
    {Builtin::Move, "移す", "move"},
    {Builtin::Copy, "コピーする", "copy"},
    {Builtin::Open, "開く", "open"},
};

enum class FileFormat : unsigned char { Text, Csv, Json };

FileFormat format_of(std::string_view path_text) {
    std::string ext = file_extension(path_text);
    if (ext == "csv") return FileFormat::Csv;
    if (ext == "json") return FileFormat::Json;
    return FileFormat::Text;
}

std::string verb(Builtin builtin, Lang lang) { return file_verb(builtin, lang); }

BuiltinOutcome not_found(const std::string& text) { return BuiltinOutcome::failed(builtin_error(msg::E0304, {text})); }

BuiltinOutcome could_not(Builtin builtin, const std::string& text, std::string reason, Lang lang) {
    return BuiltinOutcome::failed(builtin_error(msg::E0305, {text, verb(builtin, lang), std::move(reason)}));
}

// A name with a zero character in it names no file: the system would read it only up to that
// character, and so reach another file than the one the program wrote.
bool names_no_file(const std::string& path) { return path.find('\0') != std::string::npos; }

// Delete and Move take a file or folder away, and Copy reads one, as a whole. A name that comes out
// empty, or that reaches the folder the program works in or a folder above it (an empty answer to a
// question, ".", ".."), is refused before the host sees it: trashing that folder would take the
// program and its files with it.
std::optional<BuiltinOutcome> refuse_base_or_above(const RunContext& cx, Builtin builtin, const std::string& text) {
    const BaseReach reach = reach_of_base(cx.base_folder, text);
    if (reach == BaseReach::Elsewhere) return std::nullopt;
    return could_not(builtin, text, base_reach_reason(reach, cx.lang), cx.lang);
}

// A name Windows keeps for a device is refused in every way a program runs: no file can have it there.
std::optional<BuiltinOutcome> refuse_device(Builtin builtin, const std::string& text, Lang lang) {
    if (!names_device(text)) return std::nullopt;
    return could_not(builtin, text, device_name_reason(lang), lang);
}

// ---- reading ------------------------------------------------------------------------------------

BuiltinOutcome read(const RunContext& cx, std::span<const Value> args) {
    std::string text = arg_text(args, 0, cx.lang);
    if (auto refused = refuse_device(Builtin::Read, text, cx.lang)) return std::move(*refused);
    std::string path = resolve_path(cx.base_folder, text);
    if (names_no_file(path)) return not_found(text);
    auto bytes = cx.host.read_file(path);
    if (!bytes.ok()) {
        if (cx.host.file_exists(path)) return could_not(Builtin::Read, text, std::move(bytes).error(), cx.lang);
        return not_found(text);
    }
    std::string content = decode_file_text(bytes.value());
    switch (format_of(text)) {
        case FileFormat::Csv: return BuiltinOutcome::done(csv_read(content));
        case FileFormat::Json: {
            auto value = json_read_value(content, text);
            if (!value.ok()) return BuiltinOutcome::failed(std::move(value).error());
            return BuiltinOutcome::done(std::move(value).value());
        }
        case FileFormat::Text: break;
    }
    return BuiltinOutcome::done(text_value_from_string(std::move(content)));
}

// ---- writing ------------------------------------------------------------------------------------

// What is already in a CSV file that rows are appended to.
struct CsvTail {
    std::optional<std::vector<std::string>> header;  // the names of its first line, when it has one
    bool ends_in_line_feed = true;
};

// The first piece of a file read for its header; each further piece is as large as all before it,
// so that a long header costs reading and scanning it about twice, not once per piece. A usual header
// row fits in the first whole; a larger first piece costs every row appended its reading and copying
// (under wine the console runner took three times as long to append rows with pieces of 64 KiB).
constexpr size_t kCsvHeadPiece = 4096;

// Reads only the start of the file, up to the end of its header row, and its last byte: appending
// rows one at a time must not read the whole file for every row. A usual header takes one reading.
CsvTail csv_tail(Host& host, const std::string& path) {
    CsvTail tail;
    std::string head;
    uint64_t size = 0;
    char last = 0;
    for (;;) {
        auto part = host.read_file_part(path, head.size(), std::max(kCsvHeadPiece, head.size()));
        if (!part.ok()) return tail;  // missing or unreadable: written with a header
        size = part.value().size;
        last = part.value().last;
        head += part.value().bytes;
        if (part.value().bytes.empty() || head.size() >= size || csv_header_end(head)) break;
    }
    if (size == 0) return tail;
    tail.ends_in_line_feed = last == '\n';
    // The header row ends with a line feed, so cutting the text there cuts no character in two.
    if (std::optional<size_t> end = csv_header_end(head)) head.resize(*end);
    tail.header = csv_header(decode_file_text(head));
    return tail;
}

BuiltinOutcome save(const RunContext& cx, Builtin builtin, std::span<const Value> args) {
    bool append = builtin == Builtin::Append;
    Value value = arg_or_nothing(args, 0);
    std::string text = arg_text(args, 1, cx.lang);
    if (auto refused = refuse_device(builtin, text, cx.lang)) return std::move(*refused);
    std::string path = resolve_path(cx.base_folder, text);
    if (names_no_file(path)) return could_not(builtin, text, invalid_name_text(), cx.lang);
    std::string content;
    switch (format_of(text)) {
        case FileFormat::Csv: {
            if (!append) {
                content = csv_write(value, true, cx.lang);
                break;
            }
            CsvTail tail = csv_tail(cx.host, path);
            if (tail.header) {
                // Rows go under the file's own columns, whatever order the tables hold their keys in.
                content = csv_write(value, false, cx.lang, &*tail.header);
            } else {
                // A missing or empty file, or one of blank lines only, has no header to follow: write one.
                content = csv_write(value, true, cx.lang);
            }
            // A last line without its line feed would otherwise run into the first new row.
            if (!tail.ends_in_line_feed) {
                std::string joined(1, '\n');
                joined += content;
                content = std::move(joined);
            }
            break;
        }
        case FileFormat::Json: {
            auto json = json_text(value, cx.lang);
            if (!json.ok()) {
                BuiltinError error = builtin_error(
                    msg::E0305, {text, verb(builtin, cx.lang), json_write_problem_text(json.error(), cx.lang)});
                error.hint = json_write_problem_hint(json.error(), cx.lang);
                return BuiltinOutcome::failed(std::move(error));
            }
            content = std::move(json).value();
            break;
        }
        case FileFormat::Text: content = value_to_text(value, cx.lang); break;
    }
    if (append && (content.empty() || content.back() != '\n')) content += '\n';
    HostStatus written = cx.host.write_file(path, content, append);
    if (!written.ok()) return could_not(builtin, text, std::move(written).error(), cx.lang);
    return BuiltinOutcome::done_nothing();
}

// ---- folders and whole files --------------------------------------------------------------------

BuiltinOutcome exists(const RunContext& cx, std::span<const Value> args) {
    std::string text = arg_text(args, 0, cx.lang);
    std::string path = resolve_path(cx.base_folder, text);
    return BuiltinOutcome::done(Value::boolean(!names_device(text) && !names_no_file(path) && cx.host.file_exists(path)));
}

BuiltinOutcome list_files(const RunContext& cx, std::span<const Value> args) {
    std::string text = arg_text(args, 0, cx.lang);
    if (auto refused = refuse_device(Builtin::ListFiles, text, cx.lang)) return std::move(*refused);
    std::string path = resolve_path(cx.base_folder, text);
    if (names_no_file(path)) return not_found(text);
    auto names = cx.host.list_dir(path);
    if (!names.ok()) {
        if (cx.host.file_exists(path)) return could_not(Builtin::ListFiles, text, std::move(names).error(), cx.lang);
        return not_found(text);
    }
    std::vector<Value> items;
    items.reserve(names.value().size());
    for (std::string& name : names.value()) items.push_back(text_value_from_string(std::move(name)));
    return BuiltinOutcome::done(list_value(std::move(items)));
}

BuiltinOutcome delete_path(const RunContext& cx, std::span<const Value> args) {
    std::string text = arg_text(args, 0, cx.lang);
    if (auto refused = refuse_base_or_above(cx, Builtin::Delete, text)) return std::move(*refused);
    if (auto refused = refuse_device(Builtin::Delete, text, cx.lang)) return std::move(*refused);
    std::string path = resolve_path(cx.base_folder, text);
    if (names_no_file(path) || !cx.host.file_exists(path)) return not_found(text);
    HostStatus done = cx.host.delete_path(path);
    if (!done.ok()) return could_not(Builtin::Delete, text, std::move(done).error(), cx.lang);
    return BuiltinOutcome::done_nothing();
}

BuiltinOutcome make_folder(const RunContext& cx, std::span<const Value> args) {
    std::string text = arg_text(args, 0, cx.lang);
    if (auto refused = refuse_device(Builtin::MakeFolder, text, cx.lang)) return std::move(*refused);
    std::string path = resolve_path(cx.base_folder, text);
    if (names_no_file(path)) return could_not(Builtin::MakeFolder, text, invalid_name_text(), cx.lang);
    HostStatus done = cx.host.make_dir(path);
    if (!done.ok()) return could_not(Builtin::MakeFolder, text, std::move(done).error(), cx.lang);
    return BuiltinOutcome::done_nothing();
}

BuiltinOutcome move_or_copy(const RunContext& cx, Builtin builtin, std::span<const Value> args) {
    std::string from_text = arg_text(args, 0, cx.lang);
    if (auto refused = refuse_base_or_above(cx, builtin, from_text)) return std::move(*refused);
    std::string to_text = arg_text(args, 1, cx.lang);
    if (names_device(from_text) || names_device(to_text))
        return could_not(builtin, from_text, device_name_reason(cx.lang), cx.lang);
    std::string from = resolve_path(cx.base_folder, from_text);
    std::string to = resolve_path(cx.base_folder, to_text);
    if (names_no_file(from) || !cx.host.file_exists(from)) return not_found(from_text);
    if (names_no_file(to)) return could_not(builtin, from_text, invalid_name_text(), cx.lang);
    // Into an existing folder, the file keeps its name.
    std::string_view name = path_file_name(from);
    if (!name.empty() && cx.host.is_dir(to)) to = join_path(to, name);
    HostStatus done = builtin == Builtin::Move ? cx.host.move_file(from, to) : cx.host.copy_file(from, to);
    if (!done.ok()) return could_not(builtin, from_text, std::move(done).error(), cx.lang);
    return BuiltinOutcome::done_nothing();
}

BuiltinOutcome open(const RunContext& cx, std::span<const Value> args) {
    std::string text = arg_text(args, 0, cx.lang);
    // An address goes out exactly as written; anything else names a file.
    std::string target = text.find("://") != std::string::npos ? text : resolve_path(cx.base_folder, text);
    if (names_no_file(target)) return could_not(Builtin::Open, text, invalid_name_text(), cx.lang);
    HostStatus done = cx.host.open_external(target);
    if (!done.ok()) return could_not(Builtin::Open, text, std::move(done).error(), cx.lang);
    return BuiltinOutcome::done_nothing();
}

}  // namespace

std::string invalid_name_text() { return io_error_text(std::make_error_code(std::errc::invalid_argument)); }

std::string file_verb(Builtin builtin, Lang lang) {
    for (const FileVerb& v : kFileVerbs)
        if (v.builtin == builtin) return pick_lang_text(lang, v.ja, v.en);
    throw InternalFailure("no verb for a file builtin");
}

std::string base_reach_reason(BaseReach reach, Lang lang) {
    switch (reach) {
        case BaseReach::Elsewhere: break;
        case BaseReach::Empty: return pick_lang_text(lang, "名前が空です", "the name is empty");
        case BaseReach::BaseFolder:
            return pick_lang_text(lang, "プログラムが使っているフォルダーそのものです", "it is the folder the program works in");
        case BaseReach::AboveBase:
            return pick_lang_text(lang, "プログラムが使っているフォルダーを中に含むフォルダーです",
                                  "it is a folder that holds the folder the program works in");
    }
    return std::string();
}

std::string device_name_reason(Lang lang) {
    return pick_lang_text(lang, "Windows が装置に使う名前なので、ファイルには使えません",
                          "Windows keeps that name for a device, so no file can have it");
}

std::string trash_link_reason(Lang lang) {
    return pick_lang_text(lang,
                          "リンクです。このシステムではリンクそのものをごみ箱に入れられず、リンク先のファイルやフォルダーが入ってしまいます",
                          "it is a link, which this system cannot move to the recycle bin itself: the file or folder it "
                          "leads to would go instead");
}

std::string move_link_reason(Lang lang) {
    return pick_lang_text(lang, "リンクです。このシステムではリンクそのものを移せず、リンク先のファイルやフォルダーが移ってしまいます",
                          "it is a link, which this system cannot move itself: the file or folder it leads to would "
                          "move instead");
}

bool is_file_builtin(Builtin builtin) {
    switch (builtin) {
        case Builtin::Save:
        case Builtin::Append:
        case Builtin::Read:
        case Builtin::Exists:
        case Builtin::ListFiles:
        case Builtin::Delete:
        case Builtin::MakeFolder:
        case Builtin::Move:
        case Builtin::Copy:
        case Builtin::Open: return true;
        default: return false;
    }
}

BuiltinOutcome file_builtin(const RunContext& context, Builtin builtin, std::span<const Value> args) {
    switch (builtin) {
        case Builtin::Save:
        case Builtin::Append: return save(context, builtin, args);
        case Builtin::Read: return read(context, args);
        case Builtin::Exists: return exists(context, args);
        case Builtin::ListFiles: return list_files(context, args);
        case Builtin::Delete: return delete_path(context, args);
        case Builtin::MakeFolder: return make_folder(context, args);
        case Builtin::Move:
        case Builtin::Copy: return move_or_copy(context, builtin, args);
        case Builtin::Open: return open(context, args);
        default: throw InternalFailure("file_builtin called for another builtin");
    }
}

}  // namespace vexlor
