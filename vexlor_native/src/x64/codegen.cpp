#include "x64/codegen.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "compile/appends.h"
#include "compile/entry_reads.h"
#include "compile/instructions.h"
#include "errors.h"
#include "internal_failure.h"
#include "lexer/words.h"
#include "operands.h"
#include "x64/objects.h"

namespace vexlor::native {

DivisionMagic division_magic(int64_t d) {
    const uint64_t two63 = uint64_t{1} << 63;
    const auto ad = static_cast<uint64_t>(d);
    const uint64_t anc = two63 - 1 - two63 % ad;  // the largest multiple of d below 2^63, less one
    int p = 63;
    uint64_t q1 = two63 / anc, r1 = two63 - q1 * anc;
    uint64_t q2 = two63 / ad, r2 = two63 - q2 * ad;
    uint64_t delta = 0;
    do {
        ++p;
        q1 *= 2;
        r1 *= 2;
        if (r1 >= anc) {
            ++q1;
            r1 -= anc;
        }
        q2 *= 2;
        r2 *= 2;
        if (r2 >= ad) {
            ++q2;
            r2 -= ad;
        }
        delta = ad - r2;
    } while (q1 < delta || (q1 == delta && r1 == 0));
    return DivisionMagic{static_cast<int64_t>(q2 + 1), p - 64};
}

namespace {

using namespace x64;

constexpr int32_t kSlot = 16;
constexpr int32_t kTagNothing = 1;
constexpr int32_t kTagBool = 2;
constexpr int32_t kTagInt = 3;
constexpr int32_t kTagNumber = 4;
constexpr int32_t kTagText = 5;  // and every tag above it is a counted object
// Frames up to this many pages are probed with one store per page; larger ones with a loop.
constexpr int32_t kUnrolledProbes = 8;
// Registers set to nothing one store each up to this many; beyond, with a loop.
constexpr uint32_t kUnrolledClears = 16;
// Registers released at return with one test each up to this many; beyond, through the range routine.
constexpr size_t kInlineReleases = 16;

// The lowering of one function: its frame layout and labels.
struct FunctionLowering {
    explicit FunctionLowering(Codegen& c) : cg(c), as(c.as) {}

    Codegen& cg;
    Assembler& as;
    uint32_t n = 0;  // frame registers
    std::vector<uint32_t> labels;  // one per instruction, then the end
    uint32_t epilogue = 0;
    ObjectFlow flow;              // which registers can hold a counted object, where
    const RegisterSet* objects = nullptr;  // those on entry to the instruction being lowered
    FunctionKinds kinds_of;       // what each register can hold, where
    const std::vector<Instr>* code = nullptr;
    const FunctionProto* proto = nullptr;
    std::optional<IdleRegisters> idle;  // made when first asked
    uint32_t passed_always = 0;   // the parameters every call passes
    uint32_t at = 0;              // the instruction being lowered
    // An integer constant loaded into a register by the instruction before, not stored (defer_constant).
    std::optional<std::pair<uint32_t, int64_t>> deferred;
    std::vector<std::function<void()>> cold;  // code out of line, placed after the function

    // What register r can hold on entry to instruction i (anything where no path was followed).
    Kinds kinds_at(uint32_t i, uint32_t r) const {
        const Kinds k = kinds_of.at(i, r);
        return k ? k : kAnyKind;
    }
    Kinds kinds(uint32_t r) const { return kinds_at(at, r); }
    // The registers the epilogue releases: those that can hold an object where the function returns.
    std::vector<uint32_t> released_at_return() const {
        std::vector<uint32_t> held;
        const std::vector<Kinds> returning = kinds_at_return();
        for (uint32_t r = 0; r < n; ++r)
            if (flow.at_return.has(r) && (returning[r] & kObjectKinds)) held.push_back(r);
        return held;
    }

    // What each register can hold where the function returns.
    std::vector<Kinds> kinds_at_return() const {
        std::vector<Kinds> k(n, kinds_of.known ? 0 : kAnyKind);
        if (!kinds_of.known) return k;
        const auto count = static_cast<uint32_t>(code->size());
        for (uint32_t i = 0; i <= count; ++i) {
            if (i < count && operands_of((*code)[i]).kind != Kind::Return) continue;
            for (uint32_t r = 0; r < n; ++r) k[r] |= kinds_of.at(i, r);
        }
        return k;
    }
    bool object(uint32_t r) const { return objects->has(r) && (kinds(r) & kObjectKinds); }

    Mem reg(uint32_t r) const { return mem(RBP, -kSlot * static_cast<int32_t>(n) + kSlot * static_cast<int32_t>(r)); }
    Mem scratch() const { return mem(RBP, -kSlot * static_cast<int32_t>(n + 1)); }
    Ref global(uint32_t g) const {
        return Ref{RefKind::Data, static_cast<uint32_t>(cg.globals + uint64_t{kSlot} * g), 0};
    }
    uint32_t target(uint32_t index) const { return labels.at(std::min<size_t>(index, labels.size() - 1)); }

    // ---- emission helpers shared by the instructions

    // The second word of a slot.
    static Mem payload(const Mem& m) { return Mem{m.base, m.index, m.scale, m.disp + 8}; }
    static Ref payload(const Ref& r) { return Ref{r.kind, r.target, r.addend + 8}; }

    // The 16 bytes of one slot into another, through r11, 8 bytes at a time.
    template <class Dst, class Src>
    void copy_slot(const Dst& dst, const Src& src) {
        as.mov(R11, src);
        as.mov(dst, R11);
        as.mov(R11, payload(src));
        as.mov(payload(dst), R11);
    }

    // When the slot holds a counted object, a call of the routine with the slot's address.
    void counted_call(Routine routine, const Mem& slot) {
        uint32_t skip = as.new_label();
        as.cmp_imm(slot, kTagText);
        as.jcc(Cond::B, skip);
        as.lea(RCX, slot);
        as.call(cg.rt.label(routine));
        as.bind_label(skip);
    }
    void release(const Mem& slot) { counted_call(Routine::Release, slot); }
    void retain(const Mem& slot) { counted_call(Routine::Retain, slot); }

    void store_pair(const Mem& slot, Reg tag, Reg value) {
        as.mov(slot, tag);
        as.mov(payload(slot), value);
    }

    // A 64-bit immediate into a slot word: directly when it fits a signed 32-bit immediate.
    void store_imm(const x64::Operand& word, uint64_t value) {
        int64_t v = static_cast<int64_t>(value);
        if (v >= INT32_MIN && v <= INT32_MAX) {
            as.mov_m_imm(word, static_cast<int32_t>(v));
        } else {
            as.mov_imm(RAX, value);
            as.mov(word, RAX);
        }
    }

    void flag_to_int(Cond cond) {
        as.setcc(cond, RAX);
        as.movzx_byte(RAX, RAX);
    }

    // The addresses of up to four slots into rcx, rdx, r8 and r9, then the call.
    void slot_call(Routine routine, std::initializer_list<uint32_t> slots, std::optional<int32_t> r9 = std::nullopt) {
        static constexpr Reg kArgs[] = {RCX, RDX, R8, R9};
        if (slots.size() > 4) throw InternalFailure("more than four slots for one routine");
        size_t i = 0;
        for (uint32_t s : slots) as.lea(kArgs[i++], reg(s));
        if (r9) as.mov_imm(R9, static_cast<uint64_t>(static_cast<int64_t>(*r9)));
        as.call(cg.rt.label(routine));
    }

    void builtin_call(uint32_t label, uint32_t dst, uint32_t start, uint32_t count) {
        as.lea(RCX, reg(dst));
        as.lea(RDX, reg(start));
        as.mov_imm(R8, count);
        as.call(label);
    }

    // The location store before an instruction that can fail; the place record it stores, if any.
    std::optional<uint64_t> store_location() {
        if (cg.in_library) return std::nullopt;
        const Span& span = cg.span;
        if (!cg.has_source || span.line == 0) {
            if (span.line <= static_cast<uint64_t>(INT32_MAX)) {
                as.mov_m_imm(cg.rt.cell(Cell::Line), static_cast<int32_t>(span.line));
            } else {
                as.mov_imm(RAX, span.line);
                as.mov(cg.rt.cell(Cell::Line), RAX);
            }
            return std::nullopt;
        }
        const uint64_t place = cg.places->at(as, span);
        as.lea(RAX, Ref{RefKind::Rodata, static_cast<uint32_t>(place), 0});
        as.mov(cg.rt.cell(Cell::Location), RAX);
        return place;
    }

    // E0317 at the instruction whose location was just stored, naming the builtin (kNoBuiltin: any a
    // position reaches) as the instruction's line writes it: kept beside the location, for the runtime
    // to find when it raises the error, so the instruction's own code stays as it is.
    void note_words_as_written(std::optional<uint64_t> location, Builtin builtin) {
        if (!location || !cg.words) return;
        for (const WordAsWritten& w : cg.words->at(builtin, cg.span))
            cg.words_as_written.push_back({*location, w.builtin, as.intern_text(w.message)});
    }

    // Raises a run-time error with the message, the hint (none when blank) and no values.
    void raise(const std::string& message, const std::string& hint) {
        as.mov_imm(R9, 0);
        as.mov_imm(R8, 0);
        as.lea(RCX, Ref{RefKind::Rodata, static_cast<uint32_t>(as.intern_text(message)), 0});
        if (blank_hint(hint)) as.mov_imm(RDX, 0);
        else as.lea(RDX, Ref{RefKind::Rodata, static_cast<uint32_t>(as.intern_text(hint)), 0});
        as.call(cg.rt.label(Routine::StopWithError));
    }

    Ref text_ref(std::string_view text) {
        return Ref{RefKind::Rodata, static_cast<uint32_t>(as.intern_text(text)), 0};
    }

    // The text of a property-name constant; the empty text when it is missing or not a text.
    std::string_view name_constant(uint32_t k) const {
        if (k >= cg.program.constants.size()) return {};
        const std::string* s = std::get_if<std::string>(&cg.program.constants[k]);
        return s ? std::string_view(*s) : std::string_view();
    }

    // The machine-code body of a runtime-library intrinsic that function `func` stands for, if any.
    std::optional<uint32_t> intrinsic_label(uint32_t func) const {
        if (func < cg.user_function_count || func >= cg.program.functions.size()) return std::nullopt;
        const std::string& name = cg.program.functions[func].name;
        if (name.rfind("nat_", 0) != 0) return std::nullopt;
        auto it = cg.rt.nat_labels.find(name);
        if (it == cg.rt.nat_labels.end()) throw InternalFailure("組み込み " + name + " がない");
        return it->second;
    }

    // ---- frame

    void prologue(const FunctionProto& f) {
        const int32_t frame = kSlot * static_cast<int32_t>(n) + 64;
        as.push(RBP);
        as.mov(RBP, RSP);
        as.alu(Alu::Sub, RSP, frame);
        as.alu(Alu::Cmp, RSP, cg.rt.cell(Cell::StackLimit));
        as.jcc(Cond::B, cg.stack_overflow);
        // Touch every page of the frame from the top down, the last one included, so that no access
        // below skips the guard page.
        if (frame >= kPageSize) {
            if (frame / kPageSize <= kUnrolledProbes) {
                for (int32_t k = 1; k * kPageSize < frame; ++k) as.mov_m_imm(mem(RBP, -k * kPageSize), 0);
            } else {
                uint32_t loop = as.new_label();
                as.lea(RAX, mem(RBP, -kPageSize));
                as.bind_label(loop);
                as.mov_m_imm(mem(RAX), 0);
                as.alu(Alu::Sub, RAX, kPageSize);
                as.alu(Alu::Cmp, RAX, RSP);
                as.jcc(Cond::A, loop);
            }
            as.mov_m_imm(mem(RSP), 0);
        }
        // Only the program's own commands count towards the depth, as in vexlor run; the runtime
        // library's calls are bounded by themselves (and by the stack limit above). The depth count
        // starts kMaxCallDepth below the largest integer (prepare_call_depth): one call deeper than the
        // limit overflows it.
        if (!cg.in_library) {
            as.inc(cg.rt.cell(Cell::Depth));
            as.jcc(Cond::O, cg.stack_overflow);
        }
        // Every register that needs it starts as nothing (rcx and rdx still hold the arguments): one that
        // may be read before it is written, may hold an object whose release reads it, or is a parameter
        // (a missing argument reads as nothing). The others are written before anything looks at them.
        const std::vector<bool> cleared = registers_to_clear(f);
        const auto clear_count = static_cast<uint32_t>(std::count(cleared.begin(), cleared.end(), true));
        if (clear_count <= kUnrolledClears) {
            for (uint32_t r = 0; r < n; ++r)
                if (cleared[r]) as.mov_m_imm(reg(r), kTagNothing);
        } else {
            uint32_t loop = as.new_label();
            as.lea(R10, reg(0));
            as.mov_imm(R11, n);
            as.bind_label(loop);
            as.mov_m_imm(mem(R10), kTagNothing);
            as.alu(Alu::Add, R10, kSlot);
            as.dec(R11);
            as.jcc(Cond::NE, loop);
        }
        // Parameters: missing arguments stay nothing, surplus ones are ignored; those every call passes
        // are copied without a look at the count.
        const uint32_t params = f.param_count;
        if (params > 0) {
            uint32_t done = as.new_label();
            for (uint32_t i = 0; i < params; ++i) {
                if (i >= passed_always) {
                    as.alu(Alu::Cmp, RDX, static_cast<int32_t>(i + 1));
                    as.jcc(Cond::B, done);
                }
                copy_slot(reg(i), mem(RCX, kSlot * static_cast<int32_t>(i)));
            }
            as.bind_label(done);
            for (uint32_t i = 0; i < params; ++i)
                if (kinds_at(0, i) & kObjectKinds) retain(reg(i));
        }
    }

    // The registers the prologue sets to nothing (see there).
    std::vector<bool> registers_to_clear(const FunctionProto& f) const {
        std::vector<bool> clear(n, false);
        const auto count = static_cast<uint32_t>(f.code.size());
        if (!kinds_of.known || uint64_t{count} * n > kMaxFlowBits || released_at_return().size() > kInlineReleases) {
            clear.assign(n, true);  // the range routine looks at every register
            return clear;
        }
        for (uint32_t r = passed_always; r < f.param_count && r < n; ++r) clear[r] = true;  // may be missing
        for (uint32_t r : registers_read_before_written(f))
            if (r < n) clear[r] = true;
        for (uint32_t i = 0; i < count; ++i) {
            const RegisterSet& objects_here = flow.before(i);
            for (uint32_t r = 0; r < n; ++r)
                if (!clear[r] && objects_here.has(r) && (kinds_at(i, r) & kObjectKinds)) clear[r] = true;
        }
        for (uint32_t r : released_at_return()) clear[r] = true;
        for (uint32_t r = 0; r < passed_always && r < n; ++r) clear[r] = false;  // the copy writes them first
        return clear;
    }

    void epilogue_code() {
        as.bind_label(labels.back());
        as.mov_imm(RAX, kTagNothing);
        as.mov_imm(RDX, 0);
        as.bind_label(epilogue);
        // Release what the registers hold; only registers that can hold an object need a look.
        const std::vector<uint32_t> held = released_at_return();
        if (!held.empty()) {
            store_pair(scratch(), RAX, RDX);
            if (held.size() <= kInlineReleases) {
                for (uint32_t r : held) release(reg(r));
            } else {
                as.lea(RCX, reg(0));
                as.mov_imm(RDX, n);
                as.call(cg.rt.label(Routine::ReleaseRange));
            }
            as.mov(RAX, scratch());
            as.mov(RDX, payload(scratch()));
        }
        if (!cg.in_library) as.dec(cg.rt.cell(Cell::Depth));
        as.leave();
        as.ret();
    }

    // ---- instructions

    enum class Own { LowerOnly, SaveRelease, SaveRetainRelease, StoreGlobal, ReturnValue };

    Own ownership(const Operands& o) const {
        switch (o.kind) {
            case Kind::LoadConst:
            case Kind::LoadNone:
            case Kind::LoadBool:
            case Kind::Unary:
            case Kind::ToCount:
            case Kind::ForStep:
            case Kind::ForCheck: return Own::SaveRelease;
            case Kind::Binary: {
                auto op = static_cast<BinOp>(o.sub);
                return op == BinOp::Add || op == BinOp::Mul ? Own::SaveRetainRelease : Own::SaveRelease;
            }
            case Kind::Call: return intrinsic_label(o.index) ? Own::SaveRetainRelease : Own::SaveRelease;
            case Kind::Move:
            case Kind::LoadGlobal:
            case Kind::MakeList:
            case Kind::MakeTable:
            case Kind::Concat:
            case Kind::GetProp:
            case Kind::GetIndex:
            case Kind::CallBuiltin:
            case Kind::IterStart:
            case Kind::AddTo:
            case Kind::IterNext: return Own::SaveRetainRelease;
            case Kind::StoreGlobal: return Own::StoreGlobal;
            case Kind::Return: return o.has_value ? Own::ReturnValue : Own::LowerOnly;
            default: return Own::LowerOnly;
        }
    }

    // Ownership around the instruction: the destination's old value is released only after the new one
    // was made (it may be an operand), a copied value is retained. Registers that can never hold an
    // object need neither.
    void instruction(const Instr& instr) {
        const Operands o = operands_of(instr);
        const Own own = ownership(o);
        std::optional<uint32_t> appended;
        if (o.kind == Kind::Binary && static_cast<BinOp>(o.sub) == BinOp::Add && o.dst == o.a && object(o.a)) {
            // `x = x + y` with x a text only x holds: appended where it is, and x keeps it
            appended = as.new_label();
            const uint32_t general = as.new_label();
            as.cmp_imm(reg(o.a), kTagText);
            as.jcc(Cond::NE, general);
            append_call(reg(o.a), reg(o.a), o.b, idle_at(at, {o.b}), *appended);
            as.bind_label(general);
        }
        switch (own) {
            case Own::LowerOnly: lower(o); break;
            case Own::SaveRelease:
            case Own::SaveRetainRelease: {
                const bool old = object(o.dst);
                if (old) copy_slot(scratch(), reg(o.dst));
                lower(o);
                if (own == Own::SaveRetainRelease && may_make_object(o, *objects, cg.program) &&
                    (kinds_at(at + 1, o.dst) & kObjectKinds))
                    retain(reg(o.dst));
                if (old) release(scratch());
                break;
            }
            case Own::StoreGlobal: {
                // what the global held before: only a global that a store can give an object needs a look
                const bool old = o.index >= cg.kinds.globals.size() || (cg.kinds.globals[o.index] & kObjectKinds);
                if (old) copy_slot(scratch(), global(o.index));
                lower(o);
                if (object(o.a)) retain(reg(o.a));
                if (old) release(scratch());
                break;
            }
            case Own::ReturnValue:
                if (object(o.a)) retain(reg(o.a));
                lower(o);
                break;
        }
        if (appended) as.bind_label(*appended);
    }

    // ---- numbers updated where they are

    // `x = x op y` and `x op= y` as the compiler writes them with temporaries (t = x, perhaps y made,
    // d = t op y, x = d), where x and y can only be numbers (integers, floats, yes/no, nothing) and
    // neither temporary is read again before it is written: x is updated where it lies (a register, or
    // a global), the temporaries never written. Whatever the fast paths cannot do runs the instructions
    // as they are, out of line.
    struct UpdateRun {
        size_t length = 0;          // 0: no run starts here
        bool global = false;
        uint32_t x = 0;             // x's register or global
        uint32_t y = 0;
        uint32_t t = 0, d = 0;      // the temporaries: x read, and the result
        size_t op_at = 0;           // the operator
        std::vector<size_t> first;  // the instructions that make y, run before (they touch neither x nor t)
        std::vector<size_t> plain;  // the others: the update the general way
    };

    // Every register an instruction names, read or written (the registers of a run included).
    static std::vector<uint32_t> registers_named(const Instr& instr) {
        std::vector<uint32_t> out;
        uint32_t start = 0;
        visit_operands(instr, [&](const vexlor::Operand& op, OperandValue v) {
            if (op.role == Role::Register && v.present) out.push_back(v.number);
            if (op.role == Role::RunStart) start = v.number;
            if (op.role == Role::RunCount)
                for (uint64_t k = 0; k < uint64_t{op.width} * v.number; ++k) out.push_back(static_cast<uint32_t>(start + k));
        });
        return out;
    }

    // The most instructions that may make y between t = x and the operator.
    static constexpr size_t kMaxUpdateFirst = 4;

    UpdateRun update_run(const FunctionProto& f, size_t i, const std::vector<bool>& jumped_to) const {
        const size_t count = f.code.size();
        const Operands load = operands_of(f.code[i]);
        const bool registers = load.kind == Kind::Move;
        if (!registers && load.kind != Kind::LoadGlobal) return {};
        UpdateRun u;
        u.global = !registers;
        u.x = registers ? load.a : load.index;
        const uint32_t t = load.dst;
        if (registers && t == u.x) return {};
        size_t k = i + 1;
        for (; k < count && k <= i + 1 + kMaxUpdateFirst; ++k) {
            if (jumped_to[k]) return {};
            const Operands o = operands_of(f.code[k]);
            if ((o.kind == Kind::Binary || o.kind == Kind::AddTo) && o.a == t) break;
            switch (o.kind) {
                case Kind::LoadConst:
                case Kind::LoadNone:
                case Kind::LoadBool:
                case Kind::Move:
                case Kind::LoadGlobal:
                case Kind::Unary:
                case Kind::Binary:
                case Kind::GetIndex:
                case Kind::GetProp: break;
                default: return {};  // control flow, stores, calls (which may change a global): not moved
            }
            if (registers || o.kind != Kind::LoadGlobal || o.index != u.x) {
                for (uint32_t r : registers_named(f.code[k]))
                    if (r == t || (registers && r == u.x)) return {};
            }
            u.first.push_back(k);
        }
        if (k + 1 >= count || jumped_to[k + 1]) return {};
        const Operands op = operands_of(f.code[k]);
        const Operands store = operands_of(f.code[k + 1]);
        if ((op.kind != Kind::Binary && op.kind != Kind::AddTo) || op.a != t) return {};
        switch (static_cast<BinOp>(op.sub)) {
            case BinOp::Add:
            case BinOp::Sub:
            case BinOp::Mul:
            case BinOp::Div:
            case BinOp::Mod: break;
            default: return {};
        }
        const uint32_t d = op.dst;
        u.y = op.b;
        if (u.y == t || d == t || (registers && (d == u.x || u.y == u.x))) return {};
        if (store.kind != (registers ? Kind::Move : Kind::StoreGlobal) || store.a != d ||
            (registers ? store.dst : store.index) != u.x)
            return {};
        const Kinds x_kinds = registers ? kinds_at(static_cast<uint32_t>(i), u.x)
                                        : (u.x < cg.kinds.globals.size() ? cg.kinds.globals[u.x] : kAnyKind);
        if ((x_kinds | kinds_at(static_cast<uint32_t>(k), u.y)) & kObjectKinds) return {};
        if (!register_unread_from(f, k + 2, t) || !register_unread_from(f, k + 2, d)) return {};
        u.op_at = k;
        u.t = t;
        u.d = d;
        u.length = k + 2 - i;
        u.plain = {i, k, k + 1};
        return u;
    }

    // The update's fast paths on x where it lies; anything else to `plain`, after which `done`.
    void update_in_place(const UpdateRun& u, const Operands& op, uint32_t plain, uint32_t done) {
        const auto binop = static_cast<BinOp>(op.sub);
        // a global may not have been made yet (tag 0): never taken as known, so its tag is looked at
        const Operand x = u.global ? Operand{Place{u.x, true}, static_cast<Kinds>(cg.kinds.globals[u.x] | kEmptyKind), std::nullopt}
                                   : Operand{Place{u.x, false}, kinds(u.x), std::nullopt};
        const Operand y = operand(u.y);
        const bool ints = has_int_path(binop) && (x.kinds & kIntKind) && (y.kinds & kIntKind);
        const bool floats_possible = has_float_path(binop) && (x.kinds & kArithmeticKinds) && (y.kinds & kArithmeticKinds);
        const uint32_t floats = floats_possible ? as.new_label() : plain;
        if (ints) {
            int_fast_path(binop, x.at, x, y, std::nullopt, floats, plain, done);
        } else if (floats_possible) {
            as.bind_label(floats);
            float_fast_path(binop, x.at, x, y, std::nullopt, plain, done, true);
        } else {
            as.jmp(plain);
        }
        if (ints && floats_possible) {
            cold.push_back([this, binop, x, y, floats, plain, done] {
                as.bind_label(floats);
                float_fast_path(binop, x.at, x, y, std::nullopt, plain, done, false);
            });
        }
    }

    // ---- constants and comparisons that need not be stored

    // A constant integer loaded just before the operator that reads it as its second operand, and read
    // by nothing after: not stored, but given to the operator as an immediate (and stored only on the
    // way to a routine). True when instruction i is such a load: nothing is emitted for it.
    bool defer_constant(const FunctionProto& f, size_t i, const std::vector<bool>& jumped_to) {
        const Operands load = operands_of(f.code[i]);
        if (load.kind != Kind::LoadConst || i + 1 >= f.code.size() || jumped_to[i + 1]) return false;
        const int64_t* k = load.index < cg.program.constants.size() ? std::get_if<int64_t>(&cg.program.constants[load.index])
                                                                      : nullptr;
        if (!k || *k < INT32_MIN || *k > INT32_MAX || object(load.dst)) return false;
        const Operands use = operands_of(f.code[i + 1]);
        if ((use.kind != Kind::Binary && use.kind != Kind::AddTo) || use.b != load.dst || use.a == load.dst) return false;
        switch (static_cast<BinOp>(use.sub)) {
            case BinOp::Pow:
            case BinOp::Contains: return false;
            default: break;
        }
        if (use.dst != load.dst && !register_unread_from(f, i + 2, load.dst)) return false;
        deferred = std::pair{load.dst, *k};
        return true;
    }

    // A comparison whose yes/no only the jump after it reads: compared and jumped on directly, the
    // yes/no never stored. True when instructions i and i + 1 are such a pair (both are emitted).
    bool branch_on_comparison(const FunctionProto& f, size_t i, const std::vector<bool>& jumped_to) {
        const Operands o = operands_of(f.code[i]);
        if (o.kind != Kind::Binary || i + 1 >= f.code.size() || jumped_to[i + 1]) return false;
        const auto op = static_cast<BinOp>(o.sub);
        if (op < BinOp::Eq || op > BinOp::Ge) return false;
        const Operands jump = operands_of(f.code[i + 1]);
        if ((jump.kind != Kind::JumpIf && jump.kind != Kind::JumpIfNot) || jump.a != o.dst || object(o.dst)) return false;
        if (!register_unread_from(f, i + 2, o.dst) || !register_unread_from(f, jump.index, o.dst)) return false;
        as.bind_label(labels[i + 1]);  // nothing jumps there
        binary(o, Branch{target(jump.index), jump.kind == Kind::JumpIf});
        return true;
    }

    // ---- texts appended in place

    // The idle registers (compile/appends.h) at instruction i, but for those in `except`.
    std::vector<uint32_t> idle_at(uint32_t i, std::initializer_list<uint32_t> except) {
        if (!idle) idle.emplace(cg.program, *proto);
        return idle->at(i, except);
    }

    // The idle registers of a place (compile/appends.h) as a table in the read-only data: their count, then
    // each one's offset from the frame pointer.
    Ref idle_table(const std::vector<uint32_t>& idle) {
        std::vector<int64_t> words{0};
        for (uint32_t r : idle) {
            if (r < n) words.push_back(-kSlot * static_cast<int64_t>(n) + kSlot * static_cast<int64_t>(r));
        }
        words[0] = static_cast<int64_t>(words.size() - 1);
        return Ref{RefKind::Rodata, static_cast<uint32_t>(as.add_rodata(words.data(), words.size() * 8, 8)), 0};
    }

    // The attempt to append register y to the text of slot x where it is, when `left` (x itself, or
    // the register x was read into) and x are its only holders once the idle registers let go of it;
    // on success to `done`, else on to the code after.
    template <class X, class Left>
    void append_call(const X& x, const Left& left, uint32_t y, const std::vector<uint32_t>& idle, uint32_t done) {
        as.lea(RCX, x);
        as.lea(RDX, left);
        as.lea(R8, reg(y));
        as.lea(R9, idle_table(idle));
        as.mov(mem(RSP, 32), RBP);
        as.call(cg.rt.label(Routine::AppendAt));
        as.test(RAX, RAX);
        as.jcc(Cond::NE, done);
    }

    // Whether the sum at an append site can meet a text: L and x may hold one.
    bool may_append_at(const AppendSite& s, uint32_t i) const {
        const Kinds x_kinds = s.global ? (s.x < cg.kinds.globals.size() ? cg.kinds.globals[s.x] : kAnyKind)
                                       : kinds_at(i, s.x);
        return (x_kinds & kTextKind) && (kinds_at(i, s.left) & kTextKind);
    }

    // After an append at a site whose result is read on (by the next Add of the sum): the result
    // register takes x's text, as the Add would have given it.
    void take_text_of_x(const AppendSite& s) {
        const Mem d = reg(s.result);
        const bool old = object(s.result);
        if (old) copy_slot(scratch(), d);
        if (s.global) copy_slot(d, global(s.x));
        else copy_slot(d, reg(s.x));
        retain(d);
        if (old) release(scratch());
    }

    // `x = x + y` as the compiler writes it with temporaries: t = x (a register or a global), perhaps y
    // loaded (a constant, or for a global another global), d = t + y, x = d, where neither t nor d is
    // read again before it is written.
    struct AppendRun {
        size_t length = 0;  // instructions covered; 0 when no run starts here
        bool global = false;
        uint32_t x = 0;     // x's register or global
        uint32_t y = 0;     // the register added
        std::optional<size_t> load_y;
        uint32_t t = 0, d = 0;
    };

    static AppendRun append_run(const FunctionProto& f, size_t i) {
        const size_t n = f.code.size();
        auto at = [&](size_t k) { return operands_of(f.code[k]); };
        const Operands load = at(i);
        const bool registers = load.kind == Kind::Move;
        if (!registers && load.kind != Kind::LoadGlobal) return {};
        size_t add_at = i + 1;
        std::optional<size_t> middle;
        if (add_at < n) {
            const Kind k = at(add_at).kind;
            if (k == Kind::LoadConst || (!registers && k == Kind::LoadGlobal)) middle = add_at++;
        }
        if (add_at + 1 >= n) return {};
        const Operands add = at(add_at), store = at(add_at + 1);
        if ((add.kind != Kind::AddTo && add.kind != Kind::Binary) || static_cast<BinOp>(add.sub) != BinOp::Add) return {};
        if (store.kind != (registers ? Kind::Move : Kind::StoreGlobal)) return {};
        AppendRun r;
        r.global = !registers;
        r.x = registers ? load.a : load.index;
        r.t = load.dst;
        r.d = add.dst;
        r.y = add.b;
        if ((registers ? store.dst : store.index) != r.x || store.a != r.d) return {};
        if (add.a != r.t || r.y == r.t || r.t == r.d) return {};
        if (registers && (r.t == r.x || r.d == r.x)) return {};
        if (middle) {
            const uint32_t w = at(*middle).dst;
            if (w != r.y || w == r.d || (registers && w == r.x)) return {};
            r.load_y = middle;
        }
        const size_t after = add_at + 2;
        if (!register_unread_from(f, after, r.t) || !register_unread_from(f, after, r.d)) return {};
        r.length = after - i;
        return r;
    }

    void load_const(const Operands& o) {
        const Mem dst = reg(o.dst);
        const Constant& k = cg.program.constants.at(o.index);
        if (const int64_t* i = std::get_if<int64_t>(&k)) {
            as.mov_m_imm(dst, kTagInt);
            store_imm(Mem{dst.base, dst.index, dst.scale, dst.disp + 8}, static_cast<uint64_t>(*i));
        } else if (const double* x = std::get_if<double>(&k)) {
            uint64_t bits;
            std::memcpy(&bits, x, 8);
            as.mov_m_imm(dst, kTagNumber);
            store_imm(Mem{dst.base, dst.index, dst.scale, dst.disp + 8}, bits);
        } else {
            as.mov_m_imm(dst, kTagText);
            as.lea(RAX, text_ref(std::get<std::string>(k)));
            as.mov(payload(dst), RAX);
        }
    }

    void load_global(const Operands& o) {
        const uint32_t not_made = as.new_label();
        as.mov(RAX, global(o.index));
        as.test(RAX, RAX);
        as.jcc(Cond::E, not_made);
        const Span span = cg.span;
        cold.push_back([this, o, not_made, span] {
            as.bind_label(not_made);
            cg.span = span;
            store_location();
            auto [message, hint] = error_texts(cg.lang, ErrorSpec{ErrorKind::NotMadeYet});
            std::string name = cg.program.globals.at(o.index);
            replace_placeholder(message, name);
            replace_placeholder(hint, name);
            raise(message, hint);
        });
        as.mov(reg(o.dst), RAX);
        as.mov(R11, payload(global(o.index)));
        as.mov(payload(reg(o.dst)), R11);
    }

    static void replace_placeholder(std::string& s, std::string_view value) {
        for (size_t at = s.find("{0}"); at != std::string::npos; at = s.find("{0}", at + value.size()))
            s.replace(at, 3, value);
    }

    // ---- operators

    // An operand of an operator: its register, what it can hold here, and its value when it is an
    // integer constant the code has not stored (see defer_constant).
    // A value slot: a register's, or a global's.
    struct Place {
        uint32_t index;
        bool global;
    };
    x64::Operand slot_of(Place p) const { return p.global ? x64::Operand(global(p.index)) : x64::Operand(reg(p.index)); }
    x64::Operand payload_of(Place p) const {
        return p.global ? x64::Operand(payload(global(p.index))) : x64::Operand(payload(reg(p.index)));
    }

    struct Operand {
        Place at;
        Kinds kinds;
        std::optional<int64_t> constant;
        bool only(Kinds k) const { return (kinds & ~k) == 0; }
    };
    Operand operand(uint32_t r) const {
        if (deferred && deferred->first == r) return Operand{Place{r, false}, kIntKind, deferred->second};
        return Operand{Place{r, false}, kinds(r), std::nullopt};
    }

    // Where an operator's result goes: into its destination, or straight into a branch (a comparison
    // whose yes/no is read by the jump after it alone): to `target` when the result is `when_true`,
    // else on to the next instruction.
    struct Branch {
        uint32_t target;
        bool when_true;
    };

    static Cond negated(Cond c) { return static_cast<Cond>(static_cast<uint8_t>(c) ^ 1); }

    // A deferred constant goes into its slot before a routine reads it there.
    void materialise(const Operand& x) {
        if (!x.constant) return;
        as.mov_m_imm(slot_of(x.at), kTagInt);
        store_imm(payload_of(x.at), static_cast<uint64_t>(*x.constant));
    }

    // b's payload as the second operand of an ALU operation on rax.
    void alu_with(Alu op, const Operand& b) {
        if (b.constant) as.alu(op, RAX, static_cast<int32_t>(*b.constant));
        else as.alu(op, RAX, payload_of(b.at));
    }

    // The result of a comparison in the flags: into dst as yes/no, or into the branch; then on to
    // `done` (the code after the operator), unless it comes next anyway (`last`).
    void decide(Cond cond, Place dst, const std::optional<Branch>& branch, uint32_t done, bool last) {
        if (branch) {
            as.jcc(branch->when_true ? cond : negated(cond), branch->target);
        } else {
            flag_to_int(cond);
            as.mov_m_imm(slot_of(dst), kTagBool);
            as.mov(payload_of(dst), RAX);
        }
        if (!last) as.jmp(done);
    }

    static bool has_int_path(BinOp op) { return op != BinOp::Pow && op != BinOp::Contains; }

    // The integer fast path (for an operator that has one, on operands that can both be integers):
    // when both operands are integers and the result needs no routine, it is made here, and the code
    // after it comes next. Operands that are not both integers go to `floats`; a result the integers
    // cannot give (an overflow, a zero or negative divisor of a remainder, an inexact quotient's routine
    // cases) to `slow`, which sees the operands unchanged.
    void int_fast_path(BinOp op, Place dst, const Operand& a, const Operand& b, const std::optional<Branch>& branch,
                       uint32_t floats, uint32_t slow, uint32_t done) {
        std::optional<Cond> compare;
        switch (op) {
            case BinOp::Eq: compare = Cond::E; break;
            case BinOp::Ne: compare = Cond::NE; break;
            case BinOp::Lt: compare = Cond::L; break;
            case BinOp::Gt: compare = Cond::G; break;
            case BinOp::Le: compare = Cond::LE; break;
            case BinOp::Ge: compare = Cond::GE; break;
            default: break;
        }
        for (const Operand* x : {&a, &b}) {
            if (x->only(kIntKind)) continue;  // known to be an integer: no look at its tag
            as.cmp_imm(slot_of(x->at), kTagInt);
            as.jcc(Cond::NE, floats);
        }
        if (op == BinOp::Mod || op == BinOp::Div) {
            // Mod: a positive divisor gives the remainder of truncating division, plus the divisor when
            // negative; zero and negative divisors are the routine's. Div: a divisor other than 0 and -1
            // that divides exactly gives the integer quotient; any other quotient is a float's.
            if (b.constant && (op == BinOp::Mod ? *b.constant <= 0 : *b.constant == 0 || *b.constant == -1)) {
                as.jmp(slow);
                return;
            }
            if (b.constant && *b.constant >= 1) {
                divide_by_constant(op, dst, a, *b.constant, floats);
                return;
            }
            if (b.constant) {
                as.mov_imm(RCX, static_cast<uint64_t>(*b.constant));
            } else {
                as.mov(RCX, payload_of(b.at));
                as.test(RCX, RCX);
                if (op == BinOp::Mod) {
                    as.jcc(Cond::LE, slow);
                } else {
                    as.jcc(Cond::E, slow);
                    as.alu(Alu::Cmp, RCX, -1);
                    as.jcc(Cond::E, slow);
                }
            }
            as.mov(RAX, payload_of(a.at));
            as.cqo();
            as.idiv(RCX);
            as.test(RDX, RDX);
            if (op == BinOp::Div) {
                as.jcc(Cond::NE, floats);
                as.mov_m_imm(slot_of(dst), kTagInt);
                as.mov(payload_of(dst), RAX);
                return;
            }
            const uint32_t positive = as.new_label();
            as.jcc(Cond::NS, positive);
            as.alu(Alu::Add, RDX, RCX);
            as.bind_label(positive);
            as.mov_m_imm(slot_of(dst), kTagInt);
            as.mov(payload_of(dst), RDX);
            return;
        }
        as.mov(RAX, payload_of(a.at));
        if (compare) {
            alu_with(Alu::Cmp, b);
            decide(*compare, dst, branch, done, true);
            return;
        }
        if (op == BinOp::Mul) {
            if (b.constant) {
                as.mov_imm(RCX, static_cast<uint64_t>(*b.constant));
                as.imul(RAX, RCX);
            } else {
                as.imul(RAX, payload_of(b.at));
            }
        } else {
            alu_with(op == BinOp::Add ? Alu::Add : Alu::Sub, b);
        }
        as.jcc(Cond::O, slow);  // overflow: the routine decides
        as.mov_m_imm(slot_of(dst), kTagInt);
        as.mov(payload_of(dst), RAX);
        (void)done;
    }

    // n / d or n % d of the integer a by a positive constant, without a division: the quotient from the
    // multiplication of division_magic, the remainder from it (made positive for %). An inexact quotient
    // goes to `floats`.
    void divide_by_constant(BinOp op, Place dst, const Operand& a, int64_t d, uint32_t floats) {
        as.mov(RCX, payload_of(a.at));  // n
        if (d == 1) {
            as.mov_m_imm(slot_of(dst), kTagInt);
            if (op == BinOp::Mod) as.mov_m_imm(payload_of(dst), 0);
            else as.mov(payload_of(dst), RCX);
            return;
        }
        const DivisionMagic magic = division_magic(d);
        as.mov_imm(RAX, static_cast<uint64_t>(magic.multiplier));
        as.imul_wide(RCX);
        if (magic.multiplier < 0) as.alu(Alu::Add, RDX, RCX);
        if (magic.shift > 0) as.sar(RDX, static_cast<uint8_t>(magic.shift));
        as.mov(RAX, RDX);
        as.shr(RAX, 63);
        as.alu(Alu::Add, RDX, RAX);  // q
        as.imul(RAX, RDX, static_cast<int32_t>(d));
        as.alu(Alu::Sub, RCX, RAX);  // r = n - q × d
        if (op == BinOp::Div) {
            as.test(RCX, RCX);
            as.jcc(Cond::NE, floats);
            as.mov_m_imm(slot_of(dst), kTagInt);
            as.mov(payload_of(dst), RDX);
            return;
        }
        const uint32_t positive = as.new_label();
        as.test(RCX, RCX);
        as.jcc(Cond::NS, positive);
        as.alu(Alu::Add, RCX, static_cast<int32_t>(d));
        as.bind_label(positive);
        as.mov_m_imm(slot_of(dst), kTagInt);
        as.mov(payload_of(dst), RCX);
    }

    // A number or an integer operand as a double into x; anything else to `other`.
    void load_float(const Operand& v, Xmm x, uint32_t other) {
        if (v.constant) {
            as.mov_imm(RAX, static_cast<uint64_t>(*v.constant));
            as.cvtsi2sd(x, RAX);
            return;
        }
        if (v.only(kNumberKind)) {
            as.movsd(x, payload_of(v.at));
            return;
        }
        if (v.only(kIntKind)) {
            as.cvtsi2sd(x, payload_of(v.at));
            return;
        }
        const uint32_t integer = as.new_label();
        const uint32_t loaded = as.new_label();
        as.mov(RAX, slot_of(v.at));
        as.alu(Alu::Cmp, RAX, kTagNumber);
        as.jcc(Cond::NE, integer);
        as.movsd(x, payload_of(v.at));
        as.jmp(loaded);
        as.bind_label(integer);
        as.alu(Alu::Cmp, RAX, kTagInt);
        as.jcc(Cond::NE, other);
        as.cvtsi2sd(x, payload_of(v.at));
        as.bind_label(loaded);
    }

    static bool has_float_path(BinOp op) { return op != BinOp::Mod && op != BinOp::Pow && op != BinOp::Contains; }

    // The float fast path: two numbers, or a number and an integer, as doubles. Arithmetic leaves a
    // finite result to the routine of float results (the rounding to ten places, and integers again);
    // a result that is not finite (a zero divisor gives one too: an error, or an infinity or NaN the
    // routine decides on) goes to `slow`, as do orderings with NaN (not comparable).
    void float_fast_path(BinOp op, Place dst, const Operand& a, const Operand& b, const std::optional<Branch>& branch,
                         uint32_t slow, uint32_t done, bool last) {
        load_float(a, XMM1, slow);
        load_float(b, XMM0, slow);
        switch (op) {
            case BinOp::Add:
            case BinOp::Sub:
            case BinOp::Mul:
            case BinOp::Div: {
                as.sse(op == BinOp::Add ? Sse::Add : op == BinOp::Sub ? Sse::Sub : op == BinOp::Mul ? Sse::Mul : Sse::Div,
                       XMM1, XMM0);
                as.movq(RAX, XMM1);
                as.shl(RAX, 1);
                as.shr(RAX, 53);
                as.alu(Alu::Cmp, RAX, 0x7FF);  // the exponent of NaN and the infinities
                as.jcc(Cond::E, slow);
                as.lea(RCX, slot_of(dst));
                as.call(cg.rt.label(Routine::NumberResultRounded));
                if (!last) as.jmp(done);
                return;
            }
            default: break;
        }
        as.ucomisd(XMM1, XMM0);
        if (op == BinOp::Eq || op == BinOp::Ne) {
            // NaN equals nothing: unordered is "not equal"
            const bool unordered_result = op == BinOp::Ne;
            if (branch) {
                const uint32_t unordered_to = unordered_result == branch->when_true ? branch->target : done;
                as.jcc(Cond::P, unordered_to);
                decide(op == BinOp::Eq ? Cond::E : Cond::NE, dst, branch, done, last);
                return;
            }
            const uint32_t unordered = as.new_label();
            const uint32_t store = as.new_label();
            as.jcc(Cond::P, unordered);
            flag_to_int(op == BinOp::Eq ? Cond::E : Cond::NE);
            as.jmp(store);
            as.bind_label(unordered);
            as.mov_imm(RAX, unordered_result ? 1 : 0);
            as.bind_label(store);
            as.mov_m_imm(slot_of(dst), kTagBool);
            as.mov(payload_of(dst), RAX);
            if (!last) as.jmp(done);
            return;
        }
        as.jcc(Cond::P, slow);
        decide(op == BinOp::Lt ? Cond::B : op == BinOp::Gt ? Cond::A : op == BinOp::Le ? Cond::BE : Cond::AE, dst, branch,
               done, last);
    }

    // Integer and float arithmetic and comparisons run inline; everything else, and whatever the fast
    // paths leave, goes to the routine after the location store (only a routine can fail, so only its
    // path needs the location). The fast paths are left out where the operands' kinds rule them out; the
    // first that remains comes in line, the others out of line after the function (cold), so the common
    // case runs straight through. `routine` is kept for later: it must hold its operands by value.
    void fast_path_then(const Operands& o, const std::optional<Branch>& branch, std::function<void()> routine) {
        const auto op = static_cast<BinOp>(o.sub);
        const Operand a = operand(o.a), b = operand(o.b);
        const uint32_t slow = as.new_label();
        const uint32_t done = as.new_label();
        const bool ints = has_int_path(op) && (a.kinds & kIntKind) && (b.kinds & kIntKind);
        const bool floats_possible = has_float_path(op) && (a.kinds & kArithmeticKinds) && (b.kinds & kArithmeticKinds);
        const uint32_t floats = floats_possible ? as.new_label() : slow;
        auto general = [this, a, b, slow, done, branch, routine](bool last) {
            as.bind_label(slow);
            materialise(a);
            materialise(b);
            store_location();
            routine();
            if (branch) {
                // the routine's yes/no (in rax) decides the branch
                as.test(RAX, RAX);
                as.jcc(branch->when_true ? Cond::NE : Cond::E, branch->target);
            }
            if (!last) as.jmp(done);
        };
        if (!ints && !floats_possible) {
            general(true);
            as.bind_label(done);
            return;
        }
        if (ints) {
            int_fast_path(op, Place{o.dst, false}, a, b, branch, floats, slow, done);
        } else {
            as.bind_label(floats);
            float_fast_path(op, Place{o.dst, false}, a, b, branch, slow, done, true);
        }
        as.bind_label(done);
        const Span span = cg.span;
        cold.push_back([this, op, o, a, b, branch, slow, done, ints, floats_possible, floats, span, general] {
            cg.span = span;
            if (ints && floats_possible) {
                as.bind_label(floats);
                float_fast_path(op, Place{o.dst, false}, a, b, branch, slow, done, false);
            }
            general(false);
        });
    }

    void binary(const Operands& o, const std::optional<Branch>& branch = std::nullopt) {
        const auto op = static_cast<BinOp>(o.sub);
        fast_path_then(o, branch, [this, o, op, branch] {
            switch (op) {
                case BinOp::Add: slot_call(Routine::AddValues, {o.dst, o.a, o.b}); break;
                case BinOp::Sub: slot_call(Routine::Arith, {o.dst, o.a, o.b}, 1); break;
                case BinOp::Mul: slot_call(Routine::MultiplyValues, {o.dst, o.a, o.b}); break;
                case BinOp::Div: slot_call(Routine::Arith, {o.dst, o.a, o.b}, 3); break;
                case BinOp::Mod: slot_call(Routine::Arith, {o.dst, o.a, o.b}, 4); break;
                case BinOp::Pow: slot_call(Routine::Arith, {o.dst, o.a, o.b}, 5); break;
                case BinOp::Eq:
                case BinOp::Ne:
                    slot_call(Routine::ValuesEqual, {o.a, o.b});
                    if (op == BinOp::Ne) as.alu(Alu::Xor, RAX, 1);
                    if (branch) break;
                    as.mov_m_imm(reg(o.dst), kTagBool);
                    as.mov(payload(reg(o.dst)), RAX);
                    break;
                case BinOp::Lt: slot_call(Routine::CompareValues, {o.dst, o.a, o.b}, 0); break;
                case BinOp::Gt: slot_call(Routine::CompareValues, {o.dst, o.a, o.b}, 1); break;
                case BinOp::Le: slot_call(Routine::CompareValues, {o.dst, o.a, o.b}, 2); break;
                case BinOp::Ge: slot_call(Routine::CompareValues, {o.dst, o.a, o.b}, 3); break;
                case BinOp::Contains: slot_call(Routine::Contains, {o.dst, o.a, o.b}); break;
            }
            if (branch && op != BinOp::Eq && op != BinOp::Ne) as.mov(RAX, payload(reg(o.dst)));
        });
    }

    void add_to(const Operands& o) {
        fast_path_then(o, std::nullopt, [this, o] { slot_call(Routine::AddTo, {o.dst, o.a, o.b}, o.sub < 6 ? o.sub : 0); });
    }

    // A counted loop's test inline when the variable, the limit and the step are integers, the loop
    // goes on and adding the step does not overflow; every other case (the last pass, floats, the limit
    // met only as floats) is the routine's, out of line. With `exit`, the test is read by the jump after
    // it alone: going on runs straight into the loop's body, and only the routine's answer is stored and
    // jumped on (to `exit` when the loop ends).
    void for_check(const Operands& o, std::optional<uint32_t> exit = std::nullopt) {
        const uint32_t slow = as.new_label();
        const uint32_t down = as.new_label();
        const uint32_t go_on = as.new_label();
        const uint32_t done = as.new_label();
        for (uint32_t r : {o.a, o.b, o.c}) {
            if ((kinds(r) & ~kIntKind) == 0) continue;
            as.cmp_imm(reg(r), kTagInt);
            as.jcc(Cond::NE, slow);
        }
        as.mov(RAX, payload(reg(o.a)));
        as.mov(RCX, payload(reg(o.c)));
        as.mov(RDX, RAX);
        as.alu(Alu::Add, RDX, RCX);
        as.jcc(Cond::O, slow);
        as.test(RCX, RCX);
        as.jcc(Cond::LE, down);
        as.alu(Alu::Cmp, RAX, payload(reg(o.b)));
        as.jcc(Cond::G, slow);
        as.jmp(go_on);
        as.bind_label(down);
        as.alu(Alu::Cmp, RAX, payload(reg(o.b)));
        as.jcc(Cond::L, slow);
        as.bind_label(go_on);
        if (!exit) as.store_slot(reg(o.dst), kTagBool, 1);
        as.bind_label(done);
        cold.push_back([this, o, slow, done, exit] {
            as.bind_label(slow);
            slot_call(Routine::ForCheck, {o.dst, o.a, o.b, o.c});
            if (exit) {
                as.mov(RAX, payload(reg(o.dst)));
                as.test(RAX, RAX);
                as.jcc(Cond::E, *exit);
            }
            as.jmp(done);
        });
    }

    // A counted loop's test read by the jump after it alone (the machine's own pairing of the two):
    // true when instructions i and i + 1 are such a pair (both are emitted).
    bool loop_test_branch(const FunctionProto& f, size_t i, const std::vector<bool>& jumped_to) {
        const Operands o = operands_of(f.code[i]);
        if (o.kind != Kind::ForCheck || i + 1 >= f.code.size() || jumped_to[i + 1]) return false;
        const Operands jump = operands_of(f.code[i + 1]);
        if (jump.kind != Kind::JumpIfNot || jump.a != o.dst || object(o.dst)) return false;
        if (!register_unread_from(f, i + 2, o.dst) || !register_unread_from(f, jump.index, o.dst)) return false;
        as.bind_label(labels[i + 1]);  // nothing jumps there
        for_check(o, target(jump.index));
        return true;
    }

    // Whether the walk that instruction i starts runs a loop that can change no list: from i to the
    // loop's end every instruction is one that never changes a list in place (no calls, no stores into
    // an object, no += on what can be a list). Such a walk needs no copy of its list's items.
    bool loop_changes_no_list(uint32_t i) const {
        const std::vector<Instr>& instrs = *code;
        const uint32_t walk = operands_of(instrs[i]).dst;
        size_t end = 0;
        for (size_t k = i + 1; k < instrs.size() && (end == 0 || k < end); ++k) {
            const Operands o = operands_of(instrs[k]);
            switch (o.kind) {
                case Kind::LoadConst:
                case Kind::LoadNone:
                case Kind::LoadBool:
                case Kind::Move:
                case Kind::LoadGlobal:
                case Kind::StoreGlobal:
                case Kind::Unary:
                case Kind::Binary:
                case Kind::Jump:
                case Kind::JumpIf:
                case Kind::JumpIfNot:
                case Kind::MakeList:
                case Kind::Concat:
                case Kind::GetIndex:
                case Kind::IterStart:
                case Kind::ToCount:
                case Kind::ForStep:
                case Kind::ForCheck:
                case Kind::Return: break;
                case Kind::IterNext:
                    if (end == 0 && o.a == walk) end = o.index;
                    break;
                case Kind::AddTo:  // appends in place to a list alone
                    if (static_cast<BinOp>(o.sub) == BinOp::Add && (kinds_at(static_cast<uint32_t>(k), o.a) & kListKind))
                        return false;
                    break;
                default: return false;
            }
        }
        return end != 0;
    }

    void unary(const Operands& o) {
        const auto op = static_cast<UnaryOp>(o.sub);
        if (op == UnaryOp::Neg) {
            store_location();
            slot_call(Routine::Negate, {o.dst, o.a});
            return;
        }
        slot_call(Routine::Truthy, {o.a});
        if (op == UnaryOp::Not) as.alu(Alu::Xor, RAX, 1);
        as.mov_m_imm(reg(o.dst), kTagBool);
        as.mov(payload(reg(o.dst)), RAX);
    }

    void conditional_jump(const Operands& o, bool when_true) {
        const uint32_t slow = as.new_label();
        const uint32_t test = as.new_label();
        as.cmp_imm(reg(o.a), kTagBool);
        as.jcc(Cond::NE, slow);
        as.mov(RAX, payload(reg(o.a)));
        as.jmp(test);
        as.bind_label(slow);
        slot_call(Routine::Truthy, {o.a});
        as.bind_label(test);
        as.test(RAX, RAX);
        as.jcc(when_true ? Cond::NE : Cond::E, target(o.index));
    }

    void get_prop(const Operands& o) {
        const std::string_view name = name_constant(o.index);
        const Ref name_text = text_ref(name);
        auto [e0310, unused] = dictionary_texts(cg.lang, "E0310");
        for (size_t at = e0310.find("{1}"); at != std::string::npos; at = e0310.find("{1}", at + name.size()))
            e0310.replace(at, 3, name);
        const std::optional<uint64_t> location = store_location();
        as.lea(RCX, reg(o.dst));
        as.lea(RDX, reg(o.a));
        as.lea(R8, name_text);
        const Builtin builtin = builtin_by_name(name);
        if (builtin != kNoBuiltin) {
            note_words_as_written(location, builtin);
            as.lea(R9, Ref{RefKind::Label, cg.rt.property_routine(builtin, false), 0});
            as.call(cg.rt.label(Routine::GetPropertyByBuiltin));
            return;
        }
        as.lea(R9, text_ref(e0310));
        const uint8_t part = date_part_by_name(name);
        if (part != 255) {
            as.mov_m_imm(mem(RSP, 32), part);
            as.call(cg.rt.label(Routine::DatePart));
            return;
        }
        as.call(cg.rt.label(Routine::GetProperty));
    }

    void set_prop(const Operands& o) {
        const std::string_view name = name_constant(o.index);
        auto [message, unused] = dictionary_texts(cg.lang, "E0322");
        replace_placeholder(message, name);
        for (size_t at = message.find("{1}"); at != std::string::npos; at = message.find("{1}", at + 3))
            message.replace(at, 3, "{K}");
        store_location();
        as.lea(RCX, reg(o.a));
        as.lea(RDX, text_ref(name));
        as.lea(R8, reg(o.b));
        as.lea(R9, text_ref(message));
        as.call(cg.rt.label(Routine::SetProperty));
    }

    void call(const Operands& o) {
        if (std::optional<uint32_t> intrinsic = intrinsic_label(o.index)) {
            builtin_call(*intrinsic, o.dst, o.start, o.count);
            return;
        }
        store_location();
        as.lea(RCX, reg(o.start));
        as.mov_imm(RDX, o.count);
        as.call(cg.function_labels.at(o.index));
        store_pair(reg(o.dst), RAX, RDX);
    }

    void call_builtin(const Operands& o) {
        const std::optional<uint32_t> routine = cg.rt.builtins.at(o.sub);
        if (!routine) throw InternalFailure("a call of a builtin without a routine");
        note_words_as_written(store_location(), static_cast<Builtin>(o.sub));
        builtin_call(*routine, o.dst, o.start, o.count);
    }

    void lower(const Operands& o) {
        switch (o.kind) {
            case Kind::LoadConst: load_const(o); return;
            case Kind::LoadNone: as.store_slot(reg(o.dst), kTagNothing, 0); return;
            case Kind::LoadBool: as.store_slot(reg(o.dst), kTagBool, o.sub); return;
            case Kind::Move: copy_slot(reg(o.dst), reg(o.a)); return;
            case Kind::LoadGlobal: load_global(o); return;
            case Kind::StoreGlobal:
                as.mov(RAX, reg(o.a));
                as.mov(global(o.index), RAX);
                as.mov(RAX, payload(reg(o.a)));
                as.mov(payload(global(o.index)), RAX);
                return;
            case Kind::Unary: unary(o); return;
            case Kind::Binary: binary(o); return;
            case Kind::Jump: as.jmp(target(o.index)); return;
            case Kind::JumpIf: conditional_jump(o, true); return;
            case Kind::JumpIfNot: conditional_jump(o, false); return;
            case Kind::MakeList: builtin_call(cg.rt.label(Routine::MakeList), o.dst, o.start, o.count); return;
            case Kind::MakeTable:
                store_location();
                builtin_call(cg.rt.label(Routine::MakeTable), o.dst, o.start, o.count);
                return;
            case Kind::Concat:
                store_location();
                builtin_call(cg.rt.label(Routine::Concat), o.dst, o.start, o.count);
                return;
            case Kind::GetProp: get_prop(o); return;
            case Kind::SetProp: set_prop(o); return;
            case Kind::GetIndex:
                note_words_as_written(store_location(), kNoBuiltin);
                slot_call(Routine::GetIndex, {o.dst, o.a, o.b});
                return;
            case Kind::SetIndex:
                store_location();
                slot_call(Routine::SetIndex, {o.a, o.b, o.c});
                return;
            case Kind::Call: call(o); return;
            case Kind::CallBuiltin: call_builtin(o); return;
            case Kind::Return:
                if (o.has_value) {
                    as.mov(RAX, reg(o.a));
                    as.mov(RDX, payload(reg(o.a)));
                } else {
                    as.mov_imm(RAX, kTagNothing);
                    as.mov_imm(RDX, 0);
                }
                as.jmp(epilogue);
                return;
            case Kind::IterStart:
                store_location();
                slot_call(loop_changes_no_list(at) ? Routine::IterStartInPlace : Routine::IterStart, {o.dst, o.a});
                return;
            case Kind::IterNext:
                slot_call(Routine::IterNext, {o.a, o.dst});
                as.test(RAX, RAX);
                as.jcc(Cond::E, target(o.index));
                return;
            case Kind::ToCount:
                store_location();
                slot_call(Routine::ToCount, {o.dst, o.a});
                return;
            case Kind::ForStep:
                store_location();
                slot_call(Routine::ForStep, {o.dst, o.a, o.b});
                return;
            case Kind::ForCheck: for_check(o); return;
            case Kind::AddTo: add_to(o); return;
        }
    }
};

}  // namespace

void prepare_call_depth(Codegen& cg) {
    const uint64_t start = static_cast<uint64_t>(INT64_MAX - kMaxCallDepth);
    const uint64_t at = cg.rt.cells + 8 * static_cast<uint64_t>(Cell::Depth);
    std::memcpy(cg.as.section_bytes(FieldIn::Data).data() + at, &start, sizeof start);
}

void emit_stack_overflow(Codegen& cg) {
    cg.as.bind_label(cg.stack_overflow);
    cg.as.mov(RSP, RBP);
    FunctionLowering fl(cg);
    auto [message, hint] = error_texts(cg.lang, ErrorSpec{ErrorKind::TooDeep});
    fl.raise(message, hint);
}

void lower_function(Codegen& cg, uint32_t index) {
    const FunctionProto& f = cg.program.functions.at(index);
    Assembler& as = cg.as;
    cg.in_library = index >= cg.user_function_count;
    as.bind_label(cg.function_labels.at(index));
    if (cg.in_library && f.name.rfind("nat_", 0) == 0) {
        as.mov_imm(RAX, kTagNothing);
        as.mov_imm(RDX, 0);
        as.ret();
        return;
    }
    FunctionLowering fl(cg);
    fl.n = std::max(f.param_count, f.register_count);
    if (fl.n > kMaxFrameRegisters) throw InternalFailure("a frame beyond the register limit");
    cg.frame_registers = fl.n;
    for (size_t i = 0; i <= f.code.size(); ++i) fl.labels.push_back(as.new_label());
    fl.epilogue = as.new_label();
    fl.flow = object_flow(f, cg.program);
    fl.code = &f.code;
    fl.proto = &f;
    fl.passed_always = index < cg.kinds.least_arguments.size() ? cg.kinds.least_arguments[index] : 0;
    fl.kinds_of = function_kinds(cg.program, cg.kinds, index);
    fl.prologue(f);
    const auto count = static_cast<uint32_t>(f.code.size());
    std::vector<bool> jumped_to(count + 1, false);
    for (const Instr& instr : f.code) {
        const Operands o = operands_of(instr);
        if (o.kind == Kind::Jump || o.kind == Kind::JumpIf || o.kind == Kind::JumpIfNot || o.kind == Kind::IterNext)
            jumped_to[std::min(o.index, count)] = true;
    }
    auto place = [&](size_t i) {
        fl.at = static_cast<uint32_t>(i);
        fl.objects = &fl.flow.before(static_cast<uint32_t>(i));
        cg.span = i < f.spans.size() ? f.spans[i] : Span{};
    };
    auto emit = [&](size_t i) {
        place(i);
        fl.instruction(f.code[i]);
        fl.deferred.reset();  // a constant not stored serves the one instruction after it alone
    };
    // The Adds that may grow a text where it is (compile/appends.h), and the registers that may let go of a
    // text where the older runs that append in place start.
    std::vector<const AppendSite*> site_at(count + 1, nullptr);
    const std::vector<AppendSite> sites = append_sites(cg.program, f);
    for (const AppendSite& s : sites) site_at[s.add] = &s;
    for (size_t i = 0; i < count;) {
        as.bind_label(fl.labels[i]);
        place(i);
        const FunctionLowering::UpdateRun update = fl.update_run(f, i, jumped_to);
        if (update.length != 0) {
            // The temporaries are never written, but the code after takes them for the numbers the
            // update would have left there: an object one of them still holds is let go of now, as
            // writing a number over it would.
            for (uint32_t r : {update.t, update.d}) {
                if (!fl.object(r)) continue;
                fl.release(fl.reg(r));
                as.store_slot(fl.reg(r), kTagNothing, 0);
            }
            for (size_t k : update.first) {
                as.bind_label(fl.labels[k]);
                place(k);
                if (fl.defer_constant(f, k, jumped_to)) continue;
                emit(k);
                fl.deferred.reset();
            }
            place(update.op_at);
            const size_t end = i + update.length;
            const uint32_t plain = as.new_label();
            // y may be a constant not stored (defer_constant): the general way finds it in its slot
            const FunctionLowering::Operand y = fl.operand(update.y);
            fl.update_in_place(update, operands_of(f.code[update.op_at]), plain, fl.labels[end]);
            fl.deferred.reset();
            fl.cold.push_back([&fl, &as, &emit, update, plain, end, i, y] {
                as.bind_label(plain);
                fl.materialise(y);
                for (size_t k : update.plain) {
                    if (k != i) as.bind_label(fl.labels[k]);
                    emit(k);
                }
                as.jmp(fl.labels[end]);
            });
            i = end;
            continue;
        }
        if (const AppendSite* site = site_at[i]; site && fl.may_append_at(*site, static_cast<uint32_t>(i))) {
            // An Add of a sum that may grow x's text where it is (compile/appends.h): the attempt first; when
            // it is made, the result register takes x's text unless the next instruction writes the
            // result to x, which is then passed over. Otherwise the Add (and that write) as they are.
            place(i);
            fl.materialise(fl.operand(site->right));
            fl.deferred.reset();
            const size_t end = i + (site->stores ? 2 : 1);
            const uint32_t general = as.new_label();
            const bool to_x = !site->global && site->result == site->x;
            as.cmp_imm(fl.reg(site->left), kTagText);
            as.jcc(Cond::NE, general);
            const uint32_t appended = site->stores || to_x ? fl.labels[end] : as.new_label();
            fl.store_location();
            if (site->global) fl.append_call(fl.global(site->x), fl.reg(site->left), site->right, site->idle, appended);
            else fl.append_call(fl.reg(site->x), fl.reg(site->left), site->right, site->idle, appended);
            as.bind_label(general);
            emit(i);
            if (site->stores) {
                as.bind_label(fl.labels[i + 1]);
                emit(i + 1);
            }
            if (appended != fl.labels[end]) {
                fl.cold.push_back([&fl, &as, site, appended, end, i] {
                    as.bind_label(appended);
                    fl.at = static_cast<uint32_t>(i);
                    fl.objects = &fl.flow.before(static_cast<uint32_t>(i));
                    fl.take_text_of_x(*site);
                    as.jmp(fl.labels[end]);
                });
            }
            i = end;
            continue;
        }
        const FunctionLowering::AppendRun run = FunctionLowering::append_run(f, i);
        const bool text_possible =
            run.global ? run.x >= cg.kinds.globals.size() || (cg.kinds.globals[run.x] & kTextKind)
                       : (fl.kinds_at(static_cast<uint32_t>(i), run.x) & kTextKind);
        if (run.length == 0 || !text_possible) {
            place(i);
            if (fl.defer_constant(f, i, jumped_to)) {
                ++i;
                continue;
            }
            if (fl.branch_on_comparison(f, i, jumped_to) || fl.loop_test_branch(f, i, jumped_to)) {
                fl.deferred.reset();
                i += 2;
                continue;
            }
            emit(i++);
            fl.deferred.reset();
            continue;
        }
        // First the attempt in place (y loaded first: x is a text, so loading x could not fail), then
        // the run as it is, after which the temporaries let go of what they hold, as they would have
        // had the sum been made in place.
        const size_t end = i + run.length;
        const uint32_t general = as.new_label();
        const Ref x_global = fl.global(run.x);
        if (run.global) as.cmp_imm(x_global, kTagText);
        else as.cmp_imm(fl.reg(run.x), kTagText);
        as.jcc(Cond::NE, general);
        if (run.load_y) emit(*run.load_y);
        const std::vector<uint32_t> let_go = fl.idle_at(static_cast<uint32_t>(i), {run.y});
        if (run.global) fl.append_call(x_global, x_global, run.y, let_go, fl.labels[end]);
        else fl.append_call(fl.reg(run.x), fl.reg(run.x), run.y, let_go, fl.labels[end]);
        as.bind_label(general);
        for (size_t k = i; k < end; ++k) {
            if (k > i) as.bind_label(fl.labels[k]);
            emit(k);
        }
        for (uint32_t r : {run.t, run.d}) {
            fl.release(fl.reg(r));
            as.store_slot(fl.reg(r), kTagNothing, 0);
        }
        i = end;
    }
    fl.epilogue_code();
    fl.deferred.reset();
    for (size_t k = 0; k < fl.cold.size(); ++k) fl.cold[k]();  // cold code may add more
}

}  // namespace vexlor::native
