#include "value/value.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "value/page.h"
#include "value/text_positions.h"

namespace vexlor {

// ---- values -------------------------------------------------------------------------------------

Value& Value::assign_shared(const Value& other) noexcept {
    // The same block again (a register loaded with what it already holds): the count stays.
    if (tag_ == other.tag_ && u_.p == other.u_.p) return *this;
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Value::drop() noexcept {
    if (is_shared()) release_shared(u_.p);
    clear_plain();
}

SharedBlock* Value::release_block() noexcept {
    SharedBlock* p = block();
    clear_plain();
    return p;
}

Value Value::date(DateValue d) {
    Value v;
    v.tag_ = kind_tag(ValueKind::Date) | (d.date_only ? kDateOnlyBit : 0) |
             (static_cast<uint64_t>(static_cast<uint32_t>(d.offset_minutes)) << 32);
    v.u_.i = d.epoch_ms;
    return v;
}

Value Value::adopt(SharedBlock* block) noexcept {
    Value v;
    v.tag_ = kind_tag(block->kind);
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
    if (kind() != ValueKind::Date) wrong_kind("a date");
    return DateValue{u_.i, static_cast<int32_t>(static_cast<uint32_t>(tag_ >> 32)), (tag_ & kDateOnlyBit) != 0};
}

Page& Value::page() const {
    if (kind() != ValueKind::Page) wrong_kind("a page");
    return *static_cast<Page*>(u_.p);
}

LoopState& Value::loop() const {
    if (kind() != ValueKind::Loop) wrong_kind("a loop state");
    return *static_cast<LoopState*>(u_.p);
}

// ---- release ------------------------------------------------------------------------------------

namespace {

void free_text_block(TextBlock* b) noexcept;

// Moves the references held by the items out to the work list and leaves the items empty, so that
// freeing the block that held them runs no further release. A text holds nothing, so its reference
// is released right here.
template <typename Items>
void take_children(Items& items, std::vector<SharedBlock*>& work) {
    for (Value& item : items) {
        SharedBlock* p = item.release_block();
        if (!p) continue;
        if (p->kind == ValueKind::Text) {
            if (--p->refs == 0) free_text_block(static_cast<TextBlock*>(p));
        } else {
            work.push_back(p);
        }
    }
}

void free_text_block(TextBlock* b) noexcept {
    free_text_positions(b->positions);
    if (b->owned_bytes) {
        delete static_cast<OwnedTextBlock*>(b);
        return;
    }
    b->~TextBlock();
    ::operator delete(static_cast<void*>(b));
}

// Frees a block whose last reference is gone; the references it held go to the work list.
void free_block(SharedBlock* b, std::vector<SharedBlock*>& work) noexcept {
    switch (b->kind) {
        case ValueKind::Text:
            free_text_block(static_cast<TextBlock*>(b));
            break;
        case ValueKind::List: {
            auto* list = static_cast<ListBlock*>(b);
            take_children(list->items, work);
            delete list;
            break;
        }
        case ValueKind::Table: {
            auto* table = static_cast<TableBlock*>(b);
            take_children(table->table.slots(), work);
            delete table;
            break;
        }
        case ValueKind::Page:
            delete static_cast<Page*>(b);
            break;
        case ValueKind::Loop: {
            auto* loop = static_cast<LoopState*>(b);
            list_detach_walk(*loop);
            take_children(loop->items, work);
            if (SharedBlock* p = loop->list.release_block()) work.push_back(p);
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
        if (--b->refs == 0) free_block(b, work);
    }
}

// ---- borrows ------------------------------------------------------------------------------------

void begin_read(BorrowState& st, const char* what) {
    if (st.state < 0)
        throw InternalFailure(std::string("internal failure: a ") + what + " was read while it was being changed");
    if (st.state == INT32_MAX)
        throw InternalFailure(std::string("internal failure: a ") + what + " was read by too many readers at once");
    ++st.state;
}

namespace {

void check_write(const BorrowState& st, const char* what) {
    if (st.state > 0)
        throw InternalFailure(std::string("internal failure: a ") + what + " was changed while it was being read");
    if (st.state < 0)
        throw InternalFailure(std::string("internal failure: a ") + what + " was changed twice at once");
}

void begin_write(BorrowState& st, const char* what) {
    check_write(st, what);
    st.state = -1;
}

}  // namespace

namespace {

ListBlock* list_block(const Value& list) {
    if (list.kind() != ValueKind::List) wrong_kind("a list");
    return static_cast<ListBlock*>(list.block());
}

// Gives every walk that reads the list in place one shared copy of the items as they are now, and
// takes the walks off the list; from then on the list may change without any walk seeing it.
void hand_walks_their_copy(ListBlock& list) {
    Value copy = Value::adopt(new ListBlock(list.items));
    while (LoopState* walk = list.walks) {
        list_detach_walk(*walk);
        // Drops the walk's reference to the list; the caller's value still holds the list.
        walk->list = copy;
    }
}

}  // namespace

ReadGuard<ListItems> read_list(const Value& list) {
    ListBlock* b = list_block(list);
    begin_read(b->borrow, "list");
    return ReadGuard<ListItems>(list, &b->items, &b->borrow);
}

WriteGuard<ListItems> write_list(const Value& list) {
    ListBlock* b = list_block(list);
    check_write(b->borrow, "list");
    if (b->walks) hand_walks_their_copy(*b);
    b->borrow.state = -1;
    return WriteGuard<ListItems>(list, &b->items, &b->borrow);
}

void list_append(const Value& list, Value item) {
    ListBlock* b = list_block(list);
    // No write borrow is needed: the append runs nothing that could read or change the list.
    check_write(b->borrow, "list");
    if (b->walks) hand_walks_their_copy(*b);
    b->items.push_back(std::move(item));
}

void list_attach_walk(ListBlock& list, LoopState& walk) noexcept {
    walk.walked = &list;
    walk.prev_walk = nullptr;
    walk.next_walk = list.walks;
    if (list.walks) list.walks->prev_walk = &walk;
    list.walks = &walk;
}

void list_detach_walk(LoopState& walk) noexcept {
    ListBlock* list = walk.walked;
    if (!list) return;
    if (walk.prev_walk) walk.prev_walk->next_walk = walk.next_walk;
    else list->walks = walk.next_walk;
    if (walk.next_walk) walk.next_walk->prev_walk = walk.prev_walk;
    walk.walked = nullptr;
    walk.prev_walk = walk.next_walk = nullptr;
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

namespace {

// Below this size a text is always copied next to its block: one allocation, and no spare capacity.
constexpr size_t kKeepBufferFrom = 256;

}  // namespace

Value text_value_from_str(std::string_view text) {
    void* memory = ::operator new(sizeof(TextBlock) + text.size());
    auto* block = new (memory) TextBlock(text.size(), false);
    if (!text.empty()) std::memcpy(reinterpret_cast<char*>(block + 1), text.data(), text.size());
    return Value::adopt(block);
}

Value text_value_from_string(std::string&& text) {
    // A large text keeps its buffer unless most of the buffer would be wasted.
    if (text.size() < kKeepBufferFrom || text.capacity() / 2 > text.size()) return text_value_from_str(text);
    return Value::adopt(new OwnedTextBlock(std::move(text)));
}

std::string* unshared_text_bytes(Value& text) {
    if (text.kind() != ValueKind::Text) return nullptr;
    auto* block = static_cast<TextBlock*>(text.block());
    if (block->refs != 1) return nullptr;
    if (!block->owned_bytes) {
        // Room for as many bytes again, so that a run of appends copies each byte a few times only.
        std::string_view old = block->view();
        std::string bytes;
        bytes.reserve(std::max<size_t>(2 * old.size(), 64));
        bytes.append(old);
        count_text_bytes_copied(old.size());
        auto* grown = new OwnedTextBlock(std::move(bytes));
        // The same bytes: what was found of their positions holds for the new block too.
        grown->positions = std::exchange(block->positions, nullptr);
        text = Value::adopt(grown);
        block = grown;
    }
    return &static_cast<OwnedTextBlock*>(block)->bytes;
}

Value list_value(std::vector<Value> items) { return Value::adopt(new ListBlock(ListItems(std::move(items)))); }

Value list_value_of(ListItems items) { return Value::adopt(new ListBlock(std::move(items))); }

Value table_value(Table table) { return Value::adopt(new TableBlock(std::move(table))); }

// ---- table --------------------------------------------------------------------------------------

namespace {

thread_local uint64_t entries_moved_ = 0;
thread_local uint64_t list_items_copied_ = 0;

}  // namespace

uint64_t entries_moved() { return entries_moved_; }

void count_entries_moved(size_t n) noexcept { entries_moved_ += n; }

uint64_t list_items_copied() { return list_items_copied_; }

void count_list_items_copied(size_t n) noexcept { list_items_copied_ += n; }

const std::vector<std::string>& Table::keys() const {
    static const std::vector<std::string> none;
    if (gaps_) close_gaps();
    return layout ? layout->keys() : none;
}

const std::vector<Value>& Table::values() const {
    if (gaps_) close_gaps();
    return values_;
}

void Table::close_gaps() const {
    // What can fail comes first, so that a failure leaves the table as it was.
    std::vector<Value> kept;
    kept.reserve(size());
    LayoutRef closed = layout;
    layout_close_gaps(closed);
    for (size_t i = 0; i < values_.size(); ++i) {
        if (!layout->gap(i)) kept.push_back(std::move(values_[i]));
    }
    count_entries_moved(kept.size());
    values_ = std::move(kept);
    layout = std::move(closed);
    gaps_ = 0;
}

Table table_new() { return Table{}; }

void table_insert(Table& table, std::string_view key, Value value) {
    std::vector<Value>& values = table.values_;
    const size_t count = values.size();
    const size_t found = table.layout ? table.layout->find(key) : KeyLayout::npos;
    if (found != KeyLayout::npos) {
        values[found] = std::move(value);
        return;
    }
    if (count >= TableIndex::kMaxEntries) throw InternalFailure("internal failure: a table has too many keys");
    // What can fail comes before the table changes, so that a failure leaves the table as it was.
    if (values.capacity() == count) values.reserve(count == 0 ? 1 : 2 * count);
    layout_add(table.layout, key);
    values.push_back(std::move(value));
}

bool table_remove(Table& table, std::string_view key, Value& removed) {
    const size_t found = table.layout ? table.layout->find(key) : KeyLayout::npos;
    if (found == KeyLayout::npos) return false;
    layout_remove(table.layout, found);
    removed = std::exchange(table.values_[found], Value());
    ++table.gaps_;
    // Gaps that outnumber the entries are closed: a table that keeps taking keys and giving them up
    // holds no more than twice its entries.
    if (table.gaps_ > table.size() + kTableScanKeys) table.close_gaps();
    return true;
}

const Value* table_get(const Table& table, std::string_view key) {
    const size_t found = table.layout ? table.layout->find(key) : KeyLayout::npos;
    return found == KeyLayout::npos ? nullptr : &table.slots()[found];
}

}  // namespace vexlor
