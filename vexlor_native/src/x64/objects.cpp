#include "x64/objects.h"

#include <algorithm>

namespace vexlor::native {

bool may_make_object(const Operands& o, const RegisterSet& objects, const Program& program) {
    switch (o.kind) {
        case Kind::LoadConst:
            return o.index < program.constants.size() && std::holds_alternative<std::string>(program.constants[o.index]);
        case Kind::LoadNone:
        case Kind::LoadBool:
        case Kind::Unary:
        case Kind::ToCount:
        case Kind::ForStep:
        case Kind::ForCheck: return false;
        case Kind::Move: return objects.has(o.a);
        case Kind::Binary:
        case Kind::AddTo: {
            const auto op = static_cast<BinOp>(o.sub);
            return (op == BinOp::Add || op == BinOp::Mul) && (objects.has(o.a) || objects.has(o.b));
        }
        case Kind::CallBuiltin: return static_cast<Builtin>(o.sub) != Builtin::Say;
        default: return writes_dst(o.kind);
    }
}

ObjectFlow object_flow(const FunctionProto& f, const Program& program) {
    const uint32_t n = std::max(f.param_count, f.register_count);
    const auto count = static_cast<uint32_t>(f.code.size());
    ObjectFlow flow;
    if (uint64_t{count + 1} * n > kMaxFlowBits) {
        RegisterSet all(n);
        for (uint32_t r = 0; r < n; ++r) all.set(r, true);
        flow.before.assign(count, all);
        flow.at_return = all;
        return flow;
    }
    std::vector<Operands> ops;
    for (const Instr& instr : f.code) ops.push_back(operands_of(instr));

    // before[count] stands for the end of the function (falling off it returns nothing).
    std::vector<RegisterSet> before(count + 1, RegisterSet(n));
    std::vector<bool> reached(count + 1, false);
    RegisterSet entry(n);
    for (uint32_t r = 0; r < f.param_count; ++r) entry.set(r, true);
    before[0] = entry;
    reached[0] = true;
    std::vector<uint32_t> work = {0};
    std::vector<bool> queued(count + 1, false);
    queued[0] = true;
    auto flow_to = [&](uint32_t target, const RegisterSet& state) {
        target = std::min(target, count);
        const bool grew = before[target].merge(state);
        if ((grew || !reached[target]) && !queued[target]) {
            work.push_back(target);
            queued[target] = true;
        }
        reached[target] = true;
    };
    while (!work.empty()) {
        const uint32_t i = work.back();
        work.pop_back();
        queued[i] = false;
        if (i == count) continue;
        const Operands& o = ops[i];
        RegisterSet after = before[i];
        if (writes_dst(o.kind)) after.set(o.dst, may_make_object(o, before[i], program));
        switch (o.kind) {
            case Kind::Return: break;
            case Kind::Jump: flow_to(o.index, after); break;
            case Kind::JumpIf:
            case Kind::JumpIfNot:
            case Kind::IterNext:
                flow_to(o.index, after);
                flow_to(i + 1, after);
                break;
            default: flow_to(i + 1, after); break;
        }
    }
    flow.at_return = RegisterSet(n);
    for (uint32_t i = 0; i < count; ++i)
        if (reached[i] && ops[i].kind == Kind::Return) flow.at_return.merge(before[i]);
    if (reached[count]) flow.at_return.merge(before[count]);
    before.pop_back();
    flow.before = std::move(before);
    return flow;
}

}  // namespace vexlor::native
