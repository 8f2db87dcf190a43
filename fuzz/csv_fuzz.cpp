// Arbitrary bytes as the content of a CSV file a program reads or appends rows to: reading must
// neither crash nor hang, every table has the header's columns, and appending finds the same header
// whether it reads the file whole or piece by piece (as it does, reading only the header row).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host.h"
#include "quiet_host.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/context.h"
#include "runtime/csv.h"
#include "runtime/data.h"
#include "value/value.h"

using namespace vexlor;

namespace {

// One file in memory. With a piece size, reading a piece gives at most that many bytes, so that the
// reader of the header must ask again and again.
class MemoryHost : public fuzz::QuietHost {
public:
    MemoryHost(std::string content, size_t piece) : content_(std::move(content)), piece_(piece) {}
    const std::string& content() const { return content_; }

    Result<std::string, std::string> read_file(const std::string&) override { return content_; }
    HostStatus write_file(const std::string&, std::string_view text, bool append) override {
        if (!append) content_.clear();
        content_ += text;
        return std::monostate{};
    }
    bool file_exists(const std::string&) override { return true; }
    Result<FilePart, std::string> read_file_part(const std::string& path, uint64_t offset, size_t length) override {
        if (piece_ == 0) return Host::read_file_part(path, offset, length);
        FilePart part;
        part.size = content_.size();
        if (offset < content_.size()) part.bytes = content_.substr(offset, std::min(length, piece_));
        if (!content_.empty()) part.last = content_.back();
        return part;
    }

private:
    std::string content_;
    size_t piece_;
};

// The file after appending one row to it.
std::string appended(const std::string& content, size_t piece) {
    MemoryHost host(content, piece);
    RunContext cx{std::nullopt, host, make_stop_flag(), Lang::En};
    Table row = table_new();
    table_insert(row, "n", Value::integer(7));
    table_insert(row, "name", text_value_from_str("x,y"));
    Value args[] = {list_value({table_value(std::move(row))}), text_value_from_str("rows.csv")};
    if (!call_builtin(cx, Builtin::Append, args).is_done()) __builtin_trap();
    return host.content();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text = decode_file_text(bytes);

    Value tables = csv_read(text);
    std::optional<std::vector<std::string>> header = csv_header(text);
    size_t columns = 0;
    if (header) {
        std::vector<std::string> names = *header;
        std::sort(names.begin(), names.end());
        columns = static_cast<size_t>(std::unique(names.begin(), names.end()) - names.begin());
    }
    for (const Value& t : *read_list(tables))
        if (read_table(t)->keys().size() != columns) __builtin_trap();

    // The header row's end, where there is one, cuts the text without changing its header.
    if (std::optional<size_t> end = csv_header_end(text)) {
        if (*end == 0 || *end > text.size() || text[*end - 1] != '\n') __builtin_trap();
        if (csv_header(text.substr(0, *end)) != header) __builtin_trap();
    }

    // Appending reads the header piece by piece; whole, in one piece or in pieces of 3 bytes, the file
    // comes out the same.
    std::string whole = appended(bytes, 0);
    if (appended(bytes, 3) != whole || appended(bytes, 65536) != whole) __builtin_trap();

    // Written out and read back, a list of tables keeps its number of rows.
    std::string written = csv_write(tables, true, Lang::En);
    // (With two columns or more no row is written as an empty line, which reading passes over.)
    if (columns >= 2 && read_list(csv_read(written))->size() != read_list(tables)->size())
        __builtin_trap();
    return 0;
}
