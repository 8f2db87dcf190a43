// Compact text forms of parse trees and diagnostics, so that a test table can state an expected
// tree in one short string.
//
//   5  -2  2.5  yes  no  nothing  x            literals and names
//   "a"  (text "a" x "b")                      text literal: one literal piece, or its segments
//   [1 2]  {a:1 b:2}                           list, table
//   (neg x)  (not x)                           unary
//   (+ a b) (- …) (* …) (/ …) (% …) (^ …)      arithmetic
//   (== a b) (!= …) (< …) (> …) (<= …) (>= …) (and …) (or …) (contains …)
//   (. x name)  (の x name)  (の x "name")      property: after "." or "of", after の, quoted after の
//   (index x i)  (nth x i)  (paren x)          [i], ordinal forms, a value followed by 番目
//   (call f a b)                               user command
//   (Save "memo" "memo.txt")  (Say _ | "b")    builtin: slots in order, _ for empty, rest after |
//
// Statements:  (expr E)  (set T E)  (update + T E)  (return E)  (break)  …
// Targets print like the expressions they come from.
#pragma once

#include <charconv>
#include <string>

#include "builtins.h"
#include "messages/catalogue.h"
#include "messages/diagnostic.h"
#include "parser/tree.h"

namespace vexlor::test {

inline std::string print_expr(const Expr& e);

inline std::string infix_symbol(InfixOp op) {
    static const char* const symbols[] = {"+", "-", "*", "/", "%", "^", "==", "!=", "<", ">", "<=", ">=",
                                          "and", "or", "contains"};
    return symbols[static_cast<int>(op)];
}

inline std::string print_float(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    std::string s(buf, end);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

inline std::string print_span(const Span& s) {
    return std::to_string(s.line) + ":" + std::to_string(s.col_start) + "-" + std::to_string(s.col_end);
}

inline std::string print_list(const std::vector<Expr>& items) {
    std::string out;
    for (const Expr& item : items) out += " " + print_expr(item);
    return out;
}

inline std::string print_expr(const Expr& e) {
    return std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, IntExpr>) {
                return std::to_string(k.value);
            } else if constexpr (std::is_same_v<K, FloatExpr>) {
                return print_float(k.value);
            } else if constexpr (std::is_same_v<K, TemplateExpr>) {
                if (k.segments.size() == 1 && std::holds_alternative<LiteralSegment>(k.segments[0]))
                    return "\"" + std::get<LiteralSegment>(k.segments[0]).text + "\"";
                std::string out = "(text";
                for (const TemplateSegment& seg : k.segments) {
                    if (const auto* lit = std::get_if<LiteralSegment>(&seg))
                        out += " \"" + lit->text + "\"";
                    else
                        out += " " + print_expr(*std::get<ExprSegment>(seg).expr);
                }
                return out + ")";
            } else if constexpr (std::is_same_v<K, BoolExpr>) {
                return k.value ? "yes" : "no";
            } else if constexpr (std::is_same_v<K, NothingExpr>) {
                return "nothing";
            } else if constexpr (std::is_same_v<K, ListExpr>) {
                std::string inner = print_list(k.items);
                return "[" + (inner.empty() ? inner : inner.substr(1)) + "]";
            } else if constexpr (std::is_same_v<K, TableExpr>) {
                std::string out;
                for (const TableEntry& entry : k.entries)
                    out += (out.empty() ? "" : " ") + entry.key + ":" + print_expr(entry.value);
                return "{" + out + "}";
            } else if constexpr (std::is_same_v<K, NameExpr>) {
                return k.name;
            } else if constexpr (std::is_same_v<K, UnaryExpr>) {
                const char* op = k.op == UnaryOp::Neg ? "neg" : k.op == UnaryOp::Not ? "not" : "truthy";
                return std::string("(") + op + " " + print_expr(*k.operand) + ")";
            } else if constexpr (std::is_same_v<K, BinaryExpr>) {
                return "(" + infix_symbol(k.op) + " " + print_expr(*k.left) + " " + print_expr(*k.right) + ")";
            } else if constexpr (std::is_same_v<K, PropExpr>) {
                std::string name = k.quoted ? "\"" + k.name + "\"" : k.name;
                return std::string(k.with_no ? "(の " : "(. ") + print_expr(*k.object) + " " + name + ")";
            } else if constexpr (std::is_same_v<K, IndexExpr>) {
                return std::string(k.ordinal_form ? "(nth " : "(index ") + print_expr(*k.object) + " " +
                       print_expr(*k.index) + ")";
            } else if constexpr (std::is_same_v<K, ParenExpr>) {
                return "(paren " + print_expr(*k.inner) + ")";
            } else if constexpr (std::is_same_v<K, CallExpr>) {
                return "(call " + k.name + print_list(k.args) + ")";
            } else {
                std::string out = "(" + std::string(builtin_debug_name(k.builtin));
                for (const std::optional<Expr>& slot : k.slots) out += " " + (slot ? print_expr(*slot) : "_");
                if (!k.rest.empty()) out += " |" + print_list(k.rest);
                return out + ")";
            }
        },
        e.kind);
}

inline std::string print_target(const Target& t) {
    if (const auto* n = std::get_if<NameTarget>(&t)) return n->name;
    if (const auto* p = std::get_if<PropTarget>(&t)) return "(. " + print_expr(p->object.get()) + " " + p->name + ")";
    const auto& i = std::get<IndexTarget>(t);
    return "(index " + print_expr(i.object.get()) + " " + print_expr(i.index.get()) + ")";
}

inline std::string print_stmt(const Stmt& s) {
    return std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, ExprStmt>) {
                return "(expr " + print_expr(k.expr) + ")";
            } else if constexpr (std::is_same_v<K, AssignStmt>) {
                return "(set " + print_target(k.target) + " " + print_expr(k.value) + ")";
            } else if constexpr (std::is_same_v<K, UpdateStmt>) {
                return "(update " + infix_symbol(k.op) + " " + print_target(k.target) + " " + print_expr(k.value) +
                       (k.nothing_is_one ? " nothing-is-1" : "") + ")";
            } else if constexpr (std::is_same_v<K, ReturnStmt>) {
                return k.value ? "(return " + print_expr(*k.value) + ")" : "(return)";
            } else if constexpr (std::is_same_v<K, BreakStmt>) {
                return "(break)";
            } else if constexpr (std::is_same_v<K, ContinueStmt>) {
                return "(continue)";
            } else {
                return "(block)";  // block statements are built by the nesting stage
            }
        },
        s.kind);
}

// "E0207 [at] 1:5-7", with " hint=…" when the record carries its own hint.
inline std::string print_diagnostic(const CheckDiagnostic& d) {
    std::string out(message_def(d.message).code);
    out += " [";
    for (size_t i = 0; i < d.args.size(); ++i) out += (i ? "|" : "") + d.args[i];
    out += "] " + print_span(d.span);
    if (d.hint) out += " hint=" + *d.hint;
    return out;
}

}  // namespace vexlor::test
