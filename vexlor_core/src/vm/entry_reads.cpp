#include "vm/entry_reads.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "compile/instructions.h"

namespace vexlor::vm {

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
            case Role::RunStart: run_start = v.number; break;
            case Role::RunCount: add_run(e.reads, run_start, uint64_t{o.width} * v.number); break;
            case Role::Target: e.jump = v.number; break;
            default: break;
        }
    });
    return e;
}

void set_bit(Bits& bits, uint32_t r) { bits[r / 64] |= uint64_t{1} << (r % 64); }
void clear_bit(Bits& bits, uint32_t r) { bits[r / 64] &= ~(uint64_t{1} << (r % 64)); }

}  // namespace

std::vector<uint32_t> registers_read_before_written(const FunctionProto& fn) {
    uint32_t registers = std::max<uint32_t>(fn.register_count, 1);
    size_t n = fn.code.size();
    size_t words = (size_t{registers} + 63) / 64;
    std::vector<uint32_t> all(registers);
    for (uint32_t r = 0; r < registers; ++r) all[r] = r;
    if ((n + 1) * words * 64 > kMaxAnalysisBits) return all;

    std::vector<Effects> effects;
    effects.reserve(n);
    for (const Instr& instr : fn.code) {
        effects.push_back(effects_of(instr));
        // Operands the machine would never accept are left to validation: assume the worst.
        const Effects& e = effects.back();
        for (const auto* list : {&e.reads, &e.writes, &e.next_writes}) {
            for (uint32_t r : *list) {
                if (r >= registers) return all;
            }
        }
        if (e.jump && *e.jump > n) return all;
    }

    // live[i]: registers that some path from instruction i may read before writing; live[n] (the
    // end of the function) reads nothing. Solved backwards until nothing changes.
    std::vector<Bits> live(n + 1, Bits(words, 0));
    Bits edge(words);
    int passes = 0;
    for (bool changed = true; changed;) {
        if (++passes > kMaxPasses) return all;
        changed = false;
        for (size_t k = n; k-- > 0;) {
            const Effects& e = effects[k];
            Bits in(words, 0);
            if (e.falls_through) {
                edge = live[k + 1];
                for (uint32_t r : e.next_writes) clear_bit(edge, r);
                for (uint32_t r : e.writes) clear_bit(edge, r);
                for (size_t w = 0; w < words; ++w) in[w] |= edge[w];
            }
            if (e.jump) {
                edge = live[*e.jump];
                for (uint32_t r : e.writes) clear_bit(edge, r);
                for (size_t w = 0; w < words; ++w) in[w] |= edge[w];
            }
            for (uint32_t r : e.reads) set_bit(in, r);
            if (in != live[k]) {
                live[k] = std::move(in);
                changed = true;
            }
        }
    }
    std::vector<uint32_t> read_first;
    for (uint32_t r = 0; r < registers; ++r) {
        if ((live[0][r / 64] >> (r % 64)) & 1) read_first.push_back(r);
    }
    return read_first;
}

}  // namespace vexlor::vm
