#include "compile/appends.h"

#include <algorithm>
#include <optional>

#include "compile/instructions.h"

namespace vexlor {

namespace {

struct Add {
    uint32_t dst, left, right;
};

std::optional<Add> add_of(const Instr& instr) {
    if (const auto* b = std::get_if<bc::Binary>(&instr); b && b->op == BinOp::Add) return Add{b->dst, b->a, b->b};
    if (const auto* t = std::get_if<bc::AddTo>(&instr); t && t->op == BinOp::Add) return Add{t->dst, t->target, t->value};
    return std::nullopt;
}

// What one instruction does with registers and globals, as far as the sites care.
struct Uses {
    std::vector<uint32_t> reads, writes;
    bool goes_elsewhere = false;  // it may jump or leave
    bool calls = false;           // a command, which may read or write any global
    std::optional<uint32_t> global_read, global_written;
};

Uses uses_of(const Instr& instr) {
    Uses u;
    u.goes_elsewhere = instr_kind(instr).flow != Flow::Next;
    u.calls = std::holds_alternative<bc::Call>(instr);
    if (const auto* g = std::get_if<bc::LoadGlobal>(&instr)) u.global_read = g->g;
    if (const auto* g = std::get_if<bc::StoreGlobal>(&instr)) u.global_written = g->g;
    uint32_t run_start = 0;
    visit_operands(instr, [&](const Operand& o, OperandValue v) {
        if (o.role == Role::Register && v.present) {
            if (o.access == Access::Read || o.access == Access::ReadWrite) u.reads.push_back(v.number);
            if (o.access != Access::Read && o.access != Access::None) u.writes.push_back(v.number);
        } else if (o.role == Role::RunStart) {
            run_start = v.number;
        } else if (o.role == Role::RunCount) {
            for (uint64_t k = 0; k < uint64_t{o.width} * v.number; ++k) u.reads.push_back(static_cast<uint32_t>(run_start + k));
        }
    });
    return u;
}

bool has(const std::vector<uint32_t>& rs, uint32_t r) { return std::find(rs.begin(), rs.end(), r) != rs.end(); }

class Finder {
public:
    Finder(const Program& program, const FunctionProto& fn) : fn_(fn), idle_(program, fn) {
        const size_t n = fn.code.size();
        uses_.reserve(n);
        jumped_to_.assign(n + 1, false);
        for (const Instr& instr : fn.code) {
            uses_.push_back(uses_of(instr));
            visit_operands(instr, [&](const Operand& o, OperandValue v) {
                if (o.role == Role::Target && v.number <= n) jumped_to_[v.number] = true;
            });
        }
    }

    std::vector<AppendSite> find() {
        std::vector<AppendSite> sites;
        const size_t n = fn_.code.size();
        for (size_t a = 0; a < n; ++a) {
            if (!add_of(fn_.code[a])) continue;
            std::vector<AppendSite> sum = sum_from(a);
            if (sum.empty()) continue;
            a = sum.back().add;  // the later Adds of the sum are its own, never the start of another
            for (AppendSite& s : sum) sites.push_back(std::move(s));
        }
        return sites;
    }

private:
    struct End {
        std::vector<size_t> adds;  // the Adds of the sum, in order
        bool global = false;
        uint32_t x = 0;
        bool stores = false;
        size_t writes_x = 0;       // the instruction that writes x
    };

    // Where the sum that starts with the Add at `a` ends, following its result through further Adds.
    std::optional<End> end_of(size_t a) const {
        const size_t n = fn_.code.size();
        End end;
        size_t i = a;
        for (;;) {
            end.adds.push_back(i);
            const uint32_t d = add_of(fn_.code[i])->dst;
            if (i + 1 < n && !jumped_to_[i + 1]) {
                const Instr& next = fn_.code[i + 1];
                const auto* move = std::get_if<bc::Move>(&next);
                const auto* store = std::get_if<bc::StoreGlobal>(&next);
                if ((move && move->src == d && move->dst != d) || (store && store->src == d)) {
                    if (live().live(i + 2, d)) return std::nullopt;
                    end.global = store != nullptr;
                    end.x = store ? store->g : move->dst;
                    end.stores = true;
                    end.writes_x = i + 1;
                    return end;
                }
            }
            // The next reader of the result: the next Add of a longer sum, taking it as its L.
            std::optional<size_t> next_add;
            for (size_t j = i + 1; j < n && !jumped_to_[j]; ++j) {
                const Uses& u = uses_[j];
                if (has(u.reads, d)) {
                    std::optional<Add> add = add_of(fn_.code[j]);
                    if (add && add->left == d && add->right != d && !live().live(j + 1, d)) next_add = j;
                    break;
                }
                if (has(u.writes, d) || u.goes_elsewhere) break;
            }
            if (!next_add) {
                // The sum goes straight to a register: that register is x.
                end.x = d;
                end.writes_x = i;
                return end;
            }
            i = *next_add;
        }
    }

    // Whether L, read by the Add at `a`, holds what x holds: it is x's register (yes), or the nearest
    // instruction before that writes it, with nothing jumping in between, reads x into it (no); any
    // other L (none).
    std::optional<bool> left_is_x(size_t a, const End& end) const {
        const uint32_t left = add_of(fn_.code[a])->left;
        if (!end.global && left == end.x) return true;
        for (size_t o = a; o-- > 0;) {
            if (jumped_to_[o + 1]) return std::nullopt;
            const Uses& u = uses_[o];
            if (has(u.writes, left)) {
                const Instr& load = fn_.code[o];
                const auto* move = std::get_if<bc::Move>(&load);
                const auto* global = std::get_if<bc::LoadGlobal>(&load);
                bool reads_x = end.global ? global && global->g == end.x : move && move->src == end.x;
                if (!reads_x) return std::nullopt;
                return false;
            }
            if (end.global ? u.global_written == end.x : has(u.writes, end.x)) return std::nullopt;
        }
        return std::nullopt;
    }

    // Whether, from the first Add of the sum at `a` to the instruction that writes x, nothing jumps or
    // is jumped to, nothing but that instruction writes x, and nothing after the first Add reads x.
    bool x_left_alone(size_t a, const End& end) const {
        for (size_t k = a; k <= end.writes_x; ++k) {
            if (k > a && jumped_to_[k]) return false;
            const Uses& u = uses_[k];
            if (u.goes_elsewhere) return false;
            if (end.global) {
                if (k > a && (u.calls || u.global_read == end.x)) return false;
                if (u.global_written == end.x && k != end.writes_x) return false;
            } else {
                if (k > a && has(u.reads, end.x)) return false;
                if (has(u.writes, end.x) && k != end.writes_x) return false;
            }
        }
        return true;
    }

    std::vector<AppendSite> sum_from(size_t a) const {
        std::optional<End> end = end_of(a);
        if (!end) return {};
        const Add first = *add_of(fn_.code[a]);
        std::optional<bool> from_x = left_is_x(a, *end);
        if (!from_x) return {};
        if (!*from_x && live().live(a + 1, first.left)) return {};
        if (!x_left_alone(a, *end)) return {};
        std::vector<AppendSite> sites;
        for (size_t k = 0; k < end->adds.size(); ++k) {
            const size_t at = end->adds[k];
            const Add add = *add_of(fn_.code[at]);
            AppendSite s;
            s.add = at;
            s.global = end->global;
            s.x = end->x;
            s.left = add.left;
            s.right = add.right;
            s.result = add.dst;
            s.left_is_x = k == 0 && *from_x;
            s.stores = end->stores && k + 1 == end->adds.size();
            s.idle = idle_.at(at, {add.left, add.right, end->global ? add.left : end->x});
            sites.push_back(std::move(s));
        }
        return sites;
    }

    const RegisterLiveness& live() const { return idle_.liveness(); }

    const FunctionProto& fn_;
    IdleRegisters idle_;
    std::vector<Uses> uses_;
    std::vector<bool> jumped_to_;
};

}  // namespace

std::vector<AppendSite> append_sites(const Program& program, const FunctionProto& fn) {
    bool any = false;
    for (const Instr& instr : fn.code) any = any || add_of(instr).has_value();
    if (!any) return {};
    return Finder(program, fn).find();
}

IdleRegisters::IdleRegisters(const Program& program, const FunctionProto& fn) : live_(fn) {
    const uint32_t window = std::max<uint32_t>(fn.register_count, 1);
    std::vector<bool> shared(window, false);
    for (uint32_t p = 0; p < fn.param_count && p < window; ++p) shared[p] = true;
    for (const Instr& instr : fn.code) {
        if (!may_write_shared(program, instr)) continue;
        visit_operands(instr, [&](const Operand& o, OperandValue v) {
            if (o.role == Role::Register && writes_register(o.access) && v.number < window) shared[v.number] = true;
        });
    }
    for (uint32_t r = 0; r < window; ++r) {
        if (shared[r]) may_share_.push_back(r);
    }
}

std::vector<uint32_t> IdleRegisters::at(size_t at, std::initializer_list<uint32_t> except) const {
    std::vector<uint32_t> out;
    for (uint32_t r : may_share_) {
        if (out.size() == kMaxIdleRegisters) break;
        if (live_.live(at, r) || std::find(except.begin(), except.end(), r) != except.end()) continue;
        out.push_back(r);
    }
    return out;
}

}  // namespace vexlor
