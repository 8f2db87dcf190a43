/*
 * Compiles the checked statement tree into a Program of register-based functions: function 0 runs
 * the top-level statements, and the first definition of each command becomes the function its
 * CommandInfo number names. compile_program maps every global name to its slot and keeps one
 * ConstPool for the whole program, then runs one FunctionBuilder per function. The builder walks
 * statements and expressions recursively. It hands out registers like a stack, so a statement's
 * temporaries are released once it is compiled, and it patches forward jumps once their targets
 * are known. Too deep a nesting, or an index past the uint32 range, throws InternalFailure rather
 * than emitting a bad program.
 */
#include "compile/compiler.h"
#include "compile/instructions.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "internal_failure.h"
#include "stack.h"

namespace vexlor {

namespace {

// The largest uint32 is kept out of reach: to_operand rejects it too, so every operand is at most
// one below it.
constexpr uint32_t kMaxIndex = std::numeric_limits<uint32_t>::max();

// Throws, so the whole compilation ends at the first broken assumption; the function never
// returns.
[[noreturn]] void internal_failure(const char* what) { throw InternalFailure(what); }

// A size that is about to become an operand. Only a program far beyond any source the editor can
// hold gets near the limit, but the operand must never wrap.
uint32_t to_operand(size_t n) {
    if (n >= kMaxIndex) internal_failure("compiler: operand out of range");
    return static_cast<uint32_t>(n);
}

// Lets one std::visit call take a separate lambda for each alternative of a variant.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The program's constant pool while it is built. Texts and integers are shared by value; number
// literals are not (two equal literals are two entries).
struct ConstPool {
    // Entries in the order they were added; an entry's position is the index that LoadConst
    // carries.
    std::vector<Constant> constants;
    // Text to its index, so each distinct text is stored once.
    std::unordered_map<std::string, uint32_t> texts;
    // Integer value to its index; interning 7 twice gives the same index both times.
    std::unordered_map<int64_t, uint32_t> integers;

    // Always a new entry: number literals are not shared.
    uint32_t push_constant(double number) { return append<1>(number); }
    // A text seen before returns its first index and appends nothing.
    uint32_t intern_text(const std::string& text) {
        auto found = texts.find(text);
        if (found != texts.end()) return found->second;
        uint32_t index = append<2>(text);
        texts.emplace(text, index);
        return index;
    }
    uint32_t intern_int(int64_t value) {
        auto found = integers.find(value);
        if (found != integers.end()) return found->second;
        // The template argument is the alternative of Constant being built: 0 for an integer here,
        // 1 for a number, 2 for a text.
        uint32_t index = append<0>(value);
        integers.emplace(value, index);
        return index;
    }

private:
    // Built in place: a Constant moved in from a temporary trips a false uninitialised-read warning.
    template <size_t Kind, class V>
    uint32_t append(const V& value) {
        // The index is taken before the emplace, so it is the position of the entry about to be
        // added.
        uint32_t index = to_operand(constants.size());
        constants.emplace_back(std::in_place_index<Kind>, value);
        return index;
    }
};

// Jumps of one open loop that still wait for their target.
struct LoopLabels {
    // Indices of the Jump instructions emitted by break and continue, patched when the loop
    // closes.
    std::vector<uint32_t> breaks;
    std::vector<uint32_t> continues;
};

// What a name means at one point in a function; a default NameRef is Unknown.
struct NameRef {
    enum Kind { Local, Global, BuiltinName, CommandName, Unknown } kind = Unknown;
    uint32_t index = 0;  // register, global slot or command number
    Builtin builtin = kNoBuiltin;
};

// Sets the target of the jump at `index` (an instruction without one is left as it is).
void patch_jump(std::vector<Instr>& code, uint32_t index, uint32_t target) {
    // A bad index ends compilation instead of writing past the code.
    if (index >= code.size()) internal_failure("compiler: patching a jump outside the code");
    rewrite_operands(code[index], [&](const Operand& o, uint32_t& field) {
        if (o.role == Role::Target) field = target;
    });
}

// Where the value of an expression is to be left, when a statement hands it over.
const Expr& without_parens(const Expr& expr) {
    // Strips any number of nested parentheses, so ((a and b)) is seen as the BinaryExpr inside.
    const Expr* e = &expr;
    while (const auto* paren = std::get_if<ParenExpr>(&e->kind)) e = &paren->inner.get();
    return *e;
}

// True for And and Or even when wrapped in parentheses; the assignment below needs this to choose
// its target register.
bool is_and_or(const Expr& expr) {
    const auto* bin = std::get_if<BinaryExpr>(&without_parens(expr).kind);
    return bin != nullptr && (bin->op == InfixOp::And || bin->op == InfixOp::Or);
}

// A global's slot by name: the first entry of the NameTable's list with that name, found without
// walking the list at every use.
using GlobalSlots = std::unordered_map<std::string, uint32_t>;

// The state while one function is compiled.
class FunctionBuilder {
public:
    // With no command (the main function) there are no parameters or locals, and registers start
    // at 0.
    FunctionBuilder(const NameTable& names, const GlobalSlots& global_slots, ConstPool& pool,
                    const CommandInfo* command, std::string name)
        : names_(names), global_slots_(global_slots), pool_(pool) {
        proto_.name = std::move(name);
        if (command == nullptr) return;
        // Parameter i must be register i whatever its name, because a call copies argument i there.
        for (const std::string& param : command->params) {
            uint32_t reg = to_operand(proto_.params.size());
            // For parameters "a a", a maps to register 0 and register 1 is kept but unnamed, so
            // the second argument still lands in register 1.
            if (locals_.emplace(param, reg).second) {
                proto_.params.push_back(param);
            } else {
                proto_.params.emplace_back();  // a repeated name: the register stays, unnamed
            }
        }
        // Locals take the registers right after the parameters; a local whose name is already a
        // parameter gets no register of its own.
        for (const std::string& local : command->locals) {
            uint32_t reg = to_operand(proto_.params.size());
            if (locals_.emplace(local, reg).second) proto_.params.push_back(local);
        }
        // Counts every parameter, repeated names included, because that is how many arguments a
        // call copies.
        proto_.param_count = to_operand(command->params.size());
        next_register_ = to_operand(proto_.params.size());
        max_register_ = next_register_;
    }

    FunctionProto finish() && {
        // At least one register, even for a function that uses none.
        proto_.register_count = std::max<uint32_t>(max_register_, 1);
        return std::move(proto_);
    }

    void compile_stmts(const std::vector<Stmt>& stmts) {
        for (const Stmt& stmt : stmts) {
            // Restoring next_register_ after each statement frees its temporaries for the next
            // one, while parameters and locals below stay put.
            uint32_t saved = next_register_;
            span_ = stmt.span;
            compile_stmt(stmt);
            next_register_ = saved;
        }
    }

    // Code and spans grow together, so spans[i] always belongs to code[i].
    uint32_t push_instr(Instr instr, Span span) {
        uint32_t index = to_operand(proto_.code.size());
        proto_.code.push_back(instr);
        proto_.spans.push_back(span);
        return index;
    }

private:
    // Counts the nesting of the compile walk, so that no tree can take it past the stack.
    class Nest {
    public:
        // Both the depth count and the remaining stack are checked at every statement and
        // expression level.
        explicit Nest(uint32_t& depth) : depth_(depth) {
            if (++depth_ > MAX_COMPILE_NESTING || stack_short(kTreeLevelStack * 16))
                internal_failure("compiler: tree nested too deeply");
        }
        ~Nest() { --depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        uint32_t& depth_;
    };

    uint32_t emit(Instr instr) { return push_instr(instr, span_); }
    uint32_t here() const { return to_operand(proto_.code.size()); }

    // Registers come only from the top of the current block, so they are reused once a statement
    // ends.
    uint32_t new_register() { return new_block(1); }
    // Returns the first of n consecutive registers; max_register_ keeps the highest mark for the
    // function's register count.
    uint32_t new_block(size_t n) {
        uint32_t start = next_register_;
        if (n > kMaxIndex - start) internal_failure("compiler: too many registers");
        next_register_ = start + static_cast<uint32_t>(n);
        max_register_ = std::max(max_register_, next_register_);
        return start;
    }

    void push_loop() { loops_.emplace_back(); }
    // Breaks and the exit jump go to the first instruction after the loop; continues go to
    // continue_target, which each loop picks itself.
    void end_loop(uint32_t continue_target, std::optional<uint32_t> exit_jump) {
        if (loops_.empty()) internal_failure("compiler: closing a loop that is not open");
        LoopLabels labels = std::move(loops_.back());
        loops_.pop_back();
        uint32_t after = here();
        if (exit_jump) patch_jump(proto_.code, *exit_jump, after);
        for (uint32_t b : labels.breaks) patch_jump(proto_.code, b, after);
        for (uint32_t c : labels.continues) patch_jump(proto_.code, c, continue_target);
    }

    // The order decides shadowing: a local hides a global of the same name, a global hides a bare
    // builtin, and a builtin hides a command.
    NameRef resolve_name(const std::string& name) const {
        if (auto found = locals_.find(name); found != locals_.end()) {
            return {NameRef::Local, found->second, kNoBuiltin};
        }
        if (auto found = global_slots_.find(name); found != global_slots_.end()) {
            return {NameRef::Global, found->second, kNoBuiltin};
        }
        if (auto builtin = bare_builtin_by_name(name)) return {NameRef::BuiltinName, 0, *builtin};
        if (const CommandInfo* command = names_.commands.find(name)) {
            return {NameRef::CommandName, function_index(*command), kNoBuiltin};
        }
        return {};
    }

    // The function a command compiles to; its number always names one for a table the checker made.
    uint32_t function_index(const CommandInfo& command) const {
        // Function 0 is main, so valid command numbers run from 1 to the number of commands.
        if (command.number == 0 || command.number > names_.commands.size()) {
            internal_failure("compiler: command number outside the program");
        }
        return static_cast<uint32_t>(command.number);
    }

    // Only locals and globals can be stored to; a name that resolves to anything else emits no
    // store.
    void store_name(const std::string& name, uint32_t src) {
        NameRef ref = resolve_name(name);
        if (ref.kind == NameRef::Local) {
            if (ref.index != src) emit(bc::Move{ref.index, src});
        } else if (ref.kind == NameRef::Global) {
            emit(bc::StoreGlobal{ref.index, src});
        }
    }

    // A local name gives back the variable's own register with no copy, so callers must only read
    // the returned register.
    uint32_t expr_to_reg(const Expr& expr) {
        if (const auto* name = std::get_if<NameExpr>(&expr.kind)) {
            NameRef ref = resolve_name(name->name);
            if (ref.kind == NameRef::Local) return ref.index;
        }
        uint32_t reg = new_register();
        compile_expr(expr, reg);
        return reg;
    }

    // ---- statements ----

    void compile_stmt(const Stmt& stmt) {
        Nest nest(depth_);
        std::visit([&](const auto& s) { stmt_kind(stmt, s); }, stmt.kind);
    }

    void stmt_kind(const Stmt&, const ExprStmt& s) {
        // The value goes to a fresh temporary and is dropped when the statement's registers are
        // released.
        uint32_t r = new_register();
        compile_expr(s.expr, r);
    }

    void stmt_kind(const Stmt&, const AssignStmt& s) {
        std::visit(Overloaded{
                       [&](const NameTarget& t) {
                           NameRef ref = resolve_name(t.name);
                           // And/Or write their result before reading the right operand, which may
                           // be the variable itself: build it elsewhere first.
                           if (ref.kind == NameRef::Local && !is_and_or(s.value)) {
                               // The value is compiled straight into the variable's register, with
                               // no Move.
                               compile_expr(s.value, ref.index);
                               return;
                           }
                           // Globals, and And/Or values, are built in a temporary and then stored.
                           uint32_t v = expr_to_reg(s.value);
                           store_name(t.name, v);
                       },
                       [&](const PropTarget& t) {
                           // Evaluation order is object, then value, then the write.
                           uint32_t o = expr_to_reg(t.object.get());
                           uint32_t v = expr_to_reg(s.value);
                           uint32_t k = pool_.intern_text(t.name);
                           emit(bc::SetProp{o, k, v});
                       },
                       [&](const IndexTarget& t) {
                           uint32_t o = expr_to_reg(t.object.get());
                           uint32_t i = expr_to_reg(t.index.get());
                           uint32_t v = expr_to_reg(s.value);
                           emit(bc::SetIndex{o, i, v});
                       },
                   },
                   s.target);
    }

    // A register holding the value in `v`, or 1 when that is nothing (`v` itself is left alone: it
    // may be a variable's own register).
    uint32_t one_if_nothing(uint32_t v) {
        // The value is copied so that v, which may be a variable's register, is never changed.
        uint32_t amount = new_register();
        emit(bc::Move{amount, v});
        uint32_t none = new_register();
        emit(bc::LoadNone{none});
        uint32_t is_none = new_register();
        emit(bc::Binary{BinOp::Eq, is_none, amount, none});
        // If v is nothing, amount becomes the integer 1; otherwise the jump skips that load and
        // amount keeps v's value.
        uint32_t skip = emit(bc::JumpIfNot{is_none, 0});
        emit(bc::LoadConst{amount, pool_.intern_int(1)});
        patch_jump(proto_.code, skip, here());
        return amount;
    }

    // One read of the target, one AddTo, one write back; a property or item target's object and
    // index are evaluated again for the write.
    void stmt_kind(const Stmt& stmt, const UpdateStmt& s) {
        // binop_of throws for And and Or, which have no updating form.
        BinOp op = binop_of(s.op);
        uint32_t t = new_register();
        std::visit(Overloaded{
                       [&](const NameTarget& target) {
                           // Reading through a NameExpr resolves the name the same way as any
                           // other read: local, global, builtin or command.
                           Expr read(NameExpr{target.name}, target.span);
                           compile_expr(read, t);
                       },
                       [&](const PropTarget& target) {
                           uint32_t o = expr_to_reg(target.object.get());
                           uint32_t k = pool_.intern_text(target.name);
                           emit(bc::GetProp{t, o, k});
                       },
                       [&](const IndexTarget& target) {
                           uint32_t o = expr_to_reg(target.object.get());
                           uint32_t i = expr_to_reg(target.index.get());
                           emit(bc::GetIndex{t, o, i});
                       },
                   },
                   s.target);
        uint32_t v = expr_to_reg(s.value);
        // The statement's span goes on the AddTo and the write back, not the span of the last
        // expression read.
        span_ = stmt.span;
        if (s.nothing_is_one) v = one_if_nothing(v);
        uint32_t a = new_register();
        // A fresh register for the sum keeps t and v untouched until the store.
        emit(bc::AddTo{a, t, v, op});
        std::visit(Overloaded{
                       [&](const NameTarget& target) { store_name(target.name, a); },
                       [&](const PropTarget& target) {
                           uint32_t o = expr_to_reg(target.object.get());
                           uint32_t k = pool_.intern_text(target.name);
                           emit(bc::SetProp{o, k, a});
                       },
                       [&](const IndexTarget& target) {
                           uint32_t o = expr_to_reg(target.object.get());
                           uint32_t i = expr_to_reg(target.index.get());
                           emit(bc::SetIndex{o, i, a});
                       },
                   },
                   s.target);
    }

    // Each branch tests its condition and jumps past its body when the condition fails; after the
    // body, a Jump goes to the end. With two branches and an else, the second test runs only after
    // the first fails, and the else body sits right after the last skip target.
    void stmt_kind(const Stmt&, const IfStmt& s) {
        std::vector<uint32_t> exits;
        for (const IfBranch& branch : s.branches) {
            uint32_t c = expr_to_reg(branch.cond);
            // The skip jump is tied to the condition's span.
            span_ = branch.cond.span;
            uint32_t skip = emit(bc::JumpIfNot{c, 0});
            compile_stmts(branch.body);
            // Emitted even for the last branch with no else, where the jump simply lands on the
            // next instruction.
            exits.push_back(emit(bc::Jump{0}));
            patch_jump(proto_.code, skip, here());
        }
        if (s.else_body) compile_stmts(*s.else_body);
        for (uint32_t x : exits) patch_jump(proto_.code, x, here());
    }

    // The body runs n times: i counts from 0 and the loop continues while i < n, with n made by
    // ToCount from the count's value.
    void stmt_kind(const Stmt& stmt, const RepeatStmt& s) {
        uint32_t n = new_register();
        uint32_t u = expr_to_reg(s.count);
        span_ = s.count.span;
        emit(bc::ToCount{n, u});
        uint32_t i = new_register();
        uint32_t zero = pool_.intern_int(0);
        uint32_t one_k = pool_.intern_int(1);
        emit(bc::LoadConst{i, zero});
        uint32_t one = new_register();
        emit(bc::LoadConst{one, one_k});
        uint32_t loop = here();
        uint32_t c = new_register();
        emit(bc::Binary{BinOp::Lt, c, i, n});
        uint32_t exit = emit(bc::JumpIfNot{c, 0});
        push_loop();
        compile_stmts(s.body);
        uint32_t next = here();
        span_ = stmt.span;
        emit(bc::Binary{BinOp::Add, i, i, one});
        emit(bc::Jump{loop});
        // A continue goes to the increment, so it still counts as one pass.
        end_loop(next, exit);
    }

    // The counter lives in its own register and the variable gets a copy on each pass, so the body
    // cannot disturb the iteration; the end and the step are computed once.
    void stmt_kind(const Stmt& stmt, const ForRangeStmt& s) {
        // i holds the start value and later the running counter; t holds the end.
        uint32_t i = new_register();
        compile_expr(s.from.get(), i);
        uint32_t t = new_register();
        compile_expr(s.to.get(), t);
        span_ = stmt.span;
        uint32_t step = new_register();
        // The step is worked out once from the start and end before the first test.
        emit(bc::ForStep{step, i, t});
        uint32_t loop = here();
        uint32_t c = new_register();
        emit(bc::ForCheck{c, i, t, step});
        uint32_t exit = emit(bc::JumpIfNot{c, 0});
        // The loop variable is written from i at the top of every pass, so changing it inside the
        // body does not change i.
        store_name(s.variable, i);
        push_loop();
        compile_stmts(s.body);
        uint32_t next = here();
        span_ = stmt.span;
        // The increment is the continue target, so a continue still advances the counter.
        emit(bc::Binary{BinOp::Add, i, i, step});
        emit(bc::Jump{loop});
        end_loop(next, exit);
    }

    // The iterator lives in its own register; IterNext either yields the next item or takes its
    // patched jump to the exit.
    void stmt_kind(const Stmt& stmt, const ForEachStmt& s) {
        uint32_t v = expr_to_reg(s.iterable.get());
        span_ = stmt.span;
        uint32_t it = new_register();
        emit(bc::IterStart{it, v});
        uint32_t loop = here();
        uint32_t item = new_register();
        uint32_t exit = emit(bc::IterNext{it, item, 0});
        store_name(s.variable, item);
        push_loop();
        compile_stmts(s.body);
        span_ = stmt.span;
        emit(bc::Jump{loop});
        // A continue goes back to IterNext, which fetches the next item.
        end_loop(loop, exit);
    }

    // The condition is evaluated again at the loop top on every pass, and a continue jumps back to
    // it.
    void stmt_kind(const Stmt& stmt, const WhileStmt& s) {
        uint32_t loop = here();
        uint32_t c = expr_to_reg(s.cond);
        span_ = stmt.span;
        uint32_t exit = emit(bc::JumpIfNot{c, 0});
        push_loop();
        compile_stmts(s.body);
        span_ = stmt.span;
        emit(bc::Jump{loop});
        end_loop(loop, exit);
    }

    // The only ways out are break and return, so there is no exit jump to patch.
    void stmt_kind(const Stmt& stmt, const ForeverStmt& s) {
        uint32_t loop = here();
        push_loop();
        compile_stmts(s.body);
        span_ = stmt.span;
        emit(bc::Jump{loop});
        end_loop(loop, std::nullopt);
    }

    // A definition is compiled as a function of its own and leaves nothing where it stands.
    void stmt_kind(const Stmt&, const FunctionStmt&) {}

    // A return without a value gives the Return no register.
    void stmt_kind(const Stmt&, const ReturnStmt& s) {
        if (s.value) {
            uint32_t r = expr_to_reg(*s.value);
            emit(bc::Return{r});
        } else {
            emit(bc::Return{std::nullopt});
        }
    }

    // Outside a loop (which the checker rejects) the jump is left pointing at instruction 0.
    void stmt_kind(const Stmt&, const BreakStmt&) {
        uint32_t j = emit(bc::Jump{0});
        if (!loops_.empty()) loops_.back().breaks.push_back(j);
    }

    void stmt_kind(const Stmt&, const ContinueStmt&) {
        // A continue is patched with its loop's continue target when the loop closes.
        uint32_t j = emit(bc::Jump{0});
        if (!loops_.empty()) loops_.back().continues.push_back(j);
    }

    // ---- expressions ----

    // Leaves the expression's value in dst. Instructions carry the span of the innermost expression
    // that made them.
    void compile_expr(const Expr& expr, uint32_t dst) {
        // The previous span is restored afterwards, so instructions the enclosing construct emits
        // later do not carry this expression's span.
        Nest nest(depth_);
        Span saved = span_;
        span_ = expr.span;
        std::visit([&](const auto& e) { expr_kind(e, dst); }, expr.kind);
        span_ = saved;
    }

    // Integers are interned, so the literal 3 used twice shares one constant.
    void expr_kind(const IntExpr& e, uint32_t dst) { emit(bc::LoadConst{dst, pool_.intern_int(e.value)}); }

    void expr_kind(const FloatExpr& e, uint32_t dst) {
        // Each number literal gets its own entry, through push_constant.
        emit(bc::LoadConst{dst, pool_.push_constant(e.value)});
    }

    // A template of literal text only is joined at compile time: the segments "a" and "b" load the
    // single constant "ab".
    void expr_kind(const TemplateExpr& e, uint32_t dst) {
        bool literal_only = std::all_of(e.segments.begin(), e.segments.end(), [](const TemplateSegment& seg) {
            return std::holds_alternative<LiteralSegment>(seg);
        });
        if (literal_only) {
            std::string joined;
            for (const TemplateSegment& seg : e.segments) joined += std::get<LiteralSegment>(seg).text;
            emit(bc::LoadConst{dst, pool_.intern_text(joined)});
            return;
        }
        // Otherwise each segment goes into its own consecutive register, and Concat joins that
        // many registers into dst.
        uint32_t start = new_block(e.segments.size());
        for (size_t i = 0; i < e.segments.size(); ++i) {
            uint32_t reg = start + static_cast<uint32_t>(i);
            if (const auto* lit = std::get_if<LiteralSegment>(&e.segments[i])) {
                emit(bc::LoadConst{reg, pool_.intern_text(lit->text)});
            } else {
                compile_expr(std::get<ExprSegment>(e.segments[i]).expr.get(), reg);
            }
        }
        emit(bc::Concat{dst, start, to_operand(e.segments.size())});
    }

    // Any nonzero value counts as true.
    void expr_kind(const BoolExpr& e, uint32_t dst) { emit(bc::LoadBool{dst, e.value != 0}); }

    void expr_kind(const NothingExpr&, uint32_t dst) { emit(bc::LoadNone{dst}); }

    void expr_kind(const ListExpr& e, uint32_t dst) {
        // The items are compiled into consecutive registers, which MakeList reads as a run of the
        // given length.
        uint32_t start = new_block(e.items.size());
        for (size_t i = 0; i < e.items.size(); ++i) compile_expr(e.items[i], start + static_cast<uint32_t>(i));
        emit(bc::MakeList{dst, start, to_operand(e.items.size())});
    }

    void expr_kind(const TableExpr& e, uint32_t dst) {
        // Guards the doubling below against overflow.
        if (e.entries.size() > kMaxIndex / 2) internal_failure("compiler: too many registers");
        // Entry i has its key at start + 2i and its value at the register right after it;
        // MakeTable takes the number of pairs.
        uint32_t start = new_block(e.entries.size() * 2);
        for (size_t i = 0; i < e.entries.size(); ++i) {
            uint32_t key = start + static_cast<uint32_t>(2 * i);
            emit(bc::LoadConst{key, pool_.intern_text(e.entries[i].key)});
            compile_expr(e.entries[i].value, key + 1);
        }
        emit(bc::MakeTable{dst, start, to_operand(e.entries.size())});
    }

    void expr_kind(const NameExpr& e, uint32_t dst) {
        NameRef ref = resolve_name(e.name);
        switch (ref.kind) {
            case NameRef::Local:
                if (ref.index != dst) emit(bc::Move{dst, ref.index});
                break;
            case NameRef::Global: emit(bc::LoadGlobal{dst, ref.index}); break;
            // A bare builtin or command name is a call with no arguments; dst only fills the
            // argument-start operand.
            case NameRef::BuiltinName: emit(bc::CallBuiltin{dst, ref.builtin, dst, 0}); break;
            case NameRef::CommandName: emit(bc::Call{dst, ref.index, dst, 0}); break;
            // An unknown name evaluates to nothing.
            case NameRef::Unknown: emit(bc::LoadNone{dst}); break;
        }
    }

    void expr_kind(const UnaryExpr& e, uint32_t dst) {
        uint32_t s = expr_to_reg(e.operand.get());
        emit(bc::Unary{e.op, dst, s});
    }

    // And and Or give yes or no and read the right operand only when the left does not settle it.
    void expr_kind(const BinaryExpr& e, uint32_t dst) {
        if (e.op != InfixOp::And && e.op != InfixOp::Or) {
            uint32_t l = expr_to_reg(e.left.get());
            uint32_t r = expr_to_reg(e.right.get());
            emit(bc::Binary{binop_of(e.op), dst, l, r});
            return;
        }
        // dst first holds the truth of the left side. And skips the right side when that is false,
        // and Or skips it when it is true. For "no and x", dst is false and x is never evaluated.
        uint32_t l = expr_to_reg(e.left.get());
        emit(bc::Unary{UnaryOp::Truthy, dst, l});
        uint32_t settled = e.op == InfixOp::And ? emit(bc::JumpIfNot{dst, 0}) : emit(bc::JumpIf{dst, 0});
        uint32_t r = expr_to_reg(e.right.get());
        emit(bc::Unary{UnaryOp::Truthy, dst, r});
        // The jump lands after the second Truthy, so dst keeps the left side's result when the
        // right side is skipped.
        patch_jump(proto_.code, settled, here());
    }

    void expr_kind(const PropExpr& e, uint32_t dst) {
        uint32_t o = expr_to_reg(e.object.get());
        uint32_t k = pool_.intern_text(e.name);
        emit(bc::GetProp{dst, o, k});
    }

    void expr_kind(const IndexExpr& e, uint32_t dst) {
        uint32_t o = expr_to_reg(e.object.get());
        uint32_t i = expr_to_reg(e.index.get());
        emit(bc::GetIndex{dst, o, i});
    }

    void expr_kind(const ParenExpr& e, uint32_t dst) { compile_expr(e.inner.get(), dst); }

    // The arguments are evaluated even when the command is unknown (which the checker reports).
    void expr_kind(const CallExpr& e, uint32_t dst) {
        // The arguments go into consecutive registers in call order.
        uint32_t start = new_block(e.args.size());
        for (size_t i = 0; i < e.args.size(); ++i) compile_expr(e.args[i], start + static_cast<uint32_t>(i));
        if (const CommandInfo* command = names_.commands.find(e.name)) {
            emit(bc::Call{dst, function_index(*command), start, to_operand(e.args.size())});
        } else {
            emit(bc::LoadNone{dst});
        }
    }

    // Empty slots at the end are left off unless further values follow; other empty slots are
    // passed as nothing, so every argument keeps its parameter's position.
    void expr_kind(const BuiltinCallExpr& e, uint32_t dst) {
        // Trailing empty slots are dropped only when no rest values follow. Slots [x, empty,
        // empty] pass one argument; [x, empty, y] pass three, with nothing in the middle one.
        size_t kept = e.slots.size();
        if (e.rest.empty()) {
            while (kept > 0 && !e.slots[kept - 1].has_value()) --kept;
        }
        // With rest values, every slot is kept so that the rest values start right after the last
        // slot.
        size_t total = kept + e.rest.size();
        uint32_t start = new_block(total);
        for (size_t i = 0; i < kept; ++i) {
            uint32_t reg = start + static_cast<uint32_t>(i);
            if (e.slots[i]) {
                compile_expr(*e.slots[i], reg);
            } else {
                emit(bc::LoadNone{reg});
            }
        }
        for (size_t i = 0; i < e.rest.size(); ++i) compile_expr(e.rest[i], start + static_cast<uint32_t>(kept + i));
        emit(bc::CallBuiltin{dst, e.builtin, start, to_operand(total)});
    }

    const NameTable& names_;
    const GlobalSlots& global_slots_;
    // Shared by every function of the program, so texts and integers are interned across all of
    // them.
    ConstPool& pool_;
    FunctionProto proto_;
    // One entry per open loop, innermost last; break and continue record their jumps in the last
    // entry.
    std::vector<LoopLabels> loops_;
    // Name to register for this function's parameters and locals; it is empty in main.
    std::unordered_map<std::string, uint32_t> locals_;
    // The span given to emitted instructions; it is set per statement and narrowed per expression.
    Span span_{};
    // The next free register; everything below it is in use.
    uint32_t next_register_ = 0;
    // The highest next_register_ ever reached, which becomes register_count.
    uint32_t max_register_ = 0;
    // The current nesting level, counted by Nest.
    uint32_t depth_ = 0;
};

// Every function ends with a Return with no value and an empty span, so running past the last
// statement returns nothing.
FunctionProto compile_function(const NameTable& names, const GlobalSlots& global_slots, ConstPool& pool,
                               const CommandInfo* command, std::string name, const std::vector<Stmt>& body) {
    FunctionBuilder builder(names, global_slots, pool, command, std::move(name));
    builder.compile_stmts(body);
    // Appended after the body, so break targets patched to the loop's end still land on a real
    // instruction.
    builder.push_instr(bc::Return{std::nullopt}, Span{0, 0, 0});
    return std::move(builder).finish();
}

}  // namespace

// And and Or have no single bytecode operator because they compile to jumps; asking for one
// throws.
BinOp binop_of(InfixOp op) {
    switch (op) {
        case InfixOp::Add: return BinOp::Add;
        case InfixOp::Sub: return BinOp::Sub;
        case InfixOp::Mul: return BinOp::Mul;
        case InfixOp::Div: return BinOp::Div;
        case InfixOp::Mod: return BinOp::Mod;
        case InfixOp::Pow: return BinOp::Pow;
        case InfixOp::Eq: return BinOp::Eq;
        case InfixOp::Ne: return BinOp::Ne;
        case InfixOp::Lt: return BinOp::Lt;
        case InfixOp::Gt: return BinOp::Gt;
        case InfixOp::Le: return BinOp::Le;
        case InfixOp::Ge: return BinOp::Ge;
        case InfixOp::Contains: return BinOp::Contains;
        case InfixOp::And:
        case InfixOp::Or: break;
    }
    internal_failure("compiler: no bytecode operator for this infix operator");
}

// Matches only builtins that take no parameters and give a value, by any of their Japanese nouns
// or English names; the first such row in BUILTINS wins.
std::optional<Builtin> bare_builtin_by_name(std::string_view name) {
    for (const BuiltinDef& row : BUILTINS) {
        if (!row.params.empty() || !row.gives_value) continue;
        bool named = std::find(row.ja_nouns.begin(), row.ja_nouns.end(), name) != row.ja_nouns.end() ||
                     std::find(row.en_names.begin(), row.en_names.end(), name) != row.en_names.end();
        if (named) return row.id;
    }
    return std::nullopt;
}

// Lists every command definition, including those nested inside blocks or other commands, in
// source order, paired with its name.
std::vector<std::pair<std::string, const std::vector<Stmt>*>> gather_command_bodies(const std::vector<Stmt>& stmts) {
    std::vector<std::pair<std::string, const std::vector<Stmt>*>> out;
    // An explicit stack of statement lists with the position reached in each, so that no depth of
    // nesting can exhaust the call stack. Lists pushed later are walked first.
    struct Frame {
        const std::vector<Stmt>* list;
        size_t next;
    };
    // Each frame is a statement list and the next position to visit in it.
    std::vector<Frame> stack{{&stmts, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.list->size()) {
            stack.pop_back();
            continue;
        }
        const Stmt& stmt = (*top.list)[top.next++];
        // `top` may dangle once the stack grows: only push from here on.
        std::visit(Overloaded{
                       [&](const FunctionStmt& s) {
                           out.emplace_back(s.name, &s.body);
                           stack.push_back({&s.body, 0});
                       },
                       [&](const IfStmt& s) {
                           // The else body is pushed first and the branches in reverse, so the
                           // first branch is walked first and the else last.
                           if (s.else_body) stack.push_back({&*s.else_body, 0});
                           for (auto b = s.branches.rbegin(); b != s.branches.rend(); ++b) {
                               stack.push_back({&b->body, 0});
                           }
                       },
                       [&](const RepeatStmt& s) { stack.push_back({&s.body, 0}); },
                       [&](const ForRangeStmt& s) { stack.push_back({&s.body, 0}); },
                       [&](const ForEachStmt& s) { stack.push_back({&s.body, 0}); },
                       [&](const WhileStmt& s) { stack.push_back({&s.body, 0}); },
                       [&](const ForeverStmt& s) { stack.push_back({&s.body, 0}); },
                       [](const auto&) {},
                   },
                   stmt.kind);
    }
    return out;
}

// The functions vector has one slot per command plus slot 0 for main.
Program compile_program(const std::vector<Stmt>& stmts, const NameTable& names) {
    Program program;
    program.functions.resize(names.commands.size() + 1);
    program.globals.reserve(names.globals.size());
    // Globals keep the NameTable's order, so global g is the g-th name in that list.
    for (const SpannedName& global : names.globals) program.globals.push_back(global.name);

    GlobalSlots global_slots;
    // emplace keeps the first slot if a name appears twice.
    for (size_t g = 0; g < names.globals.size(); ++g) global_slots.emplace(names.globals[g].name, to_operand(g));

    ConstPool pool;
    // Main is compiled first with no command, so top-level names resolve as globals, builtins or
    // commands.
    program.functions[0] = compile_function(names, global_slots, pool, nullptr, "main", stmts);

    // Only the first definition of a name is compiled; the checker reports the others.
    std::vector<bool> compiled(program.functions.size(), false);
    for (const auto& [name, body] : gather_command_bodies(stmts)) {
        const CommandInfo* command = names.commands.find(name);
        if (command == nullptr) continue;
        // A number outside 1 to the number of commands would index past the functions vector.
        if (command->number == 0 || command->number >= program.functions.size()) {
            internal_failure("compiler: command number outside the program");
        }
        size_t number = static_cast<size_t>(command->number);
        // A later definition with the same name finds the same CommandInfo, so it is skipped here.
        if (compiled[number]) continue;
        compiled[number] = true;
        program.functions[number] = compile_function(names, global_slots, pool, command, name, *body);
    }

    // The pool is moved into the program only after every function has added its constants.
    program.constants = std::move(pool.constants);
    return program;
}

}  // namespace vexlor
