// Whether a translated line reads back as the line it came from. The translator reads every line it
// wrote back through the lexer and the parser, each line in its own program, and keeps a translation
// only where the two trees agree.
#pragma once

#include <set>
#include <string>

#include "parser/line.h"

namespace vexlor {

// The two lines do the same when they run: the same kinds of line, statement and expression with
// the same operators, names, numbers and texts. Spans, the spelling of literals (quotes, digits) and
// the flags that only record how a form was written are not compared. Besides, only the differences
// that a translation makes on purpose are allowed, each of which runs the same:
// - a property name and its name in the other language (長さ and length, 本文 and text, 年 and year),
//   and a builtin applied to one value written as that builtin's property ("length(x)", "x.length");
// - the part of a fetch named in either language;
// - an increase or decrease by a written number and the add or subtract of it;
// - the item of a position written in brackets, after の, or after a dot;
// - a value followed by 番目 and the value alone;
// - a property of a name that English cannot write after a dot ("a b", "1st") and the item of that
//   text in brackets, which differ only on values that are not tables or pages (where both fail, with
//   different reports).
// - a builtin without arguments (today, now) and its Japanese noun standing as a name, which the
//   machine takes for the builtin unless the program has a variable of that name (own_names holds
//   every name the two programs make);
// - "x *= v" and "x = x * v" (and the same for /) when reading the target runs nothing.
bool same_meaning(const LineContent& a, const LineContent& b, const std::set<std::string>& own_names);

// Whether evaluating the expression runs no command of the program and no builtin.
bool calls_nothing(const Expr& e);

}  // namespace vexlor
