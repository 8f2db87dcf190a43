#include "runtime/csv.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "value/display.h"
#include "value/numbers.h"
#include "value/text_steps.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

// Splits the text into rows and hands each to on_row (a vector of its fields, which on_row may take
// apart), until on_row answers false; then gives just past the line feed that ended that row (0 when
// the rows ran out first). Every special character is ASCII, and no byte of a multi-byte UTF-8
// sequence is, so bytes serve as characters here. One row at a time is held, never all of them.
template <typename OnRow>
size_t for_each_row(std::string_view text, OnRow&& on_row) {
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // Whether the field had quotes: a line of one quoted empty field ("") is a row, not a blank line.
    bool field_quoted = false;
    auto end_field = [&] {
        row.push_back(std::move(field));
        field.clear();
        field_quoted = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        switch (c) {
            case '\n': {
                const bool blank = row.empty() && field.empty() && !field_quoted;
                end_field();
                if (blank) {
                    row.clear();  // an empty line
                    break;
                }
                if (!on_row(row)) return i + 1;
                row.clear();
                break;
            }
            case '\r': break;
            case '"':
                quoted = true;
                field_quoted = true;
                break;
            case ',': end_field(); break;
            default: field += c;
        }
    }
    if (!text.empty() && (!field.empty() || !row.empty() || field_quoted)) {
        end_field();
        on_row(row);
    }
    return 0;
}

// The first row, or none; `stopped_at` as for_each_row gives it.
std::optional<std::vector<std::string>> first_row(std::string_view text, size_t* stopped_at = nullptr) {
    std::optional<std::vector<std::string>> first;
    size_t end = for_each_row(text, [&](std::vector<std::string>& row) {
        first = std::move(row);
        return false;
    });
    if (stopped_at) *stopped_at = end;
    return first;
}

std::vector<std::string> header_names(const std::vector<std::string>& first_row) {
    std::vector<std::string> names;
    names.reserve(first_row.size());
    for (size_t i = 0; i < first_row.size(); ++i) {
        std::string_view name = trim_whitespace(first_row[i]);
        names.push_back(name.empty() ? uint_to_string(i + 1) : std::string(name));
    }
    return names;
}

Value cell_value(const std::string& cell) {
    std::string_view trimmed = trim_whitespace(cell);
    if (trimmed.empty()) return text_value_from_str(cell);
    // A leading zero marks a code ("007", a postcode), not a number; "0" and "0.5" are numbers.
    bool leading_zero = trimmed.front() == '0' && trimmed != "0" && trimmed.substr(0, 2) != "0.";
    if (!leading_zero) {
        if (std::optional<Value> n = text_to_number(cell)) return std::move(*n);
    }
    return text_value_from_str(cell);
}

bool needs_quotes(std::string_view cell) { return cell.find_first_of(",\"\r\n") != std::string_view::npos; }

std::vector<Value> items_of(const Value& list) {
    auto guard = read_list(list);
    return {guard->begin(), guard->end()};
}

// A copy of a table's contents, taken under a borrow that ends before any of it is shown. Rows are
// copied one at a time, as they are written.
using TableCells = Table;

TableCells cells_of(const Value& table) { return *read_table(table); }

std::string plain_cell_of(const TableCells& t, std::string_view key, Lang lang) {
    const Value* v = table_get(t, key);
    return v != nullptr ? value_plain_text(*v, lang) : std::string();
}

std::vector<std::string> plain_texts(const std::vector<Value>& values, Lang lang) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const Value& v : values) out.push_back(value_plain_text(v, lang));
    return out;
}

// The keys in order of first appearance over all the tables.
std::vector<std::string> union_of_keys(const std::vector<Value>& tables) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (const Value& table : tables) {
        auto t = read_table(table);
        for (const std::string& k : t->keys())
            if (seen.insert(k).second) keys.push_back(k);
    }
    return keys;
}

// The columns that rows are written under: an existing header's names first, then the keys it lacks.
std::vector<std::string> row_columns(const std::vector<std::string>& keys, const std::vector<std::string>* existing) {
    if (existing == nullptr) return keys;
    std::vector<std::string> columns = *existing;
    std::unordered_set<std::string> present(existing->begin(), existing->end());
    for (const std::string& k : keys)
        if (present.insert(k).second) columns.push_back(k);
    return columns;
}

std::string table_rows(const std::vector<Value>& tables, bool with_header, Lang lang,
                       const std::vector<std::string>* existing) {
    std::vector<std::string> keys = union_of_keys(tables);
    std::vector<std::string> columns = row_columns(keys, existing);
    std::string out;
    if (with_header && existing == nullptr) append_csv_line(out, columns);
    std::vector<std::string> cells;
    for (const Value& table : tables) {
        TableCells t = cells_of(table);
        cells.clear();
        for (const std::string& column : columns) cells.push_back(plain_cell_of(t, column, lang));
        // Extra cells beyond an existing header that are all empty add nothing but commas.
        if (existing != nullptr)
            while (cells.size() > existing->size() && cells.back().empty()) cells.pop_back();
        append_csv_line(out, cells);
    }
    return out;
}

}  // namespace

std::vector<std::vector<std::string>> csv_rows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    for_each_row(text, [&](std::vector<std::string>& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

std::optional<std::vector<std::string>> csv_header(std::string_view text) {
    auto first = first_row(text);
    if (!first) return std::nullopt;
    return header_names(*first);
}

std::optional<size_t> csv_header_end(std::string_view text) {
    size_t end = 0;
    first_row(text, &end);
    if (end == 0) return std::nullopt;
    return end;
}

Value csv_read(std::string_view text) {
    std::vector<Value> tables;
    std::optional<std::vector<std::string>> names;
    for_each_row(text, [&](std::vector<std::string>& row) {
        if (!names) {
            names = header_names(row);
            return true;
        }
        Table table = table_new();
                for (size_t i = 0; i < names->size(); ++i) {
            Value v = i < row.size() ? cell_value(row[i]) : text_value_from_str("");
            table_insert(table, (*names)[i], std::move(v));
        }
        tables.push_back(table_value(std::move(table)));
        return true;
    });
    return list_value(std::move(tables));
}

std::string csv_line(const std::vector<std::string>& cells) {
    std::string out;
    append_csv_line(out, cells);
    return out;
}

void append_csv_line(std::string& out, const std::vector<std::string>& cells) {
    // A line of one empty cell would be an empty line, which the reader skips: quoted, it is a row.
    if (cells.size() == 1 && cells[0].empty()) {
        out += "\"\"\n";
        return;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        const std::string& cell = cells[i];
        if (!needs_quotes(cell)) {
            out += cell;
            continue;
        }
        out += '"';
        for (char c : cell) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += '\n';
}

std::string csv_write(const Value& value, bool with_header, Lang lang, const std::vector<std::string>* existing_header) {
    if (value.kind() == ValueKind::List) {
        std::vector<Value> items = items_of(value);
        bool all_tables = !items.empty();
        for (const Value& item : items) all_tables = all_tables && item.kind() == ValueKind::Table;
        if (all_tables) return table_rows(items, with_header, lang, existing_header);
        std::string out;
        for (const Value& item : items) {
            if (item.kind() == ValueKind::List) append_csv_line(out, plain_texts(items_of(item), lang));
            else if (item.kind() == ValueKind::Table) append_csv_line(out, plain_texts(cells_of(item).values(), lang));
            else append_csv_line(out, {value_plain_text(item, lang)});
        }
        return out;
    }
    if (value.kind() == ValueKind::Table) {
        if (existing_header != nullptr) return table_rows({value}, with_header, lang, existing_header);
        std::vector<TableCells> one{cells_of(value)};
        std::string out;
        if (with_header) out += csv_line(one[0].keys());
        out += csv_line(plain_texts(one[0].values(), lang));
        return out;
    }
    return csv_line({value_plain_text(value, lang)});
}

}  // namespace vexlor
