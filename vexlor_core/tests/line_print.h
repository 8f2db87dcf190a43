// Compact text forms of parsed lines, block statements and whole-line parses, built on the
// expression and statement forms of tree_print.h.
//
//   (if C)  (if C inline S)  (elif C)  (else)  (end)            block markers
//   (repeat N)  (for-range i A B)  (for-each x L)  (while C)  (forever)  (command f a b)
//   S                                                           a statement line
// Block statements print with their bodies: (repeat N S …), (if (C S …) (C S …) else (S …)).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"
#include "parser/line.h"
#include "parser/parser.h"
#include "tree_print.h"

namespace vexlor::test {

inline std::string print_body(const std::vector<Stmt>& body);

// Any statement, blocks included.
inline std::string print_tree(const Stmt& s) {
    if (const auto* r = std::get_if<RepeatStmt>(&s.kind))
        return "(repeat " + print_expr(r->count) + print_body(r->body) + ")";
    if (const auto* f = std::get_if<ForRangeStmt>(&s.kind))
        return "(for-range " + f->variable + " " + print_expr(f->from.get()) + " " + print_expr(f->to.get()) +
               print_body(f->body) + ")";
    if (const auto* e = std::get_if<ForEachStmt>(&s.kind))
        return "(for-each " + e->variable + " " + print_expr(e->iterable.get()) + print_body(e->body) + ")";
    if (const auto* w = std::get_if<WhileStmt>(&s.kind))
        return "(while " + print_expr(w->cond) + print_body(w->body) + ")";
    if (const auto* f = std::get_if<ForeverStmt>(&s.kind)) return "(forever" + print_body(f->body) + ")";
    if (const auto* f = std::get_if<FunctionStmt>(&s.kind)) {
        std::string out = "(command " + f->name + " (";
        for (size_t i = 0; i < f->params.size(); ++i) out += (i ? " " : "") + f->params[i].name;
        return out + ")" + print_body(f->body) + ")";
    }
    if (const auto* i = std::get_if<IfStmt>(&s.kind)) {
        std::string out = "(if";
        for (const IfBranch& b : i->branches) out += " (" + print_expr(b.cond) + print_body(b.body) + ")";
        if (i->else_body) {
            std::string body = print_body(*i->else_body);
            out += " else (" + (body.empty() ? body : body.substr(1)) + ")";
        }
        return out + ")";
    }
    return print_stmt(s);
}

// Each statement preceded by a space.
inline std::string print_body(const std::vector<Stmt>& body) {
    std::string out;
    for (const Stmt& s : body) out += " " + print_tree(s);
    return out;
}

inline std::string print_line_content(const LineContent& content) {
    return std::visit(
        [](const auto& c) -> std::string {
            using K = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<K, IfOpener>) {
                return "(if " + print_expr(c.cond) + (c.inline_stmt ? " inline " + print_stmt(*c.inline_stmt) : "") +
                       ")";
            } else if constexpr (std::is_same_v<K, ElseIfLine>) {
                return "(elif " + print_expr(c.cond) + ")";
            } else if constexpr (std::is_same_v<K, ElseLine>) {
                return "(else)";
            } else if constexpr (std::is_same_v<K, EndLine>) {
                return "(end)";
            } else if constexpr (std::is_same_v<K, RepeatOpener>) {
                return "(repeat " + print_expr(c.count) + ")";
            } else if constexpr (std::is_same_v<K, ForRangeOpener>) {
                return "(for-range " + c.variable + " " + print_expr(c.from) + " " + print_expr(c.to) + ")";
            } else if constexpr (std::is_same_v<K, ForEachOpener>) {
                return "(for-each " + c.variable + " " + print_expr(c.iterable) + ")";
            } else if constexpr (std::is_same_v<K, WhileOpener>) {
                return "(while " + print_expr(c.cond) + ")";
            } else if constexpr (std::is_same_v<K, ForeverOpener>) {
                return "(forever)";
            } else if constexpr (std::is_same_v<K, CommandOpener>) {
                std::string out = "(command " + c.name;
                for (const SpannedName& p : c.params) out += " " + p.name;
                return out + ")";
            } else {
                return print_stmt(c.stmt);
            }
        },
        content);
}

// One source line through the lexer and parse_line, with what the Parser gathered.
struct OneLine {
    LineResult result = LineFailed{};
    std::vector<CheckDiagnostic> warnings;
};

inline OneLine parse_one_line(std::string_view source, const NameSet& names = {}) {
    LexResult lex = tokenize(source);
    std::vector<TokenLine> lines = split_lines(lex.tokens);
    OneLine out;
    if (lines.empty()) return out;
    Parser p = make_parser(lines[0], names);
    out.result = parse_line(p);
    out.warnings = std::move(p.diagnostics);
    return out;
}

// The line's content, or "error: " and the diagnostic.
inline std::string print_result(const LineResult& r) {
    if (const auto* d = std::get_if<CheckDiagnostic>(&r)) return "error: " + print_diagnostic(*d);
    if (std::holds_alternative<LineFailed>(r)) return "failed";
    return print_line_content(std::get<ParsedLine>(r).content);
}

inline std::string print_diagnostics(const std::vector<CheckDiagnostic>& ds) {
    std::string out;
    for (const CheckDiagnostic& d : ds) out += (out.empty() ? "" : "; ") + print_diagnostic(d);
    return out;
}

}  // namespace vexlor::test
