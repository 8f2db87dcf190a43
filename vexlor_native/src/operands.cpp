/*
 * Flattens one instruction into an Operands record by walking its operands through visit_operands
 * and sorting each by role. writes_dst reads the produces column of the same kInstrKinds table.
 * The static_assert ties that table's length to the tag count, so indexing it by Kind stays in
 * range.
 */
#include "operands.h"

#include "compile/instructions.h"

namespace vexlor::native {

static_assert(std::size(kInstrKinds) == kInstrKindCount);

Operands operands_of(const Instr& instr) {
    Operands o;
    o.kind = static_cast<Kind>(instr_tag(instr));
    uint32_t* const reads[] = {&o.a, &o.b, &o.c};
    size_t read = 0;
    visit_operands(instr, [&](const Operand& op, OperandValue v) {
        switch (op.role) {
            case Role::Register:
                if (op.optional) o.has_value = v.present;
                // A write, including one made on the next step, lands in dst. Every other register
                // takes the next of a, b, c in visit order, read-then-write ones included, so
                // Binary's two operands become a then b.
                if (op.access == Access::Write || op.access == Access::WriteOnNext) o.dst = v.number;
                else *reads[read++] = v.number;
                return;
            case Role::RunStart: o.start = v.number; return;
            case Role::RunCount: o.count = v.number; return;
            case Role::Builtin:
            case Role::BinOperator:
            case Role::UnaryOperator:
            case Role::Flag: o.sub = static_cast<uint8_t>(v.number); return;
            case Role::Constant:
            case Role::TextConstant:
            case Role::Global:
            case Role::Function:
            case Role::Target: o.index = v.number; return;
        }
    });
    return o;
}

bool writes_dst(Kind kind) { return kInstrKinds[static_cast<size_t>(kind)].produces != Produces::None; }

}  // namespace vexlor::native
