/*
 * Makes the walk of a "for each" over a count, a text's characters, a list's items or a table's
 * keys, and takes every next item that the inline list path of loops.h does not. loop_start builds
 * a Loop value whose LoopState names its source, and loop_next_other moves `next` (or `next_byte`
 * for a text) on each call. A list walk reads its list in place while attached to it; once used up
 * it lets the list go and becomes an Items walk. A table walk gets its keys copied out as texts
 * when it starts, so later changes to the table do not reach it.
 */
#include "runtime/loops.h"

#include <string>
#include <utility>
#include <vector>

#include "messages/catalogue.h"
#include "utf8.h"
#include "value/page.h"

namespace vexlor {

BuiltinOutcome loop_start(const Value& src, Lang lang) {
    Value loop;
    switch (src.kind()) {
        case ValueKind::Int:
            // A negative count leaves `loop` empty and so ends in E0314 below; zero gives a walk
            // with no items.
            if (src.as_int() >= 0) {
                loop = loop_value({});
                loop.loop().source = LoopState::Source::Count;
                loop.loop().count_to = src.as_int();
            }
            break;
        case ValueKind::Text:
            loop = loop_value({});
            loop.loop().source = LoopState::Source::Chars;
            loop.loop().text = src;
            break;
        case ValueKind::List: {
            read_list(src);  // a list being changed cannot be walked (an internal failure)
            loop = loop_value({});
            LoopState& walk = loop.loop();
            walk.source = LoopState::Source::List;
            walk.list = src;
            // Attaching lets the list hand this walk a copy of its items before it changes (see
            // ListBlock).
            list_attach_walk(*static_cast<ListBlock*>(src.block()), walk);
            break;
        }
        case ValueKind::Table: {
            std::vector<Value> keys;
            {
                auto table = read_table(src);
                keys.reserve(table->size());
                for (const std::string& key : table->keys()) keys.push_back(text_value_from_str(key));
            }
            loop = loop_value(std::move(keys));
            break;
        }
        default:
            break;
    }
    // Reached with no Loop for every kind not handled above and for a negative integer.
    if (loop.kind() != ValueKind::Loop) {
        return BuiltinOutcome::failed(builtin_error(msg::E0314, {std::string(kind_name(src, lang))}));
    }
    return BuiltinOutcome::done(std::move(loop));
}

std::optional<Value> loop_next_other(LoopState& loop) {
    switch (loop.source) {
        case LoopState::Source::List: {
            const ListItems& items = static_cast<const ListBlock*>(loop.list.block())->items;
            if (loop.next < items.size()) return items[loop.next++];
            // Used up: let go of the list, so that changing it later hands this walk no copy.
            list_detach_walk(loop);
            loop.list = Value();
            loop.source = LoopState::Source::Items;
            return std::nullopt;
        }
        case LoopState::Source::Items:
            if (loop.next >= loop.items.size()) return std::nullopt;
            return loop.items[loop.next++];
        case LoopState::Source::Count:
            // Gives 1 .. count_to: with count_to 3, `next` goes 0→1, 1→2, 2→3, and the fourth call
            // stops at 3 >= 3.
            if (static_cast<int64_t>(loop.next) >= loop.count_to) return std::nullopt;
            ++loop.next;
            return Value::integer(static_cast<int64_t>(loop.next));
        case LoopState::Source::Chars: {
            std::string_view text = loop.text.text();
            if (loop.next_byte >= text.size()) return std::nullopt;
            size_t start = loop.next_byte;
            // utf8_next moves `next_byte` over one whole character, so a character of two or more
            // bytes comes out as one text.
            utf8_next(text, loop.next_byte);
            return text_value_from_str(text.substr(start, loop.next_byte - start));
        }
    }
    // Reached only for a source not named in the switch.
    return std::nullopt;
}

}  // namespace vexlor
