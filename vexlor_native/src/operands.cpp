#include "operands.h"

#include <type_traits>

namespace vexlor::native {

namespace {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

Operands operands_of(const Instr& instr) {
    Operands o;
    o.kind = static_cast<Kind>(instr_tag(instr));
    std::visit(Overload{
                   [&](const bc::LoadConst& i) { o.dst = i.dst, o.index = i.k; },
                   [&](const bc::LoadNone& i) { o.dst = i.dst; },
                   [&](const bc::LoadBool& i) { o.dst = i.dst, o.sub = i.value ? 1 : 0; },
                   [&](const bc::Move& i) { o.dst = i.dst, o.a = i.src; },
                   [&](const bc::LoadGlobal& i) { o.dst = i.dst, o.index = i.g; },
                   [&](const bc::StoreGlobal& i) { o.index = i.g, o.a = i.src; },
                   [&](const bc::Unary& i) { o.sub = static_cast<uint8_t>(i.op), o.dst = i.dst, o.a = i.src; },
                   [&](const bc::Binary& i) {
                       o.sub = static_cast<uint8_t>(i.op), o.dst = i.dst, o.a = i.a, o.b = i.b;
                   },
                   [&](const bc::Jump& i) { o.index = i.target; },
                   [&](const bc::JumpIf& i) { o.a = i.cond, o.index = i.target; },
                   [&](const bc::JumpIfNot& i) { o.a = i.cond, o.index = i.target; },
                   [&](const bc::MakeList& i) { o.dst = i.dst, o.start = i.start, o.count = i.count; },
                   [&](const bc::MakeTable& i) { o.dst = i.dst, o.start = i.start, o.count = i.count; },
                   [&](const bc::Concat& i) { o.dst = i.dst, o.start = i.start, o.count = i.count; },
                   [&](const bc::GetProp& i) { o.dst = i.dst, o.a = i.obj, o.index = i.name; },
                   [&](const bc::SetProp& i) { o.a = i.obj, o.index = i.name, o.b = i.src; },
                   [&](const bc::GetIndex& i) { o.dst = i.dst, o.a = i.obj, o.b = i.index; },
                   [&](const bc::SetIndex& i) { o.a = i.obj, o.b = i.index, o.c = i.src; },
                   [&](const bc::Call& i) { o.dst = i.dst, o.index = i.func, o.start = i.start, o.count = i.count; },
                   [&](const bc::CallBuiltin& i) {
                       o.dst = i.dst, o.sub = static_cast<uint8_t>(i.builtin), o.start = i.start, o.count = i.count;
                   },
                   [&](const bc::Return& i) {
                       o.has_value = i.src.has_value();
                       o.a = i.src.value_or(0);
                   },
                   [&](const bc::IterStart& i) { o.dst = i.dst, o.a = i.src; },
                   [&](const bc::IterNext& i) { o.a = i.iter, o.dst = i.dst, o.index = i.end; },
                   [&](const bc::ToCount& i) { o.dst = i.dst, o.a = i.src; },
                   [&](const bc::ForStep& i) { o.dst = i.dst, o.a = i.from, o.b = i.to; },
                   [&](const bc::ForCheck& i) { o.dst = i.dst, o.a = i.var, o.b = i.to, o.c = i.step; },
                   [&](const bc::AddTo& i) {
                       o.dst = i.dst, o.a = i.target, o.b = i.value, o.sub = static_cast<uint8_t>(i.op);
                   },
               },
               instr);
    return o;
}

bool writes_dst(Kind kind) {
    switch (kind) {
        case Kind::StoreGlobal:
        case Kind::Jump:
        case Kind::JumpIf:
        case Kind::JumpIfNot:
        case Kind::SetProp:
        case Kind::SetIndex:
        case Kind::Return: return false;
        default: return true;
    }
}

}  // namespace vexlor::native
