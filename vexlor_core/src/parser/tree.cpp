/*
 * Computes and caches expression-tree heights, turns assignable expressions into targets, and
 * walks the arguments of a builtin call. Each Expr gets its height when it is built, from the
 * heights its direct children already carry, so the value is never found by walking down the tree.
 * tree_level_budget turns the stack room left into a count of tree levels, which those heights can
 * be compared against. A CallArgsWalk holds the call and two positions; call_args starts one, and
 * call_args_next and call_args_left move and measure it.
 */
#include "parser/tree.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "stack.h"

namespace vexlor {

namespace {

uint32_t child_height(const Expr& e) { return e.height; }

uint32_t child_height(const Box<Expr>& e) { return e.get().height; }

// Saturating: a height only ever gets compared with the bound.
uint32_t above(uint32_t deepest_child) {
    return deepest_child == UINT32_MAX ? UINT32_MAX : deepest_child + 1;
}

}  // namespace

size_t tree_level_budget() {
    std::optional<size_t> room = stack_room();
    // With no known stack room the budget is unbounded.
    if (!room) return SIZE_MAX;
    // At most a quarter of the room is held back as reserve, so a small stack still yields levels.
    // For example, with 400 units of room and a reserve constant above 100, only 100 is held back
    // and 300 is divided by the per-level cost.
    return (*room - std::min(kTreeStackReserve, *room / 4)) / kTreeLevelStack;
}

// Kinds not listed below have no child expressions and come out at height 1, which is above(0).
uint32_t height_of_kind(const ExprKind& kind) {
    uint32_t deepest = 0;
    auto see = [&deepest](uint32_t h) { deepest = std::max(deepest, h); };
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            // Only the expression segments of a template count; other segments add no height.
            if constexpr (std::is_same_v<K, TemplateExpr>) {
                for (const TemplateSegment& seg : k.segments)
                    if (const auto* e = std::get_if<ExprSegment>(&seg)) see(child_height(e->expr));
            } else if constexpr (std::is_same_v<K, ListExpr>) {
                for (const Expr& item : k.items) see(child_height(item));
            } else if constexpr (std::is_same_v<K, TableExpr>) {
                for (const TableEntry& entry : k.entries) see(child_height(entry.value));
            } else if constexpr (std::is_same_v<K, UnaryExpr>) {
                see(child_height(k.operand));
            } else if constexpr (std::is_same_v<K, BinaryExpr>) {
                see(child_height(k.left));
                see(child_height(k.right));
            } else if constexpr (std::is_same_v<K, PropExpr>) {
                see(child_height(k.object));
            } else if constexpr (std::is_same_v<K, IndexExpr>) {
                see(child_height(k.object));
                see(child_height(k.index));
            } else if constexpr (std::is_same_v<K, ParenExpr>) {
                see(child_height(k.inner));
            } else if constexpr (std::is_same_v<K, CallExpr>) {
                for (const Expr& arg : k.args) see(child_height(arg));
            } else if constexpr (std::is_same_v<K, BuiltinCallExpr>) {
                // Empty slots are skipped and add no height.
                for (const std::optional<Expr>& slot : k.slots)
                    if (slot) see(child_height(*slot));
                for (const Expr& arg : k.rest) see(child_height(arg));
            }
        },
        kind);
    return above(deepest);
}

// This reads the member kind, already moved in, not the moved-from parameter k.
Expr::Expr(ExprKind k, Span s) : kind(std::move(k)), span(s), height(height_of_kind(kind)) {}

// Only names, property reads and index reads can be assigned to; every other kind gives no target.
// The span is kept only for a plain name.
std::optional<Target> expr_to_target(Expr expr) {
    if (auto* name = std::get_if<NameExpr>(&expr.kind)) return Target{NameTarget{std::move(name->name), expr.span}};
    if (auto* prop = std::get_if<PropExpr>(&expr.kind))
        return Target{PropTarget{prop->object.take(), std::move(prop->name)}};
    if (auto* index = std::get_if<IndexExpr>(&expr.kind))
        return Target{IndexTarget{index->object.take(), index->index.take()}};
    return std::nullopt;
}

Expr clone_expr(const Expr& expr) { return expr; }

std::vector<SpannedName> clone_names(const std::vector<SpannedName>& names) { return names; }

CallArgsWalk call_args(const BuiltinCallExpr& call) { return CallArgsWalk{&call, 0, 0}; }

// Filled slots come first in order, with empty ones skipped; then rest is read one element per
// call. After both run out, every later call returns null.
const Expr* call_args_next(CallArgsWalk& walk) {
    if (walk.call == nullptr) return nullptr;
    const auto& slots = walk.call->slots;
    while (walk.slot < slots.size()) {
        const std::optional<Expr>& slot = slots[walk.slot++];
        if (slot) return &*slot;
    }
    const auto& rest = walk.call->rest;
    if (walk.further < rest.size()) return &rest[walk.further++];
    return nullptr;
}

ArgsLeft call_args_left(const CallArgsWalk& walk) {
    if (walk.call == nullptr) return {0, 0};
    const std::size_t slots = walk.call->slots.size();
    const std::size_t further = walk.call->rest.size();
    // The min guards keep a position past the end from wrapping the unsigned subtraction.
    const std::size_t further_left = further - std::min(walk.further, further);
    const std::size_t slots_left = slots - std::min(walk.slot, slots);
    // The second count includes the slot positions not yet passed, empty or not. For example, with
    // 3 slots, slot at 1, 2 rest items and further at 0, the result is {2, 4}.
    return {further_left, further_left + slots_left};
}

}  // namespace vexlor
