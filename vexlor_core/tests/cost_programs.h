// The programs whose costs the tests count, in `vexlor run` (text_costs_test) and in a natively built
// image (the native text_costs_test): texts built by appends in every shape of loop that beginners
// write, texts walked by position, tables and lists whose keys and items are all removed one by one,
// and lists changed a step at a time by sums and removals. The bounds the costs must stay within go
// with them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "sanitizers.h"

namespace vexlor::test {

// The appends of the main forms, and the length of the main walks. The other forms and walks run a
// tenth as many, which still shows a square cost clearly (and so does everything under the sanitizers,
// which run the machine many times slower).
#if defined(VEXLOR_ADDRESS_SANITIZER) || defined(VEXLOR_THREAD_SANITIZER)
inline constexpr int kFullCost = 50'000;
#else
inline constexpr int kFullCost = 1'000'000;
#endif
inline constexpr int kTenthCost = kFullCost / 10;

// What appending may copy: what is appended, the old bytes each time the text moves to twice the
// room, and an expression's own text: four times the text is ample. A text copied whole on every
// append would copy about half the square of its length.
inline constexpr uint64_t kCopiedPerByteMade = 4;
// What a walk by position may step over: counting the text once or twice, a step for each position,
// and for a walk backwards the steps from the mark below each position. A walk from the text's start
// for every position would step over half the square of its length.
inline constexpr uint64_t kSteppedPerCharWalked = 40;

// What removing every key of a table or item of a list may move (entries closed up over gaps, indexes
// filled anew, items beside the one removed): a small multiple of them. A table rebuilt or shifted on
// every removal, or a list shifted for every item taken from its front, would move half their square.
inline constexpr uint64_t kMovedPerKey = 8;
inline constexpr int kTableKeys = kFullCost / 10;

struct AppendProgram {
    std::string what;
    std::string source;  // says the length of the text made
    size_t made;         // the text's length in bytes
};

struct WalkProgram {
    std::string what;
    std::string source;  // says yes
    size_t length;       // characters walked
};

// Every shape of loop runs its body `count` times; `w` is the text "ab" inside the body.
inline std::vector<AppendProgram> append_programs() {
    struct Form {
        const char* what;
        const char* append;
        size_t adds;  // bytes each append adds
        int count;    // appends
    };
    const Form forms[] = {
        {"a literal", "x += \"a\"", 1, kFullCost},
        {"an expression", "x += w + \",\"", 3, kFullCost},
        {"a literal, x = x + ...", "x = x + \"a\"", 1, kTenthCost},
        {"add ... to", "add \"a\" to x", 1, kTenthCost},
        {"a longer sum", "x = x + w + \",\"", 3, kTenthCost},
        {"a template", "x += \"{w},\"", 3, kTenthCost},
    };
    std::vector<AppendProgram> out;
    for (bool in_command : {false, true}) {
        for (const Form& form : forms) {
            const std::string n = std::to_string(form.count);
            const std::string made = std::to_string(static_cast<size_t>(form.count) * form.adds);
            const std::pair<const char*, std::string> shapes[] = {
                {"repeat", "repeat " + n + "\n  w = \"ab\"\n@end\n"},
                {"for", "for k from 1 to " + n + "\n  w = \"ab\"\n@end\n"},
                {"while with a counter", "k = 0\nwhile k < " + n + "\n  k += 1\n  w = \"ab\"\n@end\n"},
                {"while that reads the text", "while length of x < " + made + "\n  w = \"ab\"\n@end\n"},
                {"for each", "for each w in ws\n@end\n"},
                {"nested", "repeat " + std::to_string(form.count / 1000) + "\n  repeat 1000\n    w = \"ab\"\n  @  end\nend\n"},
            };
            for (const auto& [shape, loop_text] : shapes) {
                std::string loop = loop_text;
                loop.replace(loop.find('@'), 1, std::string("  ") + form.append + "\n");
                std::string code = "x = \"\"\n" + loop;
                // The list that `for each` walks (the other shapes are given it empty, and leave it alone).
                std::string setup = "ws = []\n";
                if (loop.find("in ws") != std::string::npos) setup += "repeat " + n + "\n  add \"ab\" to ws\nend\n";
                std::string source = in_command ? setup + "to build(ws)\n" + code + "return x\nend\nsay length of build(ws)\n"
                                                : setup + code + "say length of x\n";
                out.push_back({std::string(in_command ? "in a command, " : "top level, ") + shape + ", " + form.what,
                               source, static_cast<size_t>(form.count) * form.adds});
            }
        }
    }
    return out;
}

// Texts made by a join (one block) and by appends (a text that grew in place), ASCII, Japanese and
// both, walked by position forwards, backwards and by `while`.
inline std::vector<WalkProgram> walk_programs() {
    const struct {
        const char* what;
        const char* make;  // N stands for the text's length
    } texts[] = {
        {"ASCII joined", "parts = []\nrepeat N\n  add \"a\" to parts\nend\ntext = join parts with \"\"\n"},
        {"Japanese appended", "text = \"\"\nrepeat N\n  text += \"あ\"\nend\n"},
        {"Japanese joined", "parts = []\nrepeat N\n  add \"あ\" to parts\nend\ntext = join parts with \"\"\n"},
        {"mixed appended", "text = \"\"\nrepeat N / 2\n  text += \"aあ\"\nend\n"},
    };
    const struct {
        const char* what;
        const char* walk;
    } walks[] = {
        {"for", "for i from 1 to length of text\n  if text[i] == c\n    count += 1\n  end\nend\n"},
        {"while", "i = 1\nwhile i <= length of text\n  if text[i] == c\n    count += 1\n  end\n  i += 1\nend\n"},
        {"backwards", "for i from length of text to 1\n  if text[i] == c\n    count += 1\n  end\nend\n"},
        {"first and last", "for i from 1 to length of text\n  if last of text == c or first of text == c\n    count += 1\n  end\nend\n"},
    };
    std::vector<WalkProgram> out;
    for (bool in_command : {false, true}) {
        for (size_t t = 0; t < std::size(texts); ++t) {
            for (size_t w = 0; w < std::size(walks); ++w) {
                // The first two texts walked forwards at the top level at full length, the rest at a
                // tenth of it.
                const int length = t < 2 && w < 2 && !in_command ? kFullCost : kTenthCost;
                std::string make = texts[t].make;
                make.replace(make.find('N'), 1, std::to_string(length));
                std::string walk = std::string("count = 0\nc = \"あ\"\n") + walks[w].walk;
                std::string source = in_command ? "to work()\n" + make + walk + "return count\nend\nsay work() >= 0\n"
                                                : make + walk + "say count >= 0\n";
                out.push_back({std::string(in_command ? "in a command, " : "top level, ") + texts[t].what + ", " +
                                   walks[w].what,
                               source, static_cast<size_t>(length)});
            }
        }
    }
    return out;
}

struct RemovalProgram {
    std::string what;
    std::string source;  // says 0
    size_t count;        // keys or items removed
};

// kTableKeys keys added to a table, then removed one by one in order, in reverse, spread over the
// table, and while walking the table's keys, each removal followed by a lookup and the size; and
// kTableKeys items of a list taken from its front, from its back, and as a queue (added at the back as
// others are taken from the front).
inline std::vector<RemovalProgram> removal_programs() {
    const std::string n = std::to_string(kTableKeys);
    const std::pair<const char*, std::string> orders[] = {
        {"in order", "i"},
        {"in reverse", n + " - i + 1"},
        {"spread", "(i * 7919) % " + n + " + 1"},
    };
    std::vector<std::pair<std::string, std::string>> programs;
    const std::string fill = "t = {}\nfor i from 1 to " + n + "\n  t[\"k{i}\"] = i\nend\n";
    for (const auto& [what, key] : orders) {
        programs.push_back({std::string("table keys ") + what,
                            fill + "for i from 1 to " + n + "\n  k = \"k{" + key + "}\"\n  remove k from t\n"
                                   "  if t contains k or length of t < 0\n    say \"!\"\n  end\nend\n"});
    }
    programs.push_back({"table keys while walking them", fill + "for each k in t\n  remove k from t\nend\n"});
    const std::string items = "t = []\nrepeat " + n + "\n  add 1 to t\nend\n";
    programs.push_back({"list items from the front", items + "repeat " + n + "\n  remove 1 from t\nend\n"});
    programs.push_back({"list items from the back", items + "repeat " + n + "\n  remove length of t from t\nend\n"});
    programs.push_back({"list items as a queue", items + "for i from 1 to " + n +
                                                      "\n  remove 1 from t\n  if i % 2 == 0\n    add i to t\n  end\nend\n"
                                                      "while length of t > 0\n  remove 1 from t\nend\n"});
    std::vector<RemovalProgram> out;
    for (bool in_command : {false, true}) {
        for (const auto& [what, code] : programs) {
            std::string source = in_command ? "to work()\n" + code + "return length of t\nend\nsay work()\n"
                                            : code + "say length of t\n";
            out.push_back({std::string(in_command ? "in a command, " : "top level, ") + what, source,
                           static_cast<size_t>(kTableKeys)});
        }
    }
    return out;
}

// Lists changed a step at a time. A sum of lists copies each item of both once: putting one item at
// the front of a list (`xs = [i] + xs`) or at its back copies length + 1 items, however long the list
// is. Removing an item moves the items on its nearer side by one place, and no others. Each is held to
// that at every step: a few steps on lists ten times as long as the benchmark's longest of each
// (bench/scaling), and whole loops that make a list from nothing or take one down to a single item at
// a length where the square of it is quick.
inline constexpr size_t kLongSumLength = 400'000;
inline constexpr size_t kLongRemovalLength = 1'600'000;
inline constexpr size_t kStepsOnALongList = 10;
inline constexpr size_t kWholeLoopLength = 4'000;

struct ListStepProgram {
    std::string what;
    std::string source;
    std::string says;
    uint64_t copied;  // the items the sums copy: exactly these
    uint64_t moved;   // the items the removals may move at most: the nearer side of each
};

inline std::vector<ListStepProgram> list_step_programs() {
    std::vector<ListStepProgram> out;
    // At the top level, and for the whole loops also in a command (where the list is in a register).
    auto add = [&](const std::string& what, const std::string& code, const std::string& says, uint64_t copied,
                   uint64_t moved, bool in_command_too) {
        const std::string show = "say length of xs\nsay first of xs\nsay last of xs\n";
        out.push_back({"top level, " + what, code + show, says, copied, moved});
        if (in_command_too)
            out.push_back({"in a command, " + what, "to work()\n" + code + "return xs\nend\nxs = work()\n" + show, says,
                           copied, moved});
    };
    auto numbers_to = [](size_t n) {
        return "xs = []\nfor i from 1 to " + std::to_string(n) + "\n  add i to xs\nend\n";
    };
    auto lines = [](size_t length, const std::string& first, const std::string& last) {
        return std::to_string(length) + "\n" + first + "\n" + last + "\n";
    };

    // Sums: one item put at the front or at the back of a long list, and a list made from nothing by
    // putting each item at its front.
    const std::string steps = std::to_string(kStepsOnALongList);
    uint64_t long_sums = 0;
    for (size_t k = 0; k < kStepsOnALongList; ++k) long_sums += kLongSumLength + k + 1;
    add("items put at the front of a long list",
        numbers_to(kLongSumLength) + "repeat " + steps + "\n  xs = [0] + xs\nend\n",
        lines(kLongSumLength + kStepsOnALongList, "0", std::to_string(kLongSumLength)), long_sums, 0, false);
    add("items put at the back of a long list",
        numbers_to(kLongSumLength) + "repeat " + steps + "\n  xs = xs + [0]\nend\n",
        lines(kLongSumLength + kStepsOnALongList, "1", "0"), long_sums, 0, false);
    const std::string whole = std::to_string(kWholeLoopLength);
    add("a list made by putting each item at its front",
        "xs = []\nfor i from 1 to " + whole + "\n  xs = [i] + xs\nend\n", lines(kWholeLoopLength, whole, "1"),
        uint64_t{kWholeLoopLength} * (kWholeLoopLength + 1) / 2, 0, true);

    // Removals: the middle item taken a few times from a list ten times as long as the benchmark's
    // longest, an item from a quarter in and from three quarters in a few times from a list as long as
    // the long sums', and the middle item again and again until one is left.
    struct Place {
        const char* what;
        const char* position;                      // in the language, of xs
        std::function<size_t(size_t)> position_of;  // the same, of the length
    };
    const Place places[] = {
        {"the middle", "floor((length of xs + 1) / 2)", [](size_t n) { return (n + 1) / 2; }},
        {"a quarter in", "floor(length of xs / 4)", [](size_t n) { return n / 4; }},
        {"three quarters in", "floor(length of xs * 3 / 4)", [](size_t n) { return n * 3 / 4; }},
    };
    // The items on the nearer side of each removal from a list of `length` items, `count` times.
    auto nearer_sides = [](const Place& place, size_t length, size_t count) {
        uint64_t moved = 0;
        for (size_t k = 0; k < count; ++k, --length) {
            const size_t p = place.position_of(length);
            moved += std::min(p - 1, length - p);
        }
        return moved;
    };
    for (const Place& place : places) {
        const size_t length = &place == &places[0] ? kLongRemovalLength : kLongSumLength;
        add(std::string("items taken from ") + place.what + " of a long list",
            numbers_to(length) + "repeat " + steps + "\n  remove item " + place.position + " from xs\nend\n",
            lines(length - kStepsOnALongList, "1", std::to_string(length)), 0,
            nearer_sides(place, length, kStepsOnALongList), false);
    }
    add("a list emptied by taking its middle item again and again",
        numbers_to(kWholeLoopLength) + "while length of xs > 1\n  remove item " + places[0].position +
            " from xs\nend\n",
        lines(1, whole, whole), 0, nearer_sides(places[0], kWholeLoopLength, kWholeLoopLength - 1), true);
    return out;
}

}  // namespace vexlor::test
