// The parse tree: the form in which a program travels from the parser to the checker, the compiler and
// the translator. Both source languages give the same tree. Every node owns its children (no sharing,
// no back pointers); copying a node copies its whole subtree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "span.h"
#include "stack.h"
#include "unary_op.h"

namespace vexlor {

enum class Builtin : uint8_t;  // builtins.h

// Owns one child node. Copying copies the child, so a tree copies deeply by value. Never empty,
// except after being moved from.
template <typename T>
class Box {
public:
    Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    T& get() { return *p_; }
    const T& get() const { return *p_; }
    // Moves the child out; the box keeps a moved-from node until it is released.
    T take() { return std::move(*p_); }

private:
    std::unique_ptr<T> p_;
};

// Operator of a BinaryExpr and an UpdateStmt. 0 to 11 share numbers and names with the bytecode's
// two-operand operators; Contains maps to the bytecode's Contains; And and Or become jumps.
enum class InfixOp : uint8_t {
    Add = 0,
    Sub = 1,
    Mul = 2,
    Div = 3,
    Mod = 4,
    Pow = 5,
    Eq = 6,
    Ne = 7,
    Lt = 8,
    Gt = 9,
    Le = 10,
    Ge = 11,
    And = 12,
    Or = 13,
    Contains = 14,
};

// The operator of a UnaryExpr (UnaryOp) is shared with the bytecode's unary instruction: unary_op.h.

struct Expr;

struct IntExpr {
    int64_t value = 0;
};

struct FloatExpr {
    double value = 0.0;
};

struct LiteralSegment {
    std::string text;
};

struct ExprSegment {
    Box<Expr> expr;
};

using TemplateSegment = std::variant<LiteralSegment, ExprSegment>;

// A quoted text; a text without embedded parts has literal segments only.
struct TemplateExpr {
    std::vector<TemplateSegment> segments;
    std::string raw;  // the literal as written, quotes included
};

struct BoolExpr {
    uint8_t value = 0;
};

struct NothingExpr {};

struct ListExpr {
    std::vector<Expr> items;
};

struct TableEntry;

struct TableExpr {
    std::vector<TableEntry> entries;  // in written order; repeated keys all stay
};

struct NameExpr {
    std::string name;  // as written, no case folding
};

struct UnaryExpr {
    UnaryOp op = UnaryOp::Neg;
    Box<Expr> operand;
};

struct BinaryExpr {
    InfixOp op = InfixOp::Add;
    Box<Expr> left;
    Box<Expr> right;
};

// with_no: written after の; quoted: the name was a text literal after の. Both only record how the
// source was written (the translator reads them).
struct PropExpr {
    Box<Expr> object;
    std::string name;
    uint8_t with_no = 0;
    uint8_t quoted = 0;
};

// ordinal_form: written as "の … 番目" or "value.2" rather than with brackets.
struct IndexExpr {
    Box<Expr> object;
    Box<Expr> index;
    uint8_t ordinal_form = 0;
};

// Made only for a value directly followed by 番目 (a position); parentheses make no node.
struct ParenExpr {
    Box<Expr> inner;
};

// A call of a user command.
struct CallExpr {
    std::string name;
    std::vector<Expr> args;
};

// slots: one per parameter of the builtin, in parameter order, empty where not written;
// rest: further values for the parameter that takes the rest.
struct BuiltinCallExpr {
    Builtin builtin;
    std::vector<std::optional<Expr>> slots;
    std::vector<Expr> rest;
};

// The expression kinds; the index of each alternative is its kind number.
using ExprKind = std::variant<IntExpr, FloatExpr, TemplateExpr, BoolExpr, NothingExpr, ListExpr, TableExpr,
                              NameExpr, UnaryExpr, BinaryExpr, PropExpr, IndexExpr, ParenExpr, CallExpr,
                              BuiltinCallExpr>;

// Deepest nesting of an expression tree that the parser accepts (a long chain "1 + 1 + …" is as high as
// it is long). Every later stage walks the tree recursively, so the bound, lowered further to what the
// thread's stack holds (tree_level_budget), keeps all of them clear of the stack's end.
inline constexpr uint32_t MAX_EXPR_HEIGHT = 2048;

// Stack that the stages after the parser (checker, compiler, translator, formatter, and taking the
// tree apart) take at most for each level of the tree they walk, blocks and expressions alike, with
// a margin: about 250 bytes in an optimised build, about 1.5 KB with the sanitizers.
#if VEXLOR_LARGE_FRAMES
inline constexpr size_t kTreeLevelStack = 4096;
#else
inline constexpr size_t kTreeLevelStack = 512;
#endif
// Stack kept aside for everything else a check or a run does besides walking the tree's levels (a
// quarter of the room on a thread with less than four times this).
inline constexpr size_t kTreeStackReserve = 128 * 1024;

// The levels of a tree that the stages after the parser can walk on this thread: the stack's room,
// less the reserve, over kTreeLevelStack. Blocks and expressions each get half of it, so that a deep
// expression inside deep blocks still fits. Without word from the platform, no bound here.
size_t tree_level_budget();

struct Expr {
    ExprKind kind;
    Span span;
    // Levels of nodes from this one down to its deepest leaf (a leaf has 1), computed when the node
    // is made from its children. A node whose children are replaced later keeps the old figure.
    uint32_t height = 1;

    Expr(ExprKind k, Span s);
};

struct TableEntry {
    std::string key;
    Expr value;
};

// Levels of nodes below and including the node made of this kind, from its children's heights.
uint32_t height_of_kind(const ExprKind& kind);

// Where an assignment or an update writes.
struct NameTarget {
    std::string name;
    Span span;  // of the name
};

// The expressions of a target, a counted loop and a walk are boxed: a statement is as large as its
// largest kind, and a program holds many statements.
struct PropTarget {
    Box<Expr> object;
    std::string name;
};

struct IndexTarget {
    Box<Expr> object;
    Box<Expr> index;
};

using Target = std::variant<NameTarget, PropTarget, IndexTarget>;

// The only way targets are made: a name, a property or an item gives a target; any other
// expression gives none (and is released).
std::optional<Target> expr_to_target(Expr expr);

struct SpannedName {
    std::string name;
    Span span;
};

struct Stmt;

struct IfBranch {
    Expr cond;
    std::vector<Stmt> body;
};

struct ExprStmt {
    Expr expr;
};

struct AssignStmt {
    Target target;
    Expr value;
};

struct UpdateStmt {
    Target target;
    Expr value;
    InfixOp op = InfixOp::Add;
    // Increase and Decrease with a written amount that may turn out to be nothing: nothing then
    // counts as 1, the same as an amount left out.
    bool nothing_is_one = false;
};

// An absent else part and an empty one are different values.
struct IfStmt {
    std::vector<IfBranch> branches;  // at least one
    std::optional<std::vector<Stmt>> else_body;
};

struct RepeatStmt {
    Expr count;
    std::vector<Stmt> body;
};

// Both ends included; the step (1 or -1) is chosen when the loop starts.
struct ForRangeStmt {
    std::string variable;
    Span variable_span;
    Box<Expr> from;
    Box<Expr> to;
    std::vector<Stmt> body;
};

struct ForEachStmt {
    std::string variable;
    Span variable_span;
    Box<Expr> iterable;
    std::vector<Stmt> body;
};

struct WhileStmt {
    Expr cond;
    std::vector<Stmt> body;
};

struct ForeverStmt {
    std::vector<Stmt> body;
};

struct FunctionStmt {
    std::string name;
    std::vector<SpannedName> params;
    std::vector<Stmt> body;
};

struct ReturnStmt {
    std::optional<Expr> value;
};

struct BreakStmt {};

struct ContinueStmt {};

// The statement kinds; the index of each alternative is its kind number (the compiler's dispatch
// order).
using StmtKind = std::variant<ExprStmt, AssignStmt, UpdateStmt, IfStmt, RepeatStmt, ForRangeStmt, ForEachStmt,
                              WhileStmt, ForeverStmt, FunctionStmt, ReturnStmt, BreakStmt, ContinueStmt>;

struct Stmt {
    StmtKind kind;
    Span span;
};

// Deep copies (the tree's copy constructors do the same; these name the intent at the call site).
Expr clone_expr(const Expr& expr);
std::vector<SpannedName> clone_names(const std::vector<SpannedName>& names);

// Walks the argument expressions of a builtin call one by one: the written slots in parameter order
// (absent optional arguments skipped), then the further values. Start it with call_args.
struct CallArgsWalk {
    const BuiltinCallExpr* call = nullptr;
    std::size_t slot = 0;     // next slot to look at
    std::size_t further = 0;  // next further value, once the slots are done
};

// How many arguments the walk will still give: every further value not yet taken surely, and at
// most those plus the slots not yet looked at.
struct ArgsLeft {
    std::size_t at_least;
    std::size_t at_most;
};

CallArgsWalk call_args(const BuiltinCallExpr& call);
// The next argument expression, or nullptr when the call has no more.
const Expr* call_args_next(CallArgsWalk& walk);
ArgsLeft call_args_left(const CallArgsWalk& walk);

}  // namespace vexlor
