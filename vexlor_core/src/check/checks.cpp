// The statement and expression checks. One walker does both: it keeps its own stack of pending work
// instead of recursing, so a program nested thousands of levels deep is checked like any other.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "builtins.h"
#include "check/check.h"
#include "check_stop.h"
#include "lexer/lexer.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "messages/hints.h"
#include "messages/render.h"
#include "parser/line.h"
#include "unicode/chars.h"
#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor {

static_assert(kMsgDeletesItemFile == msg::W0007 && kMsgAskTextIsNoYes == msg::W0008 &&
              kMsgBuiltinNoValue == msg::W0009 && kMsgValueNotKept == msg::W0010);

namespace {

using StmtList = std::vector<Stmt>;

// One piece of pending work. The walker takes the newest first, so work that must happen in a given
// order is pushed in reverse.
struct Task {
    enum class Kind : uint8_t {
        Statements,    // list, next index, top-level flag
        Expression,    // expr, flag: its value is not used (a statement of its own)
        AssignTarget,  // target, update flag
        EnterLoop,
        LeaveLoop,
        EnterCommand,  // command
        LeaveCommand,  // the command and loop depth to restore
        AfterBinary,   // expr: the warning about adding to text from ask
        AfterCall,     // expr: the lookup of the called command; flag: its value is not used
    };
    Kind kind;
    const void* node = nullptr;
    size_t index = 0;
    bool flag = false;
    const CommandInfo* command = nullptr;
    uint64_t depth = 0;
};

bool has_japanese_letter(std::string_view word);

// The line a name of the program was made on: a parameter's is its command's.
std::optional<uint64_t> made_on_line(const NameTable& names, const CommandInfo* current, std::string_view name) {
    if (current != nullptr && std::find(current->params.begin(), current->params.end(), name) != current->params.end())
        return current->span.line;
    if (auto local = names.local_spans.find(std::string(name)); current != nullptr && local != names.local_spans.end())
        return local->second.line;
    return global_line(names, name);
}

// Words for "even" and "odd", which the language does not have.
constexpr std::string_view kEvenWords[] = {"even", "偶数", "ぐうすう"};
constexpr std::string_view kOddWords[] = {"odd", "奇数", "きすう"};

class Walker {
public:
    explicit Walker(Checker& checker) : c_(checker) {}

    void run(std::vector<Task> initial) {
        // The initial tasks are given in the order they should run.
        for (size_t i = initial.size(); i-- > 0;) stack_.push_back(initial[i]);
        while (!stack_.empty()) {
            if (check_stop_requested()) return;  // the check gives up; nothing of it is used
            Task task = stack_.back();
            stack_.pop_back();
            step(task);
        }
        drop_notes_said_where_used();
    }

private:
    Checker& c_;
    std::vector<Task> stack_;
    std::vector<Task> batch_;  // tasks of one step, in running order
    // The values of the assignments to names seen so far, with the name and whether the assignment is
    // all its line.
    struct Assigned {
        const std::string* name;
        bool whole_line;
    };
    std::unordered_map<const Expr*, Assigned> assigned_;
    // The last statement of each command's body, with the command's name.
    std::unordered_map<const Stmt*, const std::string*> command_ends_;
    // Notes on the last line of a command that gives nothing, by their place among the diagnostics, and
    // the commands noted where they are used for a value (W0005), whose note shows that line given back.
    std::vector<std::pair<const CommandInfo*, size_t>> command_end_notes_;
    std::unordered_set<const CommandInfo*> noted_where_used_;

    // One mistake, one note: the last line's own note gives way to the note where the command is used.
    void drop_notes_said_where_used() {
        for (size_t k = command_end_notes_.size(); k-- > 0;) {
            const auto [command, at] = command_end_notes_[k];
            if (noted_where_used_.count(command) != 0 && at < c_.diagnostics.size())
                c_.diagnostics.erase(c_.diagnostics.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    static Task statements(const StmtList& list, bool top_level) {
        return Task{Task::Kind::Statements, &list, 0, top_level};
    }
    static Task expression(const Expr& e, bool unused = false) { return Task{Task::Kind::Expression, &e, 0, unused}; }
    static Task target(const Target& t, bool update) { return Task{Task::Kind::AssignTarget, &t, 0, update}; }

    void loop_body(const StmtList& body) {
        batch_.push_back(Task{Task::Kind::EnterLoop});
        batch_.push_back(statements(body, false));
        batch_.push_back(Task{Task::Kind::LeaveLoop});
    }

    void flush_batch() {
        for (size_t i = batch_.size(); i-- > 0;) stack_.push_back(batch_[i]);
        batch_.clear();
    }

    void step(const Task& task) {
        switch (task.kind) {
            case Task::Kind::Statements: {
                const auto& list = *static_cast<const StmtList*>(task.node);
                if (task.index >= list.size()) return;
                Task rest = task;
                rest.index++;
                stack_.push_back(rest);
                statement(list[task.index], task.flag);
                break;
            }
            case Task::Kind::Expression: expr(*static_cast<const Expr*>(task.node), task.flag); break;
            case Task::Kind::AssignTarget: assign_target(*static_cast<const Target*>(task.node), task.flag); break;
            case Task::Kind::EnterLoop: c_.loop_depth++; return;
            case Task::Kind::LeaveLoop: c_.loop_depth--; return;
            case Task::Kind::EnterCommand:
                c_.current_command = task.command;
                c_.loop_depth = 0;
                return;
            case Task::Kind::LeaveCommand:
                c_.current_command = task.command;
                c_.loop_depth = task.depth;
                return;
            case Task::Kind::AfterBinary: after_binary(*static_cast<const Expr*>(task.node)); return;
            case Task::Kind::AfterCall: after_call(*static_cast<const Expr*>(task.node), task.flag); return;
        }
        flush_batch();
    }

    void statement(const Stmt& stmt, bool top_level) {
        const auto& k = stmt.kind;
        if (const auto* s = std::get_if<ExprStmt>(&k)) {
            batch_.push_back(expression(s->expr, true));
            if (const auto* call = std::get_if<BuiltinCallExpr>(&s->expr.kind)) alone_on_its_line(*call, s->expr, stmt);
        } else if (const auto* s = std::get_if<AssignStmt>(&k)) {
            if (const auto* t = std::get_if<NameTarget>(&s->target))
                assigned_[&s->value] = Assigned{&t->name, whole_line(stmt.span)};
            batch_.push_back(expression(s->value));
            batch_.push_back(target(s->target, false));
        } else if (const auto* s = std::get_if<UpdateStmt>(&k)) {
            batch_.push_back(expression(s->value));
            batch_.push_back(target(s->target, true));
            adding_to_ask_text(*s, stmt.span);
        } else if (const auto* s = std::get_if<IfStmt>(&k)) {
            for (const IfBranch& b : s->branches) {
                batch_.push_back(expression(b.cond));
                batch_.push_back(statements(b.body, false));
            }
            if (s->else_body) batch_.push_back(statements(*s->else_body, false));
        } else if (const auto* s = std::get_if<RepeatStmt>(&k)) {
            batch_.push_back(expression(s->count));
            loop_body(s->body);
        } else if (const auto* s = std::get_if<WhileStmt>(&k)) {
            batch_.push_back(expression(s->cond));
            loop_body(s->body);
        } else if (const auto* s = std::get_if<ForRangeStmt>(&k)) {
            batch_.push_back(expression(s->from.get()));
            batch_.push_back(expression(s->to.get()));
            loop_body(s->body);
        } else if (const auto* s = std::get_if<ForEachStmt>(&k)) {
            batch_.push_back(expression(s->iterable.get()));
            loop_body(s->body);
        } else if (const auto* s = std::get_if<ForeverStmt>(&k)) {
            loop_body(s->body);
        } else if (const auto* s = std::get_if<FunctionStmt>(&k)) {
            if (!top_level || c_.current_command != nullptr)
                push_diagnostic(c_.diagnostics, diagnostic_new(kMsgNestedCommand, stmt.span));
            if (!s->body.empty()) command_ends_.emplace(&s->body.back(), &s->name);
            Task enter{Task::Kind::EnterCommand};
            enter.command = c_.names.commands.find(s->name);
            Task leave{Task::Kind::LeaveCommand};
            leave.command = c_.current_command;
            leave.depth = c_.loop_depth;
            batch_.push_back(enter);
            batch_.push_back(statements(s->body, false));
            batch_.push_back(leave);
        } else if (const auto* s = std::get_if<ReturnStmt>(&k)) {
            if (c_.current_command == nullptr)
                push_diagnostic(c_.diagnostics,
                                diagnostic_new(kMsgOutsideCommand, stmt.span, {lang_text("返す", "return", c_.lang)}));
            if (s->value) batch_.push_back(expression(*s->value));
        } else if (std::holds_alternative<BreakStmt>(k)) {
            if (c_.loop_depth == 0)
                push_diagnostic(c_.diagnostics,
                                diagnostic_new(kMsgOutsideLoop, stmt.span, {lang_text("ぬける", "break", c_.lang)}));
        } else if (std::holds_alternative<ContinueStmt>(k)) {
            if (c_.loop_depth == 0)
                push_diagnostic(c_.diagnostics,
                                diagnostic_new(kMsgOutsideLoop, stmt.span, {lang_text("つぎへ", "continue", c_.lang)}));
        }
    }

    void assign_target(const Target& t, bool update) {
        if (const auto* n = std::get_if<NameTarget>(&t)) {
            // An assignment makes its name; an update needs one that exists.
            if (update) check_name(c_, n->name, n->span, NameUse::Target);
        } else if (const auto* p = std::get_if<PropTarget>(&t)) {
            batch_.push_back(expression(p->object.get()));
        } else if (const auto* i = std::get_if<IndexTarget>(&t)) {
            batch_.push_back(expression(i->object.get()));
            batch_.push_back(expression(i->index.get()));
        }
    }

    void expr(const Expr& e, bool unused) {
        const auto& k = e.kind;
        if (const auto* t = std::get_if<TemplateExpr>(&k)) {
            for (const TemplateSegment& seg : t->segments)
                if (const auto* part = std::get_if<ExprSegment>(&seg)) batch_.push_back(expression(*part->expr));
        } else if (const auto* l = std::get_if<ListExpr>(&k)) {
            for (const Expr& item : l->items) batch_.push_back(expression(item));
        } else if (const auto* t = std::get_if<TableExpr>(&k)) {
            for (const TableEntry& entry : t->entries) batch_.push_back(expression(entry.value));
        } else if (const auto* n = std::get_if<NameExpr>(&k)) {
            check_name(c_, n->name, e.span);
            // A command without parameters named alone is called.
            const CommandInfo* command = c_.knows(n->name) ? nullptr : c_.names.commands.find(n->name);
            if (!unused && command != nullptr && command->params.empty()) gives_nothing(command, n->name, e.span);
        } else if (const auto* u = std::get_if<UnaryExpr>(&k)) {
            batch_.push_back(expression(*u->operand));
        } else if (const auto* p = std::get_if<ParenExpr>(&k)) {
            batch_.push_back(expression(*p->inner));
        } else if (const auto* p = std::get_if<PropExpr>(&k)) {
            // notes.txt without quotes: one report under the whole of it.
            if (names_a_file(c_, *p)) {
                check_name(c_, std::get<NameExpr>(p->object->kind).name, e.span, NameUse::FileName, text_at(e.span));
            } else {
                batch_.push_back(expression(*p->object));
            }
        } else if (const auto* i = std::get_if<IndexExpr>(&k)) {
            batch_.push_back(expression(*i->object));
            batch_.push_back(expression(*i->index));
        } else if (const auto* b = std::get_if<BuiltinCallExpr>(&k)) {
            if (!unused) gives_no_value(*b, e);
            for (const auto& slot : b->slots)
                if (slot) batch_.push_back(expression(*slot));
            for (const Expr& arg : b->rest) batch_.push_back(expression(arg));
        } else if (const auto* b = std::get_if<BinaryExpr>(&k)) {
            if (dashed_name(e, *b) || parity_word(e, *b)) return;
            batch_.push_back(expression(*b->left));
            batch_.push_back(expression(*b->right));
            if (b->op == InfixOp::Add) batch_.push_back(Task{Task::Kind::AfterBinary, &e});
            if (b->op == InfixOp::Eq || b->op == InfixOp::Ne) compared_with_yes_or_no(*b, e);
        } else if (const auto* call = std::get_if<CallExpr>(&k)) {
            for (const Expr& arg : call->args) batch_.push_back(expression(arg));
            batch_.push_back(Task{Task::Kind::AfterCall, &e, 0, unused});
        }
    }

    // Two names written with "-" between them and no space (high-score) where one of them was never
    // made: one name meant, which cannot hold "-". One report under the whole of it, offering the name
    // joined by "_" where the program made that.
    bool dashed_name(const Expr& e, const BinaryExpr& b) {
        const auto* left = std::get_if<NameExpr>(&b.left->kind);
        const auto* right = std::get_if<NameExpr>(&b.right->kind);
        if (b.op != InfixOp::Sub || left == nullptr || right == nullptr || b.left->span.line != b.right->span.line ||
            b.left->span.col_end + 1 != b.right->span.col_start)
            return false;
        if ((c_.knows(left->name) || c_.names.commands.contains(left->name)) &&
            (c_.knows(right->name) || c_.names.commands.contains(right->name)))
            return false;
        const std::string joined = left->name + "_" + right->name;
        CheckDiagnostic d = diagnostic_new(kMsgNameNotMade, e.span, {left->name + "-" + right->name});
        if (c_.knows(joined)) {
            d.suggestion = format_suggestion(joined, made_on_line(c_.names, c_.current_command, joined), c_.lang);
            d.hint = std::string(typo_hint(c_.lang));
        } else {
            d.hint = std::string(kDashNameKey) + joined;
        }
        push_diagnostic(c_.diagnostics, std::move(d));
        return true;
    }

    // A number compared with "even" or "odd" (偶数, 奇数) where no such name was made: the language has
    // no such word, and the remainder of dividing by 2 says it. One report under the comparison, whose
    // example is the comparison written so.
    bool parity_word(const Expr& e, const BinaryExpr& b) {
        const auto* word = std::get_if<NameExpr>(&b.right->kind);
        if (b.op != InfixOp::Eq || word == nullptr || c_.knows(word->name) || c_.names.commands.contains(word->name))
            return false;
        const auto even = std::find(std::begin(kEvenWords), std::end(kEvenWords), word->name) != std::end(kEvenWords);
        const auto odd = std::find(std::begin(kOddWords), std::end(kOddWords), word->name) != std::end(kOddWords);
        const std::string value = text_at(b.left->span);
        if ((!even && !odd) || value.empty()) return false;
        batch_.push_back(expression(*b.left));
        const std::string written = value + (even ? " % 2 == 0" : " % 2 == 1");
        std::string hint = c_.lang == Lang::En
                               ? "Vexlor has no word for it: a number is " + std::string(even ? "even" : "odd") +
                                     " when the remainder of dividing it by 2 is " + (even ? "0" : "1") + ". Write it like \"" +
                                     written + "\"."
                               : "Vexlor にはその言葉はありません。2 で割ったあまりが " + std::string(even ? "0" : "1") + " なら" +
                                     (even ? "偶数" : "奇数") + "です。「" + written + "」のように書いてください。";
        push_diagnostic(c_.diagnostics, diagnostic_with_hint(diagnostic_new(kMsgNameNotMade, e.span, {word->name}), hint));
        return true;
    }

    static bool is_number_literal(const Expr& e) {
        return std::holds_alternative<IntExpr>(e.kind) || std::holds_alternative<FloatExpr>(e.kind);
    }

    const std::string* ask_text_name(const Expr& e) const {
        const auto* n = std::get_if<NameExpr>(&e.kind);
        if (n == nullptr || c_.ask_text_names.count(n->name) == 0) return nullptr;
        return &n->name;
    }

    // "21" + 1 gives "211": warn where a literal number is added to what the user typed.
    void after_binary(const Expr& e) {
        const auto& b = std::get<BinaryExpr>(e.kind);
        const std::string* name = nullptr;
        if (is_number_literal(*b.left) && !is_number_literal(*b.right)) name = ask_text_name(*b.right);
        else if (is_number_literal(*b.right) && !is_number_literal(*b.left)) name = ask_text_name(*b.left);
        if (name != nullptr) push_diagnostic(c_.diagnostics, diagnostic_new(kMsgAskTextPlus, e.span, {*name}));
    }

    // "n += 1", "add 1 to n" and "n を 1 増やす" join the text as "+" does.
    void adding_to_ask_text(const UpdateStmt& s, Span span) {
        const auto* n = std::get_if<NameTarget>(&s.target);
        if (s.op != InfixOp::Add || n == nullptr || !is_number_literal(s.value) || c_.ask_text_names.count(n->name) == 0)
            return;
        push_diagnostic(c_.diagnostics, diagnostic_new(kMsgAskTextPlus, span, {n->name}));
    }

    // The source text under a span of one line; empty where the lines are not known.
    std::string text_at(Span span) const {
        if (span.line == 0 || span.line > c_.lines.size() || span.col_start == 0 || span.col_end < span.col_start)
            return {};
        const std::u32string line = utf8_decode(c_.lines[span.line - 1]);
        if (span.col_end - 1 > line.size()) return {};
        return utf8_encode(std::u32string_view(line).substr(span.col_start - 1, span.col_end - span.col_start));
    }

    // A command used for its value that has no return with a value gives nothing. When its last line
    // shows a value, that is most likely the value it was meant to give back.
    void gives_nothing(const CommandInfo* info, const std::string& name, Span span) {
        if (info == nullptr || info->gives_value) return;
        noted_where_used_.insert(info);
        std::string hint;
        const std::string shown = info->last_shown ? text_at(*info->last_shown) : std::string();
        const std::string value = info->last_shown_value ? text_at(*info->last_shown_value) : std::string();
        if (!shown.empty() && !value.empty()) {
            const std::string line = std::to_string(info->last_shown->line);
            hint = c_.lang == Lang::En ? "To give the value back, write \"return " + value + "\" in place of \"" + shown +
                                             "\" (line " + line + ")."
                                       : "値を返すには、" + line + " 行目の「" + shown + "」のかわりに「" + value +
                                             " を返す」と書きます。";
        } else {
            hint = c_.lang == Lang::En ? "Give the value back from \"" + name + "\" with \"return\" and the value."
                                       : "「" + name + "」の中で、返す値を「… を返す」と書きます。";
        }
        push_diagnostic(c_.diagnostics, diagnostic_new(kMsgGivesNothing, span, {name, hint}));
    }

    // The code of a line: without its indentation, its comment and the blanks around them.
    static std::string code_of(std::string_view line) {
        const std::u32string code = utf8_decode(strip_comment(line));
        size_t from = 0;
        size_t to = code.size();
        while (from < to && unicode::is_white_space(code[from])) ++from;
        while (to > from && unicode::is_white_space(code[to - 1])) --to;
        return utf8_encode(std::u32string_view(code).substr(from, to - from));
    }
    std::string line_code(uint64_t line) const {
        if (line == 0 || line > c_.lines.size()) return {};
        return code_of(c_.lines[line - 1]);
    }

    // Whether a statement is all the code of its line, which a hint may then show written another way.
    bool whole_line(Span span) const {
        const std::string code = line_code(span.line);
        return !code.empty() && text_at(span) == code;
    }

    // The code of a line with the text under a span of it replaced.
    std::string line_code_with(Span span, std::string_view put) const {
        if (span.line == 0 || span.line > c_.lines.size() || span.col_start == 0) return {};
        std::u32string line = utf8_decode(c_.lines[span.line - 1]);
        if (span.col_end < span.col_start || span.col_end - 1 > line.size()) return {};
        line.replace(span.col_start - 1, span.col_end - span.col_start, utf8_decode(put));
        return code_of(utf8_encode(line));
    }

    // The builtin's word as the call writes it ("print", "表示", "分けて"), and whether the call is written
    // in the English order, its word first.
    struct Written {
        std::string word;
        bool english = false;
    };
    Written written_word(const BuiltinDef& def, Span span) const {
        const std::string text = text_at(span);
        for (std::string_view en : def.en_names) {
            if (text.size() < en.size() || !equals_ignoring_ascii_case(std::string_view(text).substr(0, en.size()), en)) continue;
            if (text.size() == en.size() || !is_ascii_alnum(static_cast<unsigned char>(text[en.size()])))
                return Written{text.substr(0, en.size()), true};
        }
        // A Japanese call ends with its verb (or starts with it): the one found latest in the text.
        std::string_view verb;
        size_t verb_end = 0;
        for (std::string_view ja : def.ja_verbs) {
            const size_t at = text.rfind(ja);
            if (at == std::string::npos) continue;
            if (verb.empty() || at + ja.size() > verb_end || (at + ja.size() == verb_end && ja.size() > verb.size())) {
                verb = ja;
                verb_end = at + ja.size();
            }
        }
        if (!verb.empty()) return Written{std::string(verb), false};
        const bool english = !has_japanese_letter(text);
        return Written{std::string(english ? builtin_phrase_en(def.id) : builtin_phrase_ja(def.id)), english};
    }

    // A builtin that only gives a value, alone on its line: what it gives is lost. As the last line of a
    // command that gives nothing back, it was meant to be given back; where it makes its first value anew
    // and that value is a name, keeping it there is what the line meant ("upper name"). A delete of an
    // item of a list is looked at too.
    void alone_on_its_line(const BuiltinCallExpr& call, const Expr& e, const Stmt& stmt) {
        const Span statement = stmt.span;
        const BuiltinDef& def = builtin_info(call.builtin);
        if (call.builtin == Builtin::Delete) {
            deletes_an_item(call, e, statement);
            return;
        }
        if (def.effect != BuiltinEffect::Gives && def.effect != BuiltinEffect::Remakes) return;
        const Written written = written_word(def, e.span);
        const Expr* first = call.slots.empty() || !call.slots[0] ? nullptr : &*call.slots[0];
        const auto* name = first == nullptr ? nullptr : std::get_if<NameExpr>(&first->kind);
        auto command_end = command_ends_.find(&stmt);
        std::string hint;
        if (command_end != command_ends_.end() && c_.current_command != nullptr && !c_.current_command->gives_value &&
            whole_line(statement)) {
            const std::string& command = *command_end->second;
            const std::string code = line_code(statement.line);
            const std::string example = written.english ? "return " + code : code + " を返す";
            hint = c_.lang == Lang::En ? "To give it back from \"" + command + "\", write the line like this: " + example
                                       : "「" + command + "」から返すには、この行を次のように書きます：" + example;
            command_end_notes_.emplace_back(c_.current_command, c_.diagnostics.size());
        } else if (def.effect == BuiltinEffect::Remakes && name != nullptr && whole_line(statement)) {
            const std::string example = name->name + " = " + line_code(statement.line);
            hint = c_.lang == Lang::En
                       ? "To keep it in \"" + name->name + "\", write the line like this: " + example
                       : "「" + name->name + "」に入れておくには、この行を次のように書きます：" + example;
        } else {
            hint = lang_text("残しておくには前に「名前 =」を書き、画面に出すには「表示」を使います。",
                             "To keep it, write a name and \"=\" before it; to show it, use \"say\".", c_.lang);
        }
        push_diagnostic(c_.diagnostics, diagnostic_new(kMsgValueNotKept, e.span, {written.word, hint}));
    }

    // "delete items[2]", "くだもの の 最後 を消す": delete moves the file that the item names to the trash,
    // which a list of anything but files was not meant for; the item was meant to leave the list.
    void deletes_an_item(const BuiltinCallExpr& call, const Expr& e, Span statement) {
        if (call.slots.empty() || !call.slots[0]) return;
        const Expr& item = *call.slots[0];
        const Expr* list = nullptr;
        const Expr* position = nullptr;
        std::optional<Builtin> end;
        if (const auto* i = std::get_if<IndexExpr>(&item.kind)) {
            list = &i->object.get();
            position = &i->index.get();
        } else if (const auto* b = std::get_if<BuiltinCallExpr>(&item.kind);
                   b != nullptr && (b->builtin == Builtin::First || b->builtin == Builtin::Last) && !b->slots.empty() &&
                   b->slots[0]) {
            list = &*b->slots[0];
            end = b->builtin;
        } else if (const auto* p = std::get_if<PropExpr>(&item.kind)) {
            // "くだもの の 最後", "items.last": a property that names the builtin.
            const Builtin named = builtin_by_name(p->name);
            if (named == Builtin::First || named == Builtin::Last) {
                list = &p->object.get();
                end = named;
            }
        }
        const auto* list_name = list == nullptr ? nullptr : std::get_if<NameExpr>(&list->kind);
        if (list_name == nullptr) return;
        auto known = c_.list_names.find(list_name->name);
        if (known == c_.list_names.end() || known->second == KnownItems::Files) return;
        const Written written = written_word(builtin_info(Builtin::Delete), e.span);
        const std::string list_text = text_at(list->span);
        std::string example;
        if (written.english) {
            std::string at = end == Builtin::First ? "1" : end == Builtin::Last ? "(length of " + list_text + ")" : "";
            if (position != nullptr) {
                at = text_at(position->span);
                if (!std::holds_alternative<IntExpr>(position->kind) && !std::holds_alternative<NameExpr>(position->kind))
                    at = "(" + at + ")";
            }
            example = "remove item " + at + " from " + list_text;
        } else {
            std::string at = end == Builtin::First ? "1番目" : end == Builtin::Last ? "(" + list_text + " の 長さ)番目" : "";
            if (position != nullptr) {
                at = text_at(position->span);
                if (std::holds_alternative<IntExpr>(position->kind)) {
                    at += "番目";
                } else if (std::holds_alternative<NameExpr>(position->kind)) {
                    at += " 番目";
                } else {
                    at = "(" + at + ")番目";
                }
            }
            example = list_text + " から " + at + " を消す";
        }
        std::string hint;
        if (whole_line(statement)) {
            hint = c_.lang == Lang::En ? "To take the item out of the list, write the line like this: " + example
                                       : "リストから項目を取りのぞくには、この行を次のように書きます：" + example;
        } else {
            hint = c_.lang == Lang::En ? "To take the item out of the list, write \"" + example + "\" in its place."
                                       : "リストから項目を取りのぞくには、かわりに「" + example + "」と書きます。";
        }
        push_diagnostic(c_.diagnostics, diagnostic_new(kMsgDeletesItemFile, e.span, {written.word, list_text, hint}));
    }

    // A builtin that gives nothing, used for its value: "name = say "What is your name?"" asked a
    // question, and was meant to keep the answer.
    void gives_no_value(const BuiltinCallExpr& call, const Expr& e) {
        const BuiltinDef& def = builtin_info(call.builtin);
        if (def.gives_value || def.effect != BuiltinEffect::Acts) return;
        const Written written = written_word(def, e.span);
        std::string hint;
        auto assigned = assigned_.find(&e);
        const Expr* question = call.builtin == Builtin::Say && call.rest.empty() && call.slots.size() == 1 && call.slots[0]
                                   ? &*call.slots[0]
                                   : nullptr;
        if (question != nullptr && is_question(*question) && assigned != assigned_.end() && assigned->second.whole_line) {
            const std::string& name = *assigned->second.name;
            const std::string asked = text_at(question->span);
            const std::string example = written.english ? name + " = ask " + asked : name + " = " + asked + "と聞く";
            hint = c_.lang == Lang::En ? "To ask a question and keep the answer, write the line like this: " + example
                                       : "質問して答えを受け取るには、この行を次のように書きます：" + example;
        }
        push_diagnostic(c_.diagnostics, diagnostic_new(kMsgBuiltinNoValue, e.span, {written.word, hint}));
    }

    // A text written as a question or a prompt: it ends with "?" or ":".
    static bool is_question(const Expr& e) {
        const auto* t = std::get_if<TemplateExpr>(&e.kind);
        if (t == nullptr || t->segments.empty()) return false;
        const auto* last = std::get_if<LiteralSegment>(&t->segments.back());
        if (last == nullptr) return false;
        std::u32string text = utf8_decode(last->text);
        while (!text.empty() && unicode::is_white_space(text.back())) text.pop_back();
        if (text.empty()) return false;
        const char32_t c = text.back();
        return c == U'?' || c == U'？' || c == U':' || c == U'：';
    }

    // What the user typed at an ask compared with yes or no: a text never equals a yes/no value, so the
    // comparison always comes out the same. The word was meant as the text typed, in quotes.
    void compared_with_yes_or_no(const BinaryExpr& b, const Expr& e) {
        const Expr* text = nullptr;
        const Expr* yes_no = nullptr;
        if (std::holds_alternative<BoolExpr>(b.right->kind)) {
            text = &b.left.get();
            yes_no = &b.right.get();
        } else if (std::holds_alternative<BoolExpr>(b.left->kind)) {
            text = &b.right.get();
            yes_no = &b.left.get();
        }
        if (text == nullptr) return;
        const std::string* name = ask_text_name(*text);
        if (name == nullptr) return;
        const std::string word = text_at(yes_no->span);
        if (word.empty()) return;
        // The quotes of the language the word is written in.
        const bool japanese = has_japanese_letter(word);
        const std::string example = line_code_with(yes_no->span, japanese ? "「" + word + "」" : "\"" + word + "\"");
        const std::string hint =
            c_.lang == Lang::En
                ? "To compare it with what was typed, put the word in quotes and write the line like this: " + example
                : std::string("入力された言葉と比べるには、その言葉を") + (japanese ? "「」" : " \"\" ") +
                      "で囲んで文字にします。この行を次のように書きます：" + example;
        push_diagnostic(c_.diagnostics, diagnostic_new(kMsgAskTextIsNoYes, e.span, {*name, word, hint}));
    }

    void after_call(const Expr& e, bool unused) {
        const auto& call = std::get<CallExpr>(e.kind);
        if (const CommandInfo* info = c_.names.commands.find(call.name)) {
            if (call.args.size() != info->params.size()) {
                push_diagnostic(c_.diagnostics,
                                diagnostic_new(kMsgWrongArgCount, e.span,
                                               {call.name, std::to_string(info->params.size()),
                                                std::to_string(call.args.size())}));
            } else if (!unused) {
                gives_nothing(info, call.name, e.span);
            }
            return;
        }
        if (call.args.empty() && c_.knows(call.name)) {
            std::string hint = c_.lang == Lang::En ? "To show it, write \"say " + call.name + "\"."
                                                   : "表示したいときは「" + call.name + " を表示」と書きます。";
            push_diagnostic(c_.diagnostics, diagnostic_with_hint(diagnostic_new(kMsgNothingToDo, e.span), hint));
            return;
        }
        // The report stands under the name, which its suggestion replaces, not under the whole call. Its
        // "Did you mean" is chosen once the whole line is known, and a word that leaves a loop or a
        // command only where there is one to leave.
        const Span name{e.span.line, e.span.col_start, e.span.col_start + utf8_length(call.name)};
        push_diagnostic(c_.diagnostics,
                        diagnostic_new(kMsgNoSuchCommand, name, {call.name, where_key(c_.loop_depth > 0, c_.current_command != nullptr)}));
    }
};

bool list_has(std::span<const std::string_view> list, std::string_view word) {
    for (std::string_view w : list)
        if (w == word) return true;
    return false;
}

// A builtin without parameters that gives a value may stand alone as a name (today, now).
bool is_bare_builtin_value(std::string_view name) {
    for (const BuiltinDef& def : BUILTINS) {
        if (def.params.empty() && def.gives_value &&
            (list_has(def.ja_nouns.span(), name) || list_has(def.en_names.span(), name)))
            return true;
    }
    return false;
}

bool has_japanese_letter(std::string_view word) {
    size_t i = 0;
    while (i < word.size()) {
        char32_t c = utf8_next(word, i);
        if (is_hiragana(c) || is_katakana(c) || is_kanji(c)) return true;
    }
    return false;
}

std::optional<uint64_t> line_of(Span span) { return span.line; }

// To make the name first; where it may have been meant as text, to quote it instead.
std::string quote_hint(std::string_view name, bool may_be_text, Lang lang) {
    std::string n(name);
    if (lang == Lang::En) {
        std::string hint = "Make it first, like \"" + n + " = ...\".";
        if (may_be_text) hint += " If you meant text, put it in quotes: \"" + n + "\".";
        return hint;
    }
    std::string hint = "使う前に「" + n + " = …」のように作ってください。";
    if (may_be_text) hint += "文字のつもりなら「" + n + "」のように かぎかっこ で囲みます。";
    return hint;
}

// The hint of a name that was never made, for the mistake it most likely is; none keeps the
// catalogue's hint. Beside a "Did you mean" the hint never says to make the misspelt name.
std::optional<std::string> name_hint(std::string_view name, const std::optional<Candidate>& near_variable,
                                     bool has_suggestion, bool may_be_text, Lang lang) {
    if (near_variable && fold_word(near_variable->word) == fold_word(name)) {
        return lang_text("ひらがなとカタカナ、大文字と小文字がちがうと、別の名前になります。作ったときと同じ書き方にしてください。",
                         "Upper and lower case (or hiragana and katakana) make a different name. Write it the same way as when you made it.",
                         lang);
    }
    if (is_kanji_numeral(name)) {
        if (auto value = kanji_numeral_value(name)) {
            std::string n(name), v = std::to_string(*value);
            if (lang == Lang::En) return "Write numbers with digits: " + v + " instead of \"" + n + "\".";
            return "数は数字で書きます。「" + n + "」ではなく「" + v + "」と書いてください。";
        }
    }
    const std::string_view joined_words = "言葉がくっついているときは、間に空白を入れると区切れます。";
    if (utf8_length(name) < 4 || !has_japanese_letter(name)) {
        if (!has_suggestion) return quote_hint(name, may_be_text, lang);
        return std::string(typo_hint(lang));
    }
    if (!has_suggestion && is_hiragana_word(name)) return quote_hint(name, may_be_text, lang);
    if (has_suggestion) {
        std::string hint(typo_hint(lang));
        if (lang == Lang::Ja) hint += joined_words;
        return hint;
    }
    if (lang == Lang::Ja) return "使う前に「" + std::string(name) + " = …」のように作ってください。" + std::string(joined_words);
    return std::nullopt;
}

}  // namespace

void check_statements(Checker& checker, const StmtList& stmts, bool top_level) {
    Walker(checker).run({Task{Task::Kind::Statements, &stmts, 0, top_level}});
}

void check_loop_body(Checker& checker, const StmtList& body) {
    Walker(checker).run({Task{Task::Kind::EnterLoop}, Task{Task::Kind::Statements, &body, 0, false},
                         Task{Task::Kind::LeaveLoop}});
}

void check_target(Checker& checker, const Target& target, bool update) {
    Walker(checker).run({Task{Task::Kind::AssignTarget, &target, 0, update}});
}

void check_expr(Checker& checker, const Expr& expr) { Walker(checker).run({Task{Task::Kind::Expression, &expr}}); }

void check_duplicate_commands(Checker& checker, const StmtList& stmts) {
    std::unordered_map<std::string, Span> first;
    for (const CommandDef& def : collect_definitions(stmts)) {
        auto [it, added] = first.emplace(def.name, def.span);
        if (!added)
            push_diagnostic(checker.diagnostics, diagnostic_new(kMsgCommandTwice, def.span,
                                                                {def.name, std::to_string(it->second.line)}));
    }
}

bool is_known_name(const NameTable& names, const CommandInfo* current, std::string_view name) {
    if (current != nullptr &&
        (string_slice_contains(current->params, name) || string_slice_contains(current->locals, name)))
        return true;
    return spanned_names_contain(names.globals, name) || is_bare_builtin_value(name);
}

Checker::Checker(const NameTable& table, std::unordered_set<std::string> ask_names, Lang language)
    : names(table), ask_text_names(std::move(ask_names)), lang(language) {
    for (const SpannedName& g : names.globals) global_set_.insert(g.name);
}

bool Checker::knows(std::string_view name) {
    if (current_command != nullptr) {
        if (local_set_owner_ != current_command) {
            local_set_.clear();
            local_set_.insert(current_command->params.begin(), current_command->params.end());
            local_set_.insert(current_command->locals.begin(), current_command->locals.end());
            local_set_owner_ = current_command;
        }
        if (local_set_.count(name) != 0) return true;
    }
    return global_set_.count(name) != 0 || is_bare_builtin_value(name);
}

namespace {

std::vector<Candidate> local_candidates(const NameTable& names, const CommandInfo& command) {
    std::vector<Candidate> out;
    for (const std::string& p : command.params) out.push_back(Candidate{p, line_of(command.span)});
    for (const std::string& l : command.locals) {
        auto it = names.local_spans.find(l);
        out.push_back(Candidate{l, it == names.local_spans.end() ? std::nullopt : line_of(it->second)});
    }
    return out;
}

std::vector<Candidate> global_candidates(const NameTable& names) {
    std::vector<Candidate> out;
    for (const SpannedName& g : names.globals) out.push_back(Candidate{g.name, line_of(g.span)});
    return out;
}

// Made when first asked for, then kept in the table's cache.
template <typename Make>
const WordIndex& indexed(std::unique_ptr<WordIndex>& slot, Make make) {
    if (!slot) slot = std::make_unique<WordIndex>(make());
    return *slot;
}

// The builtins that may stand alone as a name, then every command: what a name may have meant when no
// variable is near it.
const WordIndex& bare_index(const NameTable& names) {
    return indexed(names.suggestions.get().bare, [&] {
        std::vector<Candidate> out;
        for (const BuiltinDef& def : BUILTINS) {
            if (!def.params.empty()) continue;
            for (std::string_view w : def.ja_nouns) out.push_back(Candidate{std::string(w), std::nullopt});
            for (std::string_view w : def.en_names) out.push_back(Candidate{std::string(w), std::nullopt});
        }
        for (const auto& [command, info] : names.commands) out.push_back(Candidate{command, line_of(info.span)});
        return out;
    });
}

std::optional<Candidate> closest_in(const WordIndex& index, std::string_view word) {
    std::optional<WordIndex::Match> match = index.closest(word);
    if (!match) return std::nullopt;
    return index[match->position];
}

}  // namespace

std::vector<Candidate> collect_candidates(const NameTable& names, const CommandInfo* current) {
    std::vector<Candidate> out;
    if (current != nullptr) out = local_candidates(names, *current);
    for (Candidate& g : global_candidates(names)) out.push_back(std::move(g));
    return out;
}

std::optional<Candidate> closest_name(const NameTable& names, const CommandInfo* current, std::string_view word) {
    SuggestionIndexes& indexes = names.suggestions.get();
    std::optional<WordIndex::Match> best;
    const WordIndex* best_in = nullptr;
    // The command's own names come first in the list: on equal distance they win.
    if (current != nullptr) {
        const WordIndex& locals = indexed(indexes.locals[current], [&] { return local_candidates(names, *current); });
        best = locals.closest(word);
        if (best) best_in = &locals;
    }
    const WordIndex& globals = indexed(indexes.globals, [&] { return global_candidates(names); });
    std::optional<WordIndex::Match> global = globals.closest(word);
    if (global && (!best || global->distance < best->distance)) {
        best = global;
        best_in = &globals;
    }
    if (!best) return std::nullopt;
    return (*best_in)[best->position];
}

namespace {

template <typename Make>
const std::unordered_map<std::string_view, uint64_t>& made_lines(
    std::unique_ptr<std::unordered_map<std::string_view, uint64_t>>& slot, Make make) {
    if (!slot) slot = std::make_unique<std::unordered_map<std::string_view, uint64_t>>(make());
    return *slot;
}

std::optional<uint64_t> line_in(const std::unordered_map<std::string_view, uint64_t>& lines, std::string_view name) {
    auto it = lines.find(name);
    if (it == lines.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<uint64_t> global_line(const NameTable& names, std::string_view name) {
    return line_in(made_lines(names.suggestions.get().global_lines, [&] {
                       std::unordered_map<std::string_view, uint64_t> lines;
                       count_program_names_walked(names.globals.size());
                       for (const SpannedName& g : names.globals) lines.emplace(g.name, g.span.line);
                       return lines;
                   }),
                   name);
}

std::optional<uint64_t> parameter_line(const NameTable& names, std::string_view name) {
    return line_in(made_lines(names.suggestions.get().parameter_lines, [&] {
                       std::unordered_map<std::string_view, uint64_t> lines;
                       for (const auto& [command, info] : names.commands) {
                           count_program_names_walked(info.params.size());
                           for (const std::string& p : info.params) {
                               auto [it, added] = lines.emplace(p, info.span.line);
                               if (!added) it->second = std::min(it->second, info.span.line);
                           }
                       }
                       return lines;
                   }),
                   name);
}

const NameSet& command_name_set(const NameTable& names) {
    std::unique_ptr<NameSet>& slot = names.suggestions.get().command_names;
    if (!slot) {
        slot = std::make_unique<NameSet>();
        count_program_names_walked(names.commands.size());
        for (const auto& [command, info] : names.commands) slot->emplace(command);
    }
    return *slot;
}

namespace {

// The words of the language that a command's name may be written for: the builtins' words and the
// keywords of both languages (one-letter keywords would match almost any short word).
const std::vector<Candidate>& words_of_the_language() {
    static const std::vector<Candidate> words = [] {
        std::vector<Candidate> out;
        for (const BuiltinDef& def : BUILTINS) {
            for (std::string_view w : def.ja_verbs) out.push_back(Candidate{std::string(w), std::nullopt});
            for (std::string_view w : def.en_names) out.push_back(Candidate{std::string(w), std::nullopt});
            for (std::string_view w : def.ja_nouns) out.push_back(Candidate{std::string(w), std::nullopt});
            for (std::string_view w : def.en_of_names) out.push_back(Candidate{std::string(w), std::nullopt});
        }
        for (const KeywordWord& k : JA_KEYWORDS)
            if (utf8_length(k.word) >= 2) out.push_back(Candidate{std::string(k.word), std::nullopt});
        for (const KeywordWord& k : EN_KEYWORDS)
            if (utf8_length(k.word) >= 2) out.push_back(Candidate{std::string(k.word), std::nullopt});
        return out;
    }();
    return words;
}

// Commands, then the language's words.
const WordIndex& command_word_index(const NameTable& names) {
    return indexed(names.suggestions.get().command_words, [&] {
        std::vector<Candidate> candidates;
        for (const auto& [command, info] : names.commands) candidates.push_back(Candidate{command, line_of(info.span)});
        const std::vector<Candidate>& words = words_of_the_language();
        candidates.insert(candidates.end(), words.begin(), words.end());
        return candidates;
    });
}

}  // namespace

std::optional<Candidate> closest_command_word(std::string_view name, const NameTable& names) {
    return closest_in(command_word_index(names), name);
}

std::vector<Candidate> command_words_near(std::string_view name, const NameTable& names) {
    std::vector<Candidate> near;
    auto add = [&](const Candidate& c) {
        if (std::none_of(near.begin(), near.end(), [&](const Candidate& n) { return n.word == c.word; })) near.push_back(c);
    };
    // The language's other forms of the word come before words of another meaning: 抜け is 抜ける,
    // although 聞け is as near.
    for (const Candidate& w : words_of_the_language())
        if (other_form_of(name, w.word)) add(w);
    const WordIndex& index = command_word_index(names);
    for (const WordIndex::Match& m : index.within(name)) add(index[m.position]);
    return near;
}

std::string where_key(bool in_loop, bool in_command) {
    std::string key(kWhereKey);
    if (in_loop) key += 'l';
    if (in_command) key += 'c';
    return key;
}

namespace {

// Whether the line holds a text in quotes: whoever wrote it knows how to write text, so a bare word
// on it was meant as a name.
bool quotes_text(const Checker& checker, uint64_t line) {
    if (line == 0 || line > checker.lines.size()) return false;
    const std::string_view text = strip_comment(checker.lines[line - 1]);
    return text.find('"') != std::string_view::npos || text.find("「") != std::string_view::npos;
}

// Whether a name the program made is one edit from the word, however short: a misspelling of it is
// likelier than text left without quotes.
bool near_a_made_name(const NameTable& names, const CommandInfo* current, std::string_view word) {
    SuggestionIndexes& indexes = names.suggestions.get();
    if (current != nullptr &&
        !indexed(indexes.locals[current], [&] { return local_candidates(names, *current); }).within(word, 1).empty())
        return true;
    return !indexed(indexes.globals, [&] { return global_candidates(names); }).within(word, 1).empty();
}

// The expressions a line holds, each with those inside it; and whether the line gives a name its own
// value.
struct LineExprs {
    std::vector<const Expr*> all;
    bool assigns_itself = false;
};

void add_statement(const Stmt& stmt, LineExprs& out) {
    if (const auto* s = std::get_if<ExprStmt>(&stmt.kind)) {
        out.all.push_back(&s->expr);
    } else if (const auto* s = std::get_if<AssignStmt>(&stmt.kind)) {
        out.all.push_back(&s->value);
        const auto* target = std::get_if<NameTarget>(&s->target);
        const auto* value = std::get_if<NameExpr>(&s->value.kind);
        if (target && value && target->name == value->name) out.assigns_itself = true;
    } else if (const auto* s = std::get_if<UpdateStmt>(&stmt.kind)) {
        out.all.push_back(&s->value);
    } else if (const auto* s = std::get_if<ReturnStmt>(&stmt.kind)) {
        if (s->value) out.all.push_back(&*s->value);
    }
}

LineExprs exprs_of(const LineContent& content) {
    LineExprs out;
    if (const auto* c = std::get_if<IfOpener>(&content)) {
        out.all.push_back(&c->cond);
        if (c->inline_stmt) add_statement(*c->inline_stmt, out);
    } else if (const auto* c = std::get_if<ElseIfLine>(&content)) {
        out.all.push_back(&c->cond);
    } else if (const auto* c = std::get_if<RepeatOpener>(&content)) {
        out.all.push_back(&c->count);
    } else if (const auto* c = std::get_if<ForRangeOpener>(&content)) {
        out.all.push_back(&c->from);
        out.all.push_back(&c->to);
    } else if (const auto* c = std::get_if<ForEachOpener>(&content)) {
        out.all.push_back(&c->iterable);
    } else if (const auto* c = std::get_if<WhileOpener>(&content)) {
        out.all.push_back(&c->cond);
    } else if (const auto* c = std::get_if<StatementLine>(&content)) {
        add_statement(c->stmt, out);
    }
    // Those inside, walked with the list as the stack of what is left.
    for (size_t i = 0; i < out.all.size(); ++i) {
        const ExprKind& k = out.all[i]->kind;
        if (const auto* e = std::get_if<BinaryExpr>(&k)) {
            out.all.push_back(&*e->left);
            out.all.push_back(&*e->right);
        } else if (const auto* e = std::get_if<UnaryExpr>(&k)) {
            out.all.push_back(&*e->operand);
        } else if (const auto* e = std::get_if<ParenExpr>(&k)) {
            out.all.push_back(&*e->inner);
        } else if (const auto* e = std::get_if<PropExpr>(&k)) {
            out.all.push_back(&*e->object);
        } else if (const auto* e = std::get_if<IndexExpr>(&k)) {
            out.all.push_back(&*e->object);
            out.all.push_back(&*e->index);
        } else if (const auto* e = std::get_if<CallExpr>(&k)) {
            for (const Expr& a : e->args) out.all.push_back(&a);
        } else if (const auto* e = std::get_if<BuiltinCallExpr>(&k)) {
            for (const auto& slot : e->slots)
                if (slot) out.all.push_back(&*slot);
            for (const Expr& a : e->rest) out.all.push_back(&a);
        } else if (const auto* e = std::get_if<ListExpr>(&k)) {
            for (const Expr& a : e->items) out.all.push_back(&a);
        } else if (const auto* e = std::get_if<TableExpr>(&k)) {
            for (const TableEntry& entry : e->entries) out.all.push_back(&entry.value);
        } else if (const auto* e = std::get_if<TemplateExpr>(&k)) {
            for (const TemplateSegment& seg : e->segments)
                if (const auto* part = std::get_if<ExprSegment>(&seg)) out.all.push_back(&*part->expr);
        }
    }
    return out;
}

bool is_name_expr(const Expr& e, std::string_view name) {
    const auto* n = std::get_if<NameExpr>(&e.kind);
    return n != nullptr && n->name == name;
}

// A statement that is only the value of a builtin that does nothing else ("text x"): nothing happens.
bool only_a_value(const LineContent& content) {
    const auto* line = std::get_if<StatementLine>(&content);
    const auto* s = line ? std::get_if<ExprStmt>(&line->stmt.kind) : nullptr;
    const auto* call = s ? std::get_if<BuiltinCallExpr>(&s->expr.kind) : nullptr;
    return call != nullptr && builtin_info(call->builtin).gives_value && call->builtin != Builtin::Ask &&
           call->builtin != Builtin::AskNumber;
}

// The lines the line makes with `word` put in place of the columns of `span`, each as it reads.
template <typename Visit>
void read_with(std::string_view line, Span span, std::string_view word, Visit&& visit) {
    auto offset = [&](uint64_t column) {
        size_t at = 0;
        for (uint64_t c = 1; c < column && at < line.size(); ++c) utf8_next(line, at);
        return at;
    };
    std::string mended(line.substr(0, offset(span.col_start)));
    mended += word;
    mended += line.substr(offset(span.col_end));
    const LexResult lexed = tokenize(mended);
    static const NameSet no_commands;
    for (TokenLine tokens : split_lines(lexed.tokens)) {
        Parser parser = make_parser(tokens, no_commands);
        LineResult result = parse_line(parser);
        if (const auto* parsed = std::get_if<ParsedLine>(&result)) visit(parsed->content);
    }
}

bool is_text(const Expr& e) { return std::holds_alternative<TemplateExpr>(e.kind); }

// Whether the name, quoted where it stands, would be a text that a calculation or a comparison of size
// takes (「点すう」 >= 80): no one meant that.
bool text_would_be_pointless(std::string_view line, Span span, std::string_view name) {
    bool pointless = false;
    std::string quoted(1, '"');
    quoted += name;
    quoted += '"';
    read_with(line, span, quoted, [&](const LineContent& content) {
        for (const Expr* e : exprs_of(content).all) {
            const auto* b = std::get_if<BinaryExpr>(&e->kind);
            if (b == nullptr || !(is_text(*b->left) || is_text(*b->right))) continue;
            if (b->op == InfixOp::Sub || b->op == InfixOp::Mul || b->op == InfixOp::Div || b->op == InfixOp::Mod ||
                b->op == InfixOp::Pow || (b->op >= InfixOp::Lt && b->op <= InfixOp::Ge))
                pointless = true;
        }
    });
    return pointless;
}

}  // namespace

bool pointless_with(std::string_view line, Span span, std::string_view name) {
    bool pointless = false;
    read_with(line, span, name, [&](const LineContent& content) {
        if (only_a_value(content)) pointless = true;
        const LineExprs exprs = exprs_of(content);
        if (exprs.assigns_itself) pointless = true;
        for (const Expr* e : exprs.all) {
            const auto* b = std::get_if<BinaryExpr>(&e->kind);
            if (b == nullptr || b->op == InfixOp::Add || b->op == InfixOp::Mul || b->op == InfixOp::Pow ||
                b->op == InfixOp::And || b->op == InfixOp::Or || b->op == InfixOp::Contains)
                continue;
            if (is_name_expr(*b->left, name) && is_name_expr(*b->right, name)) pointless = true;
        }
    });
    return pointless;
}

namespace {

// A file's name written without quotes (notes.txt): the name before the dot is no name of the
// program, and what follows it is the kind of a file.
constexpr std::string_view kFileKinds[] = {"txt", "csv", "json", "html", "htm", "md", "log", "xml", "tsv", "dat", "text"};

bool is_file_kind(std::string_view word) {
    std::string lowered(word);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(std::begin(kFileKinds), std::end(kFileKinds), lowered) != std::end(kFileKinds);
}

std::string file_name_hint(std::string_view written, Lang lang) {
    std::string w(written);
    if (lang == Lang::En) return "A file's name is text: put it in quotes, like \"" + w + "\".";
    return "ファイルの名前は文字なので、「" + w + "」のように かぎかっこ で囲みます。";
}

}  // namespace

bool names_a_file(Checker& checker, const PropExpr& prop) {
    const auto* object = std::get_if<NameExpr>(&prop.object->kind);
    return object != nullptr && !prop.quoted && is_file_kind(prop.name) && !checker.names.commands.contains(object->name) &&
           !checker.knows(object->name);
}

void check_name(Checker& checker, std::string_view name, Span span, NameUse use, std::string_view written) {
    const NameTable& names = checker.names;
    if (checker.knows(name)) return;
    if (const CommandInfo* info = names.commands.find(name)) {
        // A command without parameters may be named alone: that calls it.
        if (!info->params.empty())
            push_diagnostic(checker.diagnostics, diagnostic_new(kMsgWrongArgCount, span,
                                                                {name, std::to_string(info->params.size()), "0"}));
        return;
    }

    std::optional<Candidate> near_variable = closest_name(names, checker.current_command, name);
    std::optional<Candidate> best = near_variable;
    if (!best) best = closest_in(bare_index(names), name);
    if (best && span.line >= 1 && span.line <= checker.lines.size() && pointless_with(checker.lines[span.line - 1], span, best->word))
        best.reset();
    std::optional<std::string> suggestion;
    if (best) suggestion = format_suggestion(best->word, best->made_on_line, checker.lang);

    bool has_suggestion = suggestion.has_value();
    CheckDiagnostic diag = attach_suggestion(diagnostic_new(kMsgNameNotMade, span, {name}), std::move(suggestion));
    if (use == NameUse::FileName && !has_suggestion) {
        diag.hint = file_name_hint(written, checker.lang);
    } else {
        // Text is never changed by an update, a line that quotes text or a near name says it was not
        // meant as text, and no one computes with a text or compares its size with a number.
        const bool line_known = span.line >= 1 && span.line <= checker.lines.size();
        const bool may_be_text = use == NameUse::Value && !quotes_text(checker, span.line) &&
                                 !near_a_made_name(names, checker.current_command, name) &&
                                 !(line_known && text_would_be_pointless(checker.lines[span.line - 1], span, name));
        diag.hint = name_hint(name, near_variable, has_suggestion, may_be_text, checker.lang);
    }
    push_diagnostic(checker.diagnostics, std::move(diag));
}

}  // namespace vexlor
