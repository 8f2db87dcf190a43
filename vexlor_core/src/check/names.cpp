// Name collection: the passes over the statement tree that find command definitions, assigned names,
// command bodies and the names that only ever hold what the user typed at an ask prompt.
#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "builtins.h"
#include "check/check.h"

namespace vexlor {

namespace {

using StmtList = std::vector<Stmt>;
using WalkStack = std::vector<std::pair<const StmtList*, size_t>>;

// The blocks a statement holds, pushed so that the first block is walked first.
void push_blocks(const Stmt& stmt, WalkStack& stack) {
    if (const auto* s = std::get_if<IfStmt>(&stmt.kind)) {
        if (s->else_body) stack.emplace_back(&*s->else_body, 0);
        for (size_t b = s->branches.size(); b-- > 0;) stack.emplace_back(&s->branches[b].body, 0);
    } else if (const auto* s = std::get_if<RepeatStmt>(&stmt.kind)) {
        stack.emplace_back(&s->body, 0);
    } else if (const auto* s = std::get_if<WhileStmt>(&stmt.kind)) {
        stack.emplace_back(&s->body, 0);
    } else if (const auto* s = std::get_if<ForeverStmt>(&stmt.kind)) {
        stack.emplace_back(&s->body, 0);
    } else if (const auto* s = std::get_if<ForRangeStmt>(&stmt.kind)) {
        stack.emplace_back(&s->body, 0);
    } else if (const auto* s = std::get_if<ForEachStmt>(&stmt.kind)) {
        stack.emplace_back(&s->body, 0);
    } else if (const auto* s = std::get_if<FunctionStmt>(&stmt.kind)) {
        stack.emplace_back(&s->body, 0);
    }
}

// The walk order shared by the collection passes: statements in order, each block entered where its
// statement stands. The visitor says whether to enter the statement's blocks. Iterative, so a deeply
// nested program cannot exhaust the call stack.
template <typename Visit>
void walk_statements(const StmtList& stmts, Visit&& visit) {
    WalkStack stack;
    stack.emplace_back(&stmts, 0);
    while (!stack.empty()) {
        const StmtList* list = stack.back().first;
        size_t i = stack.back().second;
        if (i == list->size()) {
            stack.pop_back();
            continue;
        }
        stack.back().second = i + 1;
        const Stmt& stmt = (*list)[i];
        if (visit(stmt)) push_blocks(stmt, stack);
    }
}

bool is_ask_call(const Expr& value) {
    const auto* call = std::get_if<BuiltinCallExpr>(&value.kind);
    return call != nullptr && call->builtin == Builtin::Ask;
}

bool is_number_literal(const Expr& e) {
    return std::holds_alternative<IntExpr>(e.kind) || std::holds_alternative<FloatExpr>(e.kind);
}

bool is_name(const Expr& e, const std::string& name) {
    const auto* n = std::get_if<NameExpr>(&e.kind);
    return n != nullptr && n->name == name;
}

// Text with a number added to it is text still ("5" + 1 is "51"): "n = n + 1" keeps what n holds.
bool adds_number_to(const Expr& value, const std::string& name) {
    const auto* b = std::get_if<BinaryExpr>(&value.kind);
    if (b == nullptr || b->op != InfixOp::Add) return false;
    return (is_name(*b->left, name) && is_number_literal(*b->right)) ||
           (is_number_literal(*b->left) && is_name(*b->right, name));
}

bool returns_value(const StmtList& body) {
    bool found = false;
    walk_statements(body, [&](const Stmt& stmt) {
        if (const auto* r = std::get_if<ReturnStmt>(&stmt.kind); r != nullptr && r->value) found = true;
        return !found && !std::holds_alternative<FunctionStmt>(stmt.kind);
    });
    return found;
}

// A command's last line that shows one value, or that makes one and leaves it ("upper s"): its span and
// the value's.
std::optional<std::pair<Span, Span>> last_shown(const StmtList& body) {
    if (body.empty()) return std::nullopt;
    const auto* s = std::get_if<ExprStmt>(&body.back().kind);
    const auto* call = s == nullptr ? nullptr : std::get_if<BuiltinCallExpr>(&s->expr.kind);
    if (call == nullptr) return std::nullopt;
    const BuiltinEffect effect = builtin_info(call->builtin).effect;
    if (effect == BuiltinEffect::Gives || effect == BuiltinEffect::Remakes) return std::pair{body.back().span, s->expr.span};
    if (call->builtin != Builtin::Say) return std::nullopt;
    std::vector<const Expr*> values;
    for (const auto& slot : call->slots)
        if (slot) values.push_back(&*slot);
    for (const Expr& e : call->rest) values.push_back(&e);
    if (values.size() != 1) return std::nullopt;
    return std::pair{body.back().span, values.front()->span};
}

// A text that names a file as written: with an extension after a dot ("notes.txt") or a folder
// before a slash.
bool names_a_file(const Expr& e) {
    const auto* t = std::get_if<TemplateExpr>(&e.kind);
    if (t == nullptr || t->segments.size() != 1) return false;
    const auto* literal = std::get_if<LiteralSegment>(&t->segments.front());
    if (literal == nullptr) return false;
    const std::string& text = literal->text;
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) return true;
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
    for (size_t i = dot + 1; i < text.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// What a value given to a name says of the list it is: one of files, one of anything else, or no list.
std::optional<KnownItems> list_of(const Expr& value) {
    if (const auto* l = std::get_if<ListExpr>(&value.kind)) {
        const bool files = !l->items.empty() && std::all_of(l->items.begin(), l->items.end(), names_a_file);
        return files ? KnownItems::Files : KnownItems::Other;
    }
    if (const auto* call = std::get_if<BuiltinCallExpr>(&value.kind)) {
        switch (call->builtin) {
            case Builtin::ListFiles: return KnownItems::Files;
            case Builtin::Split:
            case Builtin::Keys:
            case Builtin::Values: return KnownItems::Other;
            default: break;
        }
    }
    return std::nullopt;
}

}  // namespace

const CommandInfo* CommandMap::find(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

CommandInfo* CommandMap::find_mut(std::string_view name) {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

bool CommandMap::insert(std::string name, CommandInfo info) {
    if (index_.count(name) != 0) return false;
    index_.emplace(name, entries_.size());
    entries_.emplace_back(std::move(name), std::move(info));
    return true;
}

std::vector<CommandDef> collect_definitions(const StmtList& stmts) {
    std::vector<CommandDef> defs;
    walk_statements(stmts, [&](const Stmt& stmt) {
        if (const auto* f = std::get_if<FunctionStmt>(&stmt.kind))
            defs.push_back(CommandDef{f->name, f->params, stmt.span});
        return true;
    });
    return defs;
}

std::vector<SpannedName> collect_assigned_names(const StmtList& stmts) {
    std::vector<SpannedName> names;
    walk_statements(stmts, [&](const Stmt& stmt) {
        if (const auto* a = std::get_if<AssignStmt>(&stmt.kind)) {
            if (const auto* t = std::get_if<NameTarget>(&a->target)) names.push_back(SpannedName{t->name, t->span});
        } else if (const auto* r = std::get_if<ForRangeStmt>(&stmt.kind)) {
            names.push_back(SpannedName{r->variable, r->variable_span});
        } else if (const auto* e = std::get_if<ForEachStmt>(&stmt.kind)) {
            names.push_back(SpannedName{e->variable, e->variable_span});
        } else if (std::holds_alternative<FunctionStmt>(stmt.kind)) {
            return false;  // a command's names are its own
        }
        return true;
    });
    return names;
}

std::vector<std::pair<std::string, const StmtList*>> collect_command_bodies(const StmtList& stmts) {
    std::vector<std::pair<std::string, const StmtList*>> bodies;
    walk_statements(stmts, [&](const Stmt& stmt) {
        if (const auto* f = std::get_if<FunctionStmt>(&stmt.kind)) bodies.emplace_back(f->name, &f->body);
        return true;
    });
    return bodies;
}

void clear_ask_flag(std::unordered_map<std::string, bool>& flags, const std::string& name) {
    flags[name] = false;
}

void collect_ask_assignments(const StmtList& stmts, std::unordered_map<std::string, bool>& flags) {
    walk_statements(stmts, [&](const Stmt& stmt) {
        if (const auto* a = std::get_if<AssignStmt>(&stmt.kind)) {
            if (const auto* t = std::get_if<NameTarget>(&a->target)) {
                bool from_ask = is_ask_call(a->value) || adds_number_to(a->value, t->name);
                auto [it, added] = flags.emplace(t->name, true);
                it->second = it->second && from_ask;
                (void)added;
            }
        } else if (const auto* u = std::get_if<UpdateStmt>(&stmt.kind)) {
            const auto* t = std::get_if<NameTarget>(&u->target);
            if (t != nullptr && !(u->op == InfixOp::Add && is_number_literal(u->value))) clear_ask_flag(flags, t->name);
        } else if (const auto* r = std::get_if<ForRangeStmt>(&stmt.kind)) {
            clear_ask_flag(flags, r->variable);
        } else if (const auto* e = std::get_if<ForEachStmt>(&stmt.kind)) {
            clear_ask_flag(flags, e->variable);
        } else if (const auto* f = std::get_if<FunctionStmt>(&stmt.kind)) {
            for (const SpannedName& p : f->params) clear_ask_flag(flags, p.name);
        }
        return true;
    });
}

NameTable build_name_table(const StmtList& stmts) {
    NameTable table;
    for (CommandDef& def : collect_definitions(stmts)) {
        if (table.commands.contains(def.name)) continue;  // the first definition wins
        CommandInfo info;
        for (SpannedName& p : def.params) info.params.push_back(std::move(p.name));
        info.number = table.commands.size() + 1;
        info.span = def.span;
        table.commands.insert(std::move(def.name), std::move(info));
    }
    // Sets beside the ordered lists keep a program with many names from taking quadratic time.
    std::unordered_set<std::string> global_set;
    for (SpannedName& assigned : collect_assigned_names(stmts)) {
        if (global_set.insert(assigned.name).second) table.globals.push_back(std::move(assigned));
    }
    // A name assigned anywhere outside command bodies is a global inside every command, so the locals
    // are taken only once every global is known.
    for (const auto& [name, body] : collect_command_bodies(stmts)) {
        CommandInfo* info = table.commands.find_mut(name);
        if (info == nullptr) continue;
        std::vector<std::string> locals;
        std::unordered_set<std::string> taken(info->params.begin(), info->params.end());
        for (SpannedName& assigned : collect_assigned_names(*body)) {
            if (global_set.count(assigned.name) != 0 || !taken.insert(assigned.name).second) continue;
            table.local_spans.emplace(assigned.name, assigned.span);
            locals.push_back(std::move(assigned.name));
        }
        info->locals = std::move(locals);
        // A command with no lines yet is not written: what it gives is not asked.
        info->gives_value = body->empty() || returns_value(*body);
        if (auto shown = last_shown(*body)) {
            info->last_shown = shown->first;
            info->last_shown_value = shown->second;
        }
    }
    return table;
}

std::unordered_set<std::string> build_ask_text_names(const StmtList& stmts) {
    std::unordered_map<std::string, bool> flags;
    collect_ask_assignments(stmts, flags);
    std::unordered_set<std::string> names;
    for (const auto& [name, from_ask] : flags)
        if (from_ask) names.insert(name);
    return names;
}

std::unordered_map<std::string, KnownItems> build_list_names(const StmtList& stmts) {
    std::unordered_map<std::string, KnownItems> lists;
    walk_statements(stmts, [&](const Stmt& stmt) {
        const auto* a = std::get_if<AssignStmt>(&stmt.kind);
        const auto* t = a == nullptr ? nullptr : std::get_if<NameTarget>(&a->target);
        if (t == nullptr) return true;
        if (std::optional<KnownItems> items = list_of(a->value)) {
            auto [it, added] = lists.emplace(t->name, *items);
            if (!added && *items == KnownItems::Other) it->second = KnownItems::Other;
        }
        return true;
    });
    return lists;
}

}  // namespace vexlor
