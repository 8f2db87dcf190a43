/*
 * Implements the reference-counted value handle and the blocks it shares. This covers
 * constructors, kind-checked accessors that throw InternalFailure on a mismatch, and release,
 * which frees nested lists, tables and loop states through a work list rather than by recursion.
 * Lists and tables are reached through read and write guards after a borrow check that allows many
 * readers or one writer. A table keeps its keys and values in parallel vectors in insertion order,
 * plus a map from key to position. That map is hashed with SipHash-1-3 under a key that each map
 * draws from a per-thread random pair.
 */
#include "value.h"

#include <random>

#include "runtime/page.h"

namespace vexlor {

// ---- values -------------------------------------------------------------------------------------

Value& Value::assign_shared(const Value& other) noexcept {
    if (this != &other) {
        // The copy takes its reference before *this releases its old block. If other lives inside
        // that block, for example as an item of a list held only by *this, it stays alive for the
        // duration of the assignment.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Value::drop() noexcept {
    // After the reset, a second drop or the destructor finds Nothing and releases nothing more.
    if (is_shared()) release_shared(u_.p);
    kind_ = ValueKind::Nothing;
    u_.i = 0;
}

SharedBlock* Value::release_block() noexcept {
    // The block's reference moves to the caller without being decremented. The value is left as
    // Nothing, so its destructor no longer touches the block.
    SharedBlock* p = block();
    kind_ = ValueKind::Nothing;
    u_.i = 0;
    return p;
}

Value Value::date(DateValue d) {
    Value v;
    v.kind_ = ValueKind::Date;
    // The instant goes in the integer slot, and the offset and date-only flag go in fields of
    // their own. Equality and ordering compare only epoch_ms.
    v.u_.i = d.epoch_ms;
    v.offset_minutes_ = d.offset_minutes;
    v.date_only_ = d.date_only;
    return v;
}

Value Value::adopt(SharedBlock* block) noexcept {
    Value v;
    // No reference is added, so the value takes over the one reference the caller held to the
    // block.
    v.kind_ = block->kind;
    v.u_.p = block;
    return v;
}

namespace {

[[noreturn]] void wrong_kind(const char* wanted) {
    throw InternalFailure(std::string("internal failure: a value was used as ") + wanted + " but is of another kind");
}

}  // namespace

void Value::wrong_kind(const char* wanted) { vexlor::wrong_kind(wanted); }

DateValue Value::as_date() const {
    if (kind_ != ValueKind::Date) wrong_kind("a date");
    return DateValue{u_.i, offset_minutes_, date_only_};
}

std::string_view Value::text() const {
    if (kind_ != ValueKind::Text) wrong_kind("a text");
    // The view points into the block and stays valid only while some value still holds that block.
    return static_cast<TextBlock*>(u_.p)->bytes;
}

Page& Value::page() const {
    if (kind_ != ValueKind::Page) wrong_kind("a page");
    return *static_cast<Page*>(u_.p);
}

LoopState& Value::loop() const {
    if (kind_ != ValueKind::Loop) wrong_kind("a loop state");
    return *static_cast<LoopState*>(u_.p);
}

// ---- release ------------------------------------------------------------------------------------

namespace {

// Moves the references held by the items out to the work list and leaves the items empty, so that
// freeing the block that held them runs no further release.
void take_children(std::vector<Value>& items, std::vector<SharedBlock*>& work) {
    for (Value& item : items)
        if (SharedBlock* p = item.release_block()) work.push_back(p);
}

// Frees a block whose last reference is gone; the references it held go to the work list.
void free_block(SharedBlock* b, std::vector<SharedBlock*>& work) noexcept {
    switch (b->kind) {
        case ValueKind::Text:
            delete static_cast<TextBlock*>(b);
            break;
        case ValueKind::List: {
            auto* list = static_cast<ListBlock*>(b);
            take_children(list->items, work);
            delete list;
            break;
        }
        case ValueKind::Table: {
            auto* table = static_cast<TableBlock*>(b);
            take_children(table->table.values, work);
            delete table;
            break;
        }
        case ValueKind::Page:
            delete static_cast<Page*>(b);
            break;
        case ValueKind::Loop: {
            auto* loop = static_cast<LoopState*>(b);
            take_children(loop->items, work);
            delete loop;
            break;
        }
        default:
            break;
    }
}

}  // namespace

void release_shared(SharedBlock* block) noexcept {
    if (--block->refs != 0) return;
    // Text and page blocks hold no values, so free_block adds nothing to the list and no work list
    // is needed.
    if (block->kind == ValueKind::Text || block->kind == ValueKind::Page) {
        std::vector<SharedBlock*> none;
        free_block(block, none);
        return;
    }
    // A work list instead of recursion: a list nested a million levels deep is freed in constant stack.
    std::vector<SharedBlock*> work;
    free_block(block, work);
    while (!work.empty()) {
        SharedBlock* b = work.back();
        work.pop_back();
        // Each work entry is one reference to drop. For example, a freed list that held B twice
        // pushes B twice: the first pop takes B's refs from 2 to 1, and the second pop frees B.
        if (--b->refs == 0) free_block(b, work);
    }
}

// ---- borrows ------------------------------------------------------------------------------------

void begin_read(BorrowState& st, const char* what) {
    // state counts readers when positive, is -1 while a writer holds the block, and is 0 when the
    // block is free.
    if (st.state < 0)
        throw InternalFailure(std::string("internal failure: a ") + what + " was read while it was being changed");
    // This stops the reader count from overflowing into the negative writer state.
    if (st.state == INT32_MAX)
        throw InternalFailure(std::string("internal failure: a ") + what + " was read by too many readers at once");
    ++st.state;
}

namespace {

void begin_write(BorrowState& st, const char* what) {
    // A write needs state 0, so it is refused while any reader or another writer is active.
    if (st.state > 0)
        throw InternalFailure(std::string("internal failure: a ") + what + " was changed while it was being read");
    if (st.state < 0)
        throw InternalFailure(std::string("internal failure: a ") + what + " was changed twice at once");
    st.state = -1;
}

}  // namespace

ReadGuard<std::vector<Value>> read_list(const Value& list) {
    // The kind is checked before the cast, because a block of another kind has a different layout.
    if (list.kind() != ValueKind::List) wrong_kind("a list");
    auto* b = static_cast<ListBlock*>(list.block());
    begin_read(b->borrow, "list");
    return ReadGuard<std::vector<Value>>(list, &b->items, &b->borrow);
}

WriteGuard<std::vector<Value>> write_list(const Value& list) {
    if (list.kind() != ValueKind::List) wrong_kind("a list");
    auto* b = static_cast<ListBlock*>(list.block());
    begin_write(b->borrow, "list");
    return WriteGuard<std::vector<Value>>(list, &b->items, &b->borrow);
}

ReadGuard<Table> read_table(const Value& table) {
    if (table.kind() != ValueKind::Table) wrong_kind("a table");
    auto* b = static_cast<TableBlock*>(table.block());
    begin_read(b->borrow, "table");
    return ReadGuard<Table>(table, &b->table, &b->borrow);
}

WriteGuard<Table> write_table(const Value& table) {
    if (table.kind() != ValueKind::Table) wrong_kind("a table");
    auto* b = static_cast<TableBlock*>(table.block());
    begin_write(b->borrow, "table");
    return WriteGuard<Table>(table, &b->table, &b->borrow);
}

// ---- construction -------------------------------------------------------------------------------

Value clone_value(const Value& v) { return v; }

void drop_value(Value& v) { v = Value(); }

Value text_value_from_str(std::string_view text) { return Value::adopt(new TextBlock(std::string(text))); }

Value text_value_from_string(std::string&& text) { return Value::adopt(new TextBlock(std::move(text))); }

Value list_value(std::vector<Value> items) { return Value::adopt(new ListBlock(std::move(items))); }

Value table_value(Table table) { return Value::adopt(new TableBlock(std::move(table))); }

// ---- table --------------------------------------------------------------------------------------

namespace {

// The random pair is taken from the system once per thread; each map then takes the next seed from it.
struct SeedSource {
    uint64_t k0 = 0, k1 = 0;
    SeedSource() {
        std::random_device rd;
        // Two 32-bit draws from random_device are combined into each 64-bit half of the key.
        k0 = (uint64_t{rd()} << 32) ^ rd();
        k1 = (uint64_t{rd()} << 32) ^ rd();
    }
};

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    uint64_t v0, v1, v2, v3;
    // One SipRound, made of add, rotate and xor steps on the four state words.
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void absorb(uint64_t m) {
        // Each message word is mixed in with a single round, which is the "1" in SipHash-1-3.
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// SipHash-1-3: keyed, so colliding keys cannot be prepared without the seed.
uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view s) {
    // The key is XORed into SipHash's fixed initialisation constants.
    SipState st{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t m = 0;
        // Bytes are assembled little-endian whatever the host order, so a given seed always gives
        // the same hash.
        for (int k = 7; k >= 0; --k) m = (m << 8) | p[i + k];
        st.absorb(m);
    }
    // The low byte of the length sits in the top byte of the final word, and the 0 to 7 leftover
    // bytes fill the lower bytes. For example, an 11-byte text has one full word plus (11 << 56) |
    // bytes 8 to 10.
    uint64_t last = uint64_t(n & 0xff) << 56;
    for (size_t k = 0; i + k < n; ++k) last |= uint64_t(p[i + k]) << (8 * k);
    st.absorb(last);
    // Finalisation flips v2 and then runs three rounds, the "3" in SipHash-1-3.
    st.v2 ^= 0xff;
    st.round();
    st.round();
    st.round();
    return st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
}

}  // namespace

SeededTextHash::SeededTextHash() {
    thread_local SeedSource source;
    // k0 steps by one for each hasher made on this thread, so two maps never share the same key
    // pair.
    k0 = source.k0++;
    k1 = source.k1;
}

size_t SeededTextHash::operator()(std::string_view s) const noexcept {
    return static_cast<size_t>(siphash13(k0, k1, s));
}

Table table_new() { return Table{}; }  // the map's hasher draws a fresh seed as it is made

void table_insert(Table& table, std::string_view key, Value value) {
    auto it = table.positions.find(key);
    if (it != table.positions.end()) {
        // An existing key keeps its position and its place in the key order; only its value is
        // replaced.
        table.values[it->second] = std::move(value);
        return;
    }
    // The new key's position is the current count, and keys and values grow together so that the
    // same index names both.
    size_t pos = table.keys.size();
    table.positions.emplace(std::string(key), pos);
    table.keys.emplace_back(key);
    table.values.push_back(std::move(value));
}

const Value* table_get(const Table& table, std::string_view key) {
    auto it = table.positions.find(key);
    if (it == table.positions.end()) return nullptr;
    // The pointer goes into the values vector, so any insertion that grows the vector can leave it
    // dangling.
    return &table.values[it->second];
}

}  // namespace vexlor
