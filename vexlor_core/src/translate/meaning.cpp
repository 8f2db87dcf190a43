/*
 * Decides whether two parsed lines would run the same by walking both trees in parallel. The
 * Compare class does the walk: a line leads to its statement and expressions, and nodes of the
 * same variant kind are compared field by field. Nodes of different kinds match only through the
 * listed cross-form rules in across, target and update_as_assignment. Compare holds only a
 * reference to the caller's set of program names, and same_meaning builds a fresh Compare for each
 * pair of lines. calls_nothing is a free recursive check on expressions; it is also used here to
 * guard the "x *= v" rule.
 */
#include "translate/meaning.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

#include "builtins.h"
#include "translate/translate.h"

namespace vexlor {

namespace {

// A value followed by 番目 is the value itself everywhere but as the position of a removal, which the
// parser unwraps before anything reads it.
const Expr& unwrapped(const Expr& e) {
    // Strips any depth of ParenExpr, so "((x))" and "x" compare as the same node.
    const Expr* at = &e;
    while (const auto* p = std::get_if<ParenExpr>(&at->kind)) at = &p->inner.get();
    return *at;
}

// A property name as the machine looks it up, apart from table keys: a page property, a date part or
// a builtin, whichever language it is written in. Table keys are the same name or no match at all;
// the translator keeps every name that may be one as written.
std::string lookup_name(const std::string& name) { return translate_name(Lang::En, name).value_or(name); }

// Names that neither table knows look up to themselves, so they match only when spelt the same. A
// translated pair matches because both sides look up to one English name.
bool same_name(const std::string& a, const std::string& b) { return a == b || lookup_name(a) == lookup_name(b); }

// Yields a pointer into e's own literal, so e must outlive it. A template with an embedded value
// or with several segments gives null.
const std::string* single_literal(const Expr& e) {
    const auto* t = std::get_if<TemplateExpr>(&e.kind);
    if (t == nullptr || t->segments.size() != 1) return nullptr;
    const auto* lit = std::get_if<LiteralSegment>(&t->segments[0]);
    return lit != nullptr ? &lit->text : nullptr;
}

bool is_number(const Expr& e) {
    return std::holds_alternative<IntExpr>(e.kind) || std::holds_alternative<FloatExpr>(e.kind);
}

// The builtin a name stands for when no variable has it: a builtin without parameters that gives a
// value, named by one of its Japanese nouns or English names (as the compiler resolves names).
bool names_builtin(const std::string& name, Builtin b) {
    const BuiltinDef& row = builtin_info(b);
    if (!row.params.empty() || !row.gives_value) return false;
    for (const BuiltinDef& other : BUILTINS) {
        if (!other.params.empty() || !other.gives_value) continue;
        for (std::string_view w : other.ja_nouns)
            if (w == name) return other.id == b;
        for (std::string_view w : other.en_names)
            if (w == name) return other.id == b;
    }
    return false;
}

// The one argument of a builtin call, when it has exactly one.
const Expr* only_argument(const BuiltinCallExpr& call) {
    const Expr* found = nullptr;
    for (const std::optional<Expr>& slot : call.slots) {
        if (!slot) continue;
        if (found != nullptr) return nullptr;
        found = &*slot;
    }
    if (!call.rest.empty()) return nullptr;
    return found;
}

// Also true for a call with no slots at all.
bool no_arguments(const BuiltinCallExpr& call) {
    for (const std::optional<Expr>& slot : call.slots)
        if (slot) return false;
    return call.rest.empty();
}

// Every comparison is symmetric: cross-kind rules are tried both ways round, and the statement and
// target swaps below try either order.
class Compare {
public:
    explicit Compare(const std::set<std::string>& own_names) : own_names_(own_names) {}

    bool expr(const Expr& a_in, const Expr& b_in) const {
        const Expr& a = unwrapped(a_in);
        const Expr& b = unwrapped(b_in);
        if (a.kind.index() != b.kind.index()) return across(a, b) || across(b, a);
        // The case numbers follow the order of ExprKind's alternatives as each std::get names
        // them. Reordering the variant would make std::get throw or compare the wrong kinds.
        switch (a.kind.index()) {
            case 0: return std::get<IntExpr>(a.kind).value == std::get<IntExpr>(b.kind).value;
            case 1: {
                double x = std::get<FloatExpr>(a.kind).value;
                double y = std::get<FloatExpr>(b.kind).value;
                // == treats 0.0 and -0.0 as equal, so signbit tells them apart. A NaN literal
                // never equals itself and so never matches.
                return x == y && std::signbit(x) == std::signbit(y);
            }
            case 2: return segments(std::get<TemplateExpr>(a.kind), std::get<TemplateExpr>(b.kind));
            case 3: return std::get<BoolExpr>(a.kind).value == std::get<BoolExpr>(b.kind).value;
            case 4: return true;
            case 5: return list(std::get<ListExpr>(a.kind).items, std::get<ListExpr>(b.kind).items);
            case 6: {
                const auto& x = std::get<TableExpr>(a.kind).entries;
                const auto& y = std::get<TableExpr>(b.kind).entries;
                // Entries are compared in order, and keys are compared exactly, without same_name.
                // So {a: 1, b: 2} and {b: 2, a: 1} differ.
                if (x.size() != y.size()) return false;
                for (size_t i = 0; i < x.size(); ++i)
                    if (x[i].key != y[i].key || !expr(x[i].value, y[i].value)) return false;
                return true;
            }
            // Variable names are compared exactly; only property names go through same_name.
            case 7: return std::get<NameExpr>(a.kind).name == std::get<NameExpr>(b.kind).name;
            case 8: {
                const auto& x = std::get<UnaryExpr>(a.kind);
                const auto& y = std::get<UnaryExpr>(b.kind);
                return x.op == y.op && expr(x.operand.get(), y.operand.get());
            }
            case 9: {
                const auto& x = std::get<BinaryExpr>(a.kind);
                const auto& y = std::get<BinaryExpr>(b.kind);
                return x.op == y.op && expr(x.left.get(), y.left.get()) && expr(x.right.get(), y.right.get());
            }
            case 10: {
                const auto& x = std::get<PropExpr>(a.kind);
                const auto& y = std::get<PropExpr>(b.kind);
                return same_name(x.name, y.name) && expr(x.object.get(), y.object.get());
            }
            case 11: {
                const auto& x = std::get<IndexExpr>(a.kind);
                const auto& y = std::get<IndexExpr>(b.kind);
                return expr(x.object.get(), y.object.get()) && expr(x.index.get(), y.index.get());
            }
            case 13: {
                const auto& x = std::get<CallExpr>(a.kind);
                const auto& y = std::get<CallExpr>(b.kind);
                // Commands of the program keep their names in translation, so names and argument
                // counts must match exactly.
                return x.name == y.name && list(x.args, y.args);
            }
            case 14: return call(std::get<BuiltinCallExpr>(a.kind), std::get<BuiltinCallExpr>(b.kind));
            default: return false;  // 12, ParenExpr, is unwrapped above
        }
    }

    bool line(const LineContent& a, const LineContent& b) const {
        // A line of one kind never matches a line of another kind.
        if (a.index() != b.index()) return false;
        return std::visit(
            [&](const auto& x) -> bool {
                using T = std::decay_t<decltype(x)>;
                const T& y = std::get<T>(b);
                if constexpr (std::is_same_v<T, IfOpener>) {
                    // An if with an inline statement never matches one without, even when the
                    // conditions agree.
                    if (x.inline_stmt.has_value() != y.inline_stmt.has_value()) return false;
                    return expr(x.cond, y.cond) && (!x.inline_stmt || stmt(*x.inline_stmt, *y.inline_stmt));
                } else if constexpr (std::is_same_v<T, ElseIfLine> || std::is_same_v<T, WhileOpener>) {
                    return expr(x.cond, y.cond);
                } else if constexpr (std::is_same_v<T, RepeatOpener>) {
                    return expr(x.count, y.count);
                } else if constexpr (std::is_same_v<T, ForRangeOpener>) {
                    return x.variable == y.variable && expr(x.from, y.from) && expr(x.to, y.to);
                } else if constexpr (std::is_same_v<T, ForEachOpener>) {
                    return x.variable == y.variable && expr(x.iterable, y.iterable);
                } else if constexpr (std::is_same_v<T, CommandOpener>) {
                    // Only the command's name and its parameter names, in order, take part; spans
                    // are ignored.
                    if (x.name != y.name || x.params.size() != y.params.size()) return false;
                    for (size_t i = 0; i < x.params.size(); ++i)
                        if (x.params[i].name != y.params[i].name) return false;
                    return true;
                } else if constexpr (std::is_same_v<T, StatementLine>) {
                    return stmt(x.stmt, y.stmt);
                } else {
                    return true;  // else, end, forever
                }
            },
            a);
    }

private:
    // Forms of different kinds that do the same (a is one form, b the other).
    bool across(const Expr& a, const Expr& b) const {
        // The BuiltinCallExpr side is always a. For length(x) against x.length, only_argument
        // gives x, and builtin_by_name("length") must equal the call's builtin. Then x is compared
        // with the property's object.
        if (const auto* call = std::get_if<BuiltinCallExpr>(&a.kind)) {
            // A builtin of one value and the property that names it.
            if (const auto* prop = std::get_if<PropExpr>(&b.kind)) {
                const Expr* arg = only_argument(*call);
                return arg != nullptr && builtin_by_name(prop->name) == call->builtin && expr(*arg, prop->object.get());
            }
            // A bare name stands for the builtin only while no program variable has that name;
            // with such a variable, the name reads the variable.
            if (const auto* name = std::get_if<NameExpr>(&b.kind))
                return no_arguments(*call) && own_names_.count(name->name) == 0 && names_builtin(name->name, call->builtin);
            return false;
        }
        if (const auto* prop = std::get_if<PropExpr>(&a.kind)) {
            // A property against a bracketed item of the same object, e.g. x with property "a b"
            // and x["a b"].
            if (const auto* item = std::get_if<IndexExpr>(&b.kind))
                return property_as_item(prop->object.get(), prop->name, item->object.get(), item->index.get());
        }
        return false;
    }

    // A property that English writes as the item of a text.
    bool property_as_item(const Expr& object, const std::string& name, const Expr& item_object,
                          const Expr& index) const {
        // The key must equal the property name exactly (no translation), and the index must be a
        // single literal text.
        const std::string* key = single_literal(index);
        return key != nullptr && *key == name && expr(object, item_object);
    }

    // Two missing values match; one missing and one present never do.
    bool optional(const std::optional<Expr>& a, const std::optional<Expr>& b) const {
        if (a.has_value() != b.has_value()) return false;
        return !a || expr(*a, *b);
    }

    bool list(const std::vector<Expr>& a, const std::vector<Expr>& b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!expr(a[i], b[i])) return false;
        return true;
    }

    bool segments(const TemplateExpr& a, const TemplateExpr& b) const {
        // Segments must line up one by one in kind. Literal texts are compared exactly, and
        // embedded values recursively.
        if (a.segments.size() != b.segments.size()) return false;
        for (size_t i = 0; i < a.segments.size(); ++i) {
            const TemplateSegment& x = a.segments[i];
            const TemplateSegment& y = b.segments[i];
            if (x.index() != y.index()) return false;
            if (const auto* lx = std::get_if<LiteralSegment>(&x)) {
                if (lx->text != std::get<LiteralSegment>(y).text) return false;
            } else if (!expr(std::get<ExprSegment>(x).expr.get(), std::get<ExprSegment>(y).expr.get())) {
                return false;
            }
        }
        return true;
    }

    bool call(const BuiltinCallExpr& a, const BuiltinCallExpr& b) const {
        if (a.builtin != b.builtin || a.slots.size() != b.slots.size()) return false;
        for (size_t i = 0; i < a.slots.size(); ++i) {
            // The part of a page to fetch, named in either language.
            if (a.builtin == Builtin::Fetch && i == 1 && a.slots[i] && b.slots[i]) {
                const std::string* pa = single_literal(*a.slots[i]);
                const std::string* pb = single_literal(*b.slots[i]);
                if (pa != nullptr && pb != nullptr) {
                    if (!same_name(*pa, *pb)) return false;
                    continue;
                }
            }
            if (!optional(a.slots[i], b.slots[i])) return false;
        }
        return list(a.rest, b.rest);
    }

    bool target(const Target& a, const Target& b) const {
        // Different kinds match only as a property against an item. The swap puts the PropTarget
        // in prop whichever side holds it. A NameTarget against anything else leaves prop or item
        // null and fails.
        if (a.index() != b.index()) {
            const auto* prop = std::get_if<PropTarget>(&a);
            const auto* item = std::get_if<IndexTarget>(&b);
            if (prop == nullptr) {
                prop = std::get_if<PropTarget>(&b);
                item = std::get_if<IndexTarget>(&a);
            }
            return prop != nullptr && item != nullptr &&
                   property_as_item(prop->object.get(), prop->name, item->object.get(), item->index.get());
        }
        if (const auto* na = std::get_if<NameTarget>(&a)) return na->name == std::get<NameTarget>(b).name;
        if (const auto* pa = std::get_if<PropTarget>(&a)) {
            const auto& pb = std::get<PropTarget>(b);
            return same_name(pa->name, pb.name) && expr(pa->object.get(), pb.object.get());
        }
        const auto& ia = std::get<IndexTarget>(a);
        const auto& ib = std::get<IndexTarget>(b);
        return expr(ia.object.get(), ib.object.get()) && expr(ia.index.get(), ib.index.get());
    }

    // The target read as a value: "x *= v" reads what "x = x * v" reads.
    bool reads_target(const Expr& e, const Target& t) const {
        // The value must be exactly the target read back: a name for a NameTarget, a matching
        // property for a PropTarget, an item for an IndexTarget.
        const Expr& read = unwrapped(e);
        if (const auto* n = std::get_if<NameTarget>(&t)) {
            const auto* name = std::get_if<NameExpr>(&read.kind);
            return name != nullptr && name->name == n->name;
        }
        if (const auto* p = std::get_if<PropTarget>(&t)) {
            const auto* prop = std::get_if<PropExpr>(&read.kind);
            return prop != nullptr && same_name(prop->name, p->name) && expr(prop->object.get(), p->object.get());
        }
        const auto& i = std::get<IndexTarget>(t);
        const auto* item = std::get_if<IndexExpr>(&read.kind);
        return item != nullptr && expr(item->object.get(), i.object.get()) && expr(item->index.get(), i.index.get());
    }

    // A name target reads nothing else. A property checks its object, and an item checks both
    // object and index.
    bool target_calls_nothing(const Target& t) const {
        if (const auto* p = std::get_if<PropTarget>(&t)) return calls_nothing(p->object.get());
        if (const auto* i = std::get_if<IndexTarget>(&t)) return calls_nothing(i->object.get()) && calls_nothing(i->index.get());
        return true;
    }

    // "t *= v" (u) and "t = t * v" (a).
    bool update_as_assignment(const UpdateStmt& u, const AssignStmt& a) const {
        // Only * and / have this rule; + and - differ by flags handled in stmt. The target must
        // call nothing, since the assignment form writes the target's parts twice. Example: "x *=
        // 2" against "x = x * 2" gives Mul == Mul, target x == x, left x reads x, and 2 == 2, so
        // it matches.
        if ((u.op != InfixOp::Mul && u.op != InfixOp::Div) || !target_calls_nothing(u.target)) return false;
        const auto* op = std::get_if<BinaryExpr>(&unwrapped(a.value).kind);
        return op != nullptr && op->op == u.op && target(u.target, a.target) && reads_target(op->left.get(), u.target) &&
               expr(op->right.get(), u.value);
    }

    bool stmt(const Stmt& a, const Stmt& b) const {
        // Different statement kinds match only as an update against an assignment, in either
        // order.
        if (a.kind.index() != b.kind.index()) {
            const auto* u = std::get_if<UpdateStmt>(&a.kind);
            const auto* s = std::get_if<AssignStmt>(&b.kind);
            if (u == nullptr) {
                u = std::get_if<UpdateStmt>(&b.kind);
                s = std::get_if<AssignStmt>(&a.kind);
            }
            return u != nullptr && s != nullptr && update_as_assignment(*u, *s);
        }
        return std::visit(
            [&](const auto& x) -> bool {
                using T = std::decay_t<decltype(x)>;
                const T& y = std::get<T>(b.kind);
                if constexpr (std::is_same_v<T, ExprStmt>) {
                    return expr(x.expr, y.expr);
                } else if constexpr (std::is_same_v<T, AssignStmt>) {
                    return target(x.target, y.target) && expr(x.value, y.value);
                } else if constexpr (std::is_same_v<T, UpdateStmt>) {
                    // A written number is never nothing, so whether nothing counts as 1 does not matter then.
                    bool flag_matters = !is_number(x.value) || !is_number(y.value);
                    // E.g. "increase x by 5" and "add 5 to x" differ only in nothing_is_one and
                    // match. With a name as the amount, both flags must agree.
                    return x.op == y.op && (!flag_matters || x.nothing_is_one == y.nothing_is_one) &&
                           target(x.target, y.target) && expr(x.value, y.value);
                } else if constexpr (std::is_same_v<T, ReturnStmt>) {
                    return optional(x.value, y.value);
                } else if constexpr (std::is_same_v<T, BreakStmt> || std::is_same_v<T, ContinueStmt>) {
                    return true;
                } else {
                    // Block statements are made by nesting lines, never by one line.
                    return false;
                }
            },
            a.kind);
    }

    // A reference: the set must outlive this Compare, which holds for the temporary made in
    // same_meaning.
    const std::set<std::string>& own_names_;
};

}  // namespace

bool same_meaning(const LineContent& a, const LineContent& b, const std::set<std::string>& own_names) {
    // A new Compare for each pair costs nothing beyond the stored reference.
    return Compare(own_names).line(a, b);
}

bool calls_nothing(const Expr& e) {
    // Any CallExpr or BuiltinCallExpr at any depth gives false. Leaves such as numbers, names,
    // yes/no and nothing give true. Literal text segments and table keys hold no expressions, so
    // only embedded values and entry values are searched.
    return std::visit(
        [](const auto& k) -> bool {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, CallExpr> || std::is_same_v<K, BuiltinCallExpr>) {
                return false;
            } else if constexpr (std::is_same_v<K, TemplateExpr>) {
                for (const TemplateSegment& seg : k.segments)
                    if (const auto* x = std::get_if<ExprSegment>(&seg); x != nullptr && !calls_nothing(x->expr.get()))
                        return false;
                return true;
            } else if constexpr (std::is_same_v<K, ListExpr>) {
                for (const Expr& item : k.items)
                    if (!calls_nothing(item)) return false;
                return true;
            } else if constexpr (std::is_same_v<K, TableExpr>) {
                for (const TableEntry& entry : k.entries)
                    if (!calls_nothing(entry.value)) return false;
                return true;
            } else if constexpr (std::is_same_v<K, UnaryExpr>) {
                return calls_nothing(k.operand.get());
            } else if constexpr (std::is_same_v<K, BinaryExpr>) {
                return calls_nothing(k.left.get()) && calls_nothing(k.right.get());
            } else if constexpr (std::is_same_v<K, PropExpr>) {
                return calls_nothing(k.object.get());
            } else if constexpr (std::is_same_v<K, IndexExpr>) {
                return calls_nothing(k.object.get()) && calls_nothing(k.index.get());
            } else if constexpr (std::is_same_v<K, ParenExpr>) {
                return calls_nothing(k.inner.get());
            } else {
                return true;
            }
        },
        e.kind);
}

}  // namespace vexlor
