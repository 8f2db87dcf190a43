// Equality, ordering, sorting and truth of values, as the operators, conditions and builtins apply them.
#pragma once

#include <cstdint>
#include <vector>

#include "lang.h"
#include "value/value.h"

namespace vexlor {

enum class Ordering : uint8_t { Less, Equal, Greater, Incomparable };

// Lists and tables compare item by item without recursion; lists and tables that hold themselves
// compare by their structure (two lists that each hold only themselves are equal) and always finish.
bool value_equals(const Value& a, const Value& b);
Ordering value_order(const Value& a, const Value& b);
bool value_is_truthy(const Value& value);

// Whether a comes before b when a list is sorted: by value_order where that gives an answer, otherwise
// by the display texts. Not a strict weak order across kinds, so never hand it to std::sort.
struct SortCompare {
    Lang lang;
    bool operator()(const Value& a, const Value& b) const;
};
SortCompare sort_compare(Lang lang);

// A stable merge sort by sort_compare, on values detached from any list (so no list is borrowed while
// display texts are made). Any answers of the comparison keep it in bounds and let it finish. What
// value_order needs of each item (its kind, the number a text reads as) is worked out once per sort.
std::vector<Value> sort_values(std::vector<Value> items, Lang lang);

// Sorts a list's items where they stand when every item is an integer, or every item a text that
// does not read as a number: sort_compare is then a total order, items it finds equal are equal
// values, and every sort gives what sort_values gives. Nothing is read but the items, nothing is
// allocated. False, with nothing changed, for any other list.
bool sort_in_place(ListItems& items);

}  // namespace vexlor
