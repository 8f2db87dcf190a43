/*
 * Works out, for a compiled function prototype, which registers some path may read before writing
 * them, by backward liveness over its instruction graph. effects_of turns an instruction's operand
 * descriptions into registers read, registers written and its successors. solve_liveness iterates
 * these to a fixed point, and registers_read_before_written and RegisterLiveness answer from the
 * result, treating every register as live when the analysis gives up. may_write_shared decides
 * from an instruction's kind and its constant or operator operand, and register_unread_from
 * answers a single register question by a bounded forward search.
 */
#include "compile/entry_reads.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "compile/instructions.h"

namespace vexlor {

namespace {

// Above this many bits of sets (instructions × registers), or this many passes, the analysis gives
// up and every register is cleared. Loops nest only as deep as the source, so a few passes suffice.
constexpr size_t kMaxAnalysisBits = size_t{1} << 24;
constexpr int kMaxPasses = 64;

using Bits = std::vector<uint64_t>;

struct Effects {
    std::vector<uint32_t> reads;
    std::vector<uint32_t> writes;      // on every edge out of the instruction
    std::vector<uint32_t> next_writes; // only on the edge to the next instruction (IterNext's item)
    bool falls_through = true;
    std::optional<uint32_t> jump;      // the other successor, an instruction index (the end included)
};

// Appends count consecutive register numbers: start 4 with count 3 gives 4, 5, 6.
void add_run(std::vector<uint32_t>& out, uint32_t start, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) out.push_back(static_cast<uint32_t>(start + i));
}

Effects effects_of(const Instr& instr) {
    Effects e;
    Flow flow = instr_kind(instr).flow;
    e.falls_through = flow == Flow::Next || flow == Flow::Branch;
    uint32_t run_start = 0;
    visit_operands(instr, [&](const Operand& o, OperandValue v) {
        switch (o.role) {
            case Role::Register:
                if (!v.present) break;
                if (o.access == Access::Read || o.access == Access::ReadWrite) e.reads.push_back(v.number);
                if (o.access == Access::Write || o.access == Access::ReadWrite) e.writes.push_back(v.number);
                if (o.access == Access::WriteOnNext) e.next_writes.push_back(v.number);
                break;
            // This relies on the run's start being visited before its count; otherwise the run
            // would begin at register 0.
            case Role::RunStart: run_start = v.number; break;
            // Each run element may span several registers: width 2 with count 3 reads six
            // registers from run_start.
            case Role::RunCount: add_run(e.reads, run_start, uint64_t{o.width} * v.number); break;
            case Role::Target: e.jump = v.number; break;
            default: break;
        }
    });
    return e;
}

// Register r is bit r % 64 of word r / 64, so register 70 is bit 6 of word 1.
void set_bit(Bits& bits, uint32_t r) { bits[r / 64] |= uint64_t{1} << (r % 64); }
void clear_bit(Bits& bits, uint32_t r) { bits[r / 64] &= ~(uint64_t{1} << (r % 64)); }

}  // namespace

namespace {

// live[i]: registers that some path from instruction i may read before writing; live[n] (the end of
// the function) reads nothing. Solved backwards until nothing changes. Empty when the function is too
// large to analyse cheaply, or its operands are out of range (left to validation).
std::vector<Bits> solve_liveness(const FunctionProto& fn, uint32_t registers) {
    size_t n = fn.code.size();
    size_t words = (size_t{registers} + 63) / 64;
    // For example, 1000 instructions and 256 registers need 1001 × 4 × 64 = 256,256 bits, well
    // under the 16,777,216 limit.
    if ((n + 1) * words * 64 > kMaxAnalysisBits) return {};

    std::vector<Effects> effects;
    effects.reserve(n);
    for (const Instr& instr : fn.code) {
        effects.push_back(effects_of(instr));
        const Effects& e = effects.back();
        for (const auto* list : {&e.reads, &e.writes, &e.next_writes}) {
            for (uint32_t r : *list) {
                // Rejecting out-of-range registers here keeps every later set_bit and clear_bit
                // inside the rows.
                if (r >= registers) return {};
            }
        }
        // A jump may target n, the end, but nothing beyond it.
        if (e.jump && *e.jump > n) return {};
    }

    // Row n is never assigned in the loop, so it stays all zero.
    std::vector<Bits> live(n + 1, Bits(words, 0));
    Bits edge(words);
    int passes = 0;
    for (bool changed = true; changed;) {
        if (++passes > kMaxPasses) return {};
        changed = false;
        // Walking backwards settles straight-line code in one pass; each enclosing loop needs
        // roughly one more.
        for (size_t k = n; k-- > 0;) {
            const Effects& e = effects[k];
            Bits in(words, 0);
            if (e.falls_through) {
                edge = live[k + 1];
                // The item that IterNext writes only on the fall-through edge is cleared here, and
                // not on the jump edge below.
                for (uint32_t r : e.next_writes) clear_bit(edge, r);
                for (uint32_t r : e.writes) clear_bit(edge, r);
                for (size_t w = 0; w < words; ++w) in[w] |= edge[w];
            }
            if (e.jump) {
                edge = live[*e.jump];
                for (uint32_t r : e.writes) clear_bit(edge, r);
                for (size_t w = 0; w < words; ++w) in[w] |= edge[w];
            }
            // Reads are added after writes are cleared, so an instruction that reads and writes
            // the same register keeps it live.
            for (uint32_t r : e.reads) set_bit(in, r);
            if (in != live[k]) {
                live[k] = std::move(in);
                changed = true;
            }
        }
    }
    return live;
}

}  // namespace

std::vector<uint32_t> registers_read_before_written(const FunctionProto& fn) {
    // A count of zero is raised to one register, so register 0 is still reported.
    uint32_t registers = std::max<uint32_t>(fn.register_count, 1);
    std::vector<Bits> live = solve_liveness(fn, registers);
    std::vector<uint32_t> read_first;
    for (uint32_t r = 0; r < registers; ++r) {
        // When the analysis gave up, every register counts as possibly read first.
        if (live.empty() || ((live[0][r / 64] >> (r % 64)) & 1)) read_first.push_back(r);
    }
    return read_first;
}

RegisterLiveness::RegisterLiveness(const FunctionProto& fn) {
    registers_ = std::max<uint32_t>(fn.register_count, 1);
    words_ = (size_t{registers_} + 63) / 64;
    std::vector<Bits> live = solve_liveness(fn, registers_);
    known_ = !live.empty();
    bits_.reserve(live.size() * words_);
    for (const Bits& b : live) bits_.insert(bits_.end(), b.begin(), b.end());
}

bool RegisterLiveness::live(size_t i, uint32_t r) const {
    // Unknown results, a register out of range and an index past the last row all answer true.
    if (!known_ || r >= registers_ || (i + 1) * words_ > bits_.size()) return true;
    return (bits_[i * words_ + r / 64] >> (r % 64)) & 1;
}

// Kinds that produce nothing or a Plain result return false. Otherwise the answer starts true and
// becomes false only for a string-free constant in the pool or one of the listed operators; Add,
// for example, stays true.
bool may_write_shared(const Program& program, const Instr& instr) {
    Produces produces = instr_kind(instr).produces;
    if (produces == Produces::None || produces == Produces::Plain) return false;
    bool shared = true;
    visit_operands(instr, [&](const Operand& o, OperandValue v) {
        if (produces == Produces::ByConstant && o.role == Role::Constant) {
            // A constant index past the pool counts as shared.
            shared = v.number >= program.constants.size() ||
                     std::holds_alternative<std::string>(program.constants[v.number]);
        } else if (produces == Produces::ByOperator && o.role == Role::BinOperator) {
            switch (static_cast<BinOp>(v.number)) {
                case BinOp::Sub: case BinOp::Div: case BinOp::Mod: case BinOp::Pow: case BinOp::Eq:
                case BinOp::Ne: case BinOp::Lt: case BinOp::Gt: case BinOp::Le: case BinOp::Ge:
                    shared = false;
                    break;
                default: break;
            }
        }
    });
    return shared;
}

// Depth-first search from `from` that returns false once a reachable instruction reads r before
// any write on that path. A path ends at a write of r or at the end. After kUnreadSearchLimit
// distinct instructions it returns false.
bool register_unread_from(const FunctionProto& fn, size_t from, uint32_t r) {
    size_t n = fn.code.size();
    std::vector<size_t> todo{from};
    std::vector<size_t> seen;  // at most kUnreadSearchLimit: looked through
    while (!todo.empty()) {
        size_t i = todo.back();
        todo.pop_back();
        if (i >= n || std::find(seen.begin(), seen.end(), i) != seen.end()) continue;  // the end reads nothing
        // This runs after the duplicate check, so revisits don't count toward the limit.
        if (seen.size() == kUnreadSearchLimit) return false;
        seen.push_back(i);
        Effects e = effects_of(fn.code[i]);
        // Reads are checked before writes, so an instruction that reads and writes r counts as a
        // read.
        if (std::find(e.reads.begin(), e.reads.end(), r) != e.reads.end()) return false;
        bool written = std::find(e.writes.begin(), e.writes.end(), r) != e.writes.end();
        if (written) continue;  // on every way out
        bool written_on_next = std::find(e.next_writes.begin(), e.next_writes.end(), r) != e.next_writes.end();
        // A write only on the next edge ends the fall-through path, but the jump path is still
        // followed.
        if (e.falls_through && !written_on_next) todo.push_back(i + 1);
        if (e.jump) todo.push_back(*e.jump);
    }
    return true;
}

}  // namespace vexlor
