// A for-each walk over a list sees the items the list had when the walk started, whatever the loop
// does to the list meanwhile. Walks read their list in place and get a copy only when it changes, so
// these programs change walked lists in every way a program can, with walks nested, broken off,
// outliving their list and started over a list that another walk has already changed.
#include <gtest/gtest.h>

#include <string>

#include "messages/catalogue.h"
#include "program_run.h"

using namespace vexlor;

namespace {

struct WalkCase {
    const char* name;
    Lang lang;
    const char* source;
    const char* output;
};

void run_case(const WalkCase& c) {
    SCOPED_TRACE(c.name);
    test::SourceRun ran = test::run_source(c.source, c.lang);
    EXPECT_EQ(ran.output, c.output);
    EXPECT_FALSE(ran.outcome.error.has_value());
}

const WalkCase kCases[] = {
    {"adding to the walked list", Lang::En,
     "items = [1, 2, 3]\n"
     "for each x in items\n  add x * 10 to items\n  say x\nend\n"
     "say items\n",
     "1\n2\n3\n[1, 2, 3, 10, 20, 30]\n"},
    {"appending by position and with +=", Lang::En,
     "items = [1, 2]\n"
     "for each x in items\n  items[length of items + 1] = x\n  items += 0\n  say x\nend\n"
     "say items\n",
     "1\n2\n[1, 2, 1, 0, 2, 0]\n"},
    {"removing from the walked list", Lang::En,
     "items = [1, 2, 3]\n"
     "for each x in items\n  remove 1 from items\n  say x\nend\n"
     "say items\n",
     "1\n2\n3\n[]\n"},
    {"emptying the walked list at the first item", Lang::En,
     "items = [1, 2, 3]\n"
     "for each x in items\n  while length of items > 0\n    remove 1 from items\n  end\n  say x\nend\n"
     "say items\n",
     "1\n2\n3\n[]\n"},
    {"sorting the walked list", Lang::En,
     "items = [3, 1, 2]\n"
     "for each x in items\n  sort items\n  say x\nend\n"
     "say items\n",
     "3\n1\n2\n[1, 2, 3]\n"},
    {"reversing the walked list", Lang::En,
     "items = [1, 2, 3, 4]\n"
     "for each x in items\n  reverse items\n  say x\nend\n"
     "say items\n",
     "1\n2\n3\n4\n[1, 2, 3, 4]\n"},
    {"replacing items ahead of and behind the walk", Lang::En,
     "items = [1, 2, 3]\n"
     "for each x in items\n  items[1] = x * 100\n  items[3] = \"z\"\n  say x\nend\n"
     "say items\n",
     "1\n2\n3\n[300, 2, z]\n"},
    {"changing the walked list through another name", Lang::En,
     "items = [1, 2]\nsame = items\n"
     "for each x in items\n  add 9 to same\n  say x\nend\n"
     "say items\n",
     "1\n2\n[1, 2, 9, 9]\n"},
    {"changing the walked list in a command", Lang::En,
     "to grow(list)\n  add 0 to list\n  reverse list\nend\n"
     "items = [1, 2]\n"
     "for each x in items\n  grow(items)\n  say x\nend\n"
     "say items\n",
     "1\n2\n[0, 1, 2, 0]\n"},
    {"nested walks over the same list", Lang::En,
     "items = [1, 2]\n"
     "for each x in items\n  for each y in items\n    add x * 10 + y to items\n    say \"{x}{y}\"\n  end\nend\n"
     "say items\n",
     // The second inner walk starts over the list as the first one left it.
     "11\n12\n21\n22\n211\n212\n[1, 2, 11, 12, 21, 22, 31, 32]\n"},
    {"a walk started over a list that another walk has changed", Lang::En,
     "items = [1, 2]\n"
     "for each x in items\n"
     "  add x + 2 to items\n"
     "  for each y in items\n    remove 1 from items\n    say \"{x}:{y}\"\n  end\n"
     "end\n"
     "say items\n",
     // The inner walks empty the list; the outer walk still goes on to its second item.
     "1:1\n1:2\n1:3\n2:4\n[]\n"},
    {"a walk that outlives its list variable", Lang::En,
     "items = [1, 2, 3]\n"
     "for each x in items\n  items = nothing\n  say x\nend\n"
     "for each x in [4] + [5]\n  say x\nend\n",
     "1\n2\n3\n4\n5\n"},
    {"a walk that outlives the command that made its list", Lang::En,
     "to numbers()\n  return [7, 8]\nend\n"
     "for each x in numbers()\n  say x\nend\n",
     "7\n8\n"},
    {"a list that holds itself, added while walked", Lang::En,
     "items = [1, 2]\n"
     "for each x in items\n  add items to items\n  say x\nend\n"
     "say length of items\n"
     "remove 4 from items\nremove 3 from items\n",  // no list is left holding itself
     "1\n2\n4\n"},
    {"a broken-off walk, then a change, then a new walk", Lang::En,
     "items = [1, 2, 3]\n"
     "for each x in items\n  if x = 2 then\n    break\n  end\nend\n"
     "add 4 to items\n"
     "for each x in items\n  say x\nend\n",
     "1\n2\n3\n4\n"},
    {"changes after a finished walk are seen by the next one", Lang::En,
     "items = [1]\n"
     "repeat 3\n  for each x in items\n    say x\n  end\n  add length of items + 1 to items\nend\n",
     "1\n1\n2\n1\n2\n3\n"},
    {"walks skipped ahead with continue", Lang::En,
     "items = [1, 2, 3]\n"
     "for each x in items\n  remove 1 from items\n  if x = 2 then\n    continue\n  end\n  say x\nend\n",
     "1\n3\n"},
    {"sorting and reversing the walked list", Lang::Ja,
     "xs = [3, 1, 2]\n"
     "x を xs から ひとつずつ\n  xs を並べ替え\n  xs を逆順\n  x を表示\nおわり\n"
     "xs を表示\n",
     "3\n1\n2\n[3, 2, 1]\n"},
    {"removing from the walked list", Lang::Ja,
     "xs = [1, 2, 3]\n"
     "x を xs から ひとつずつ\n  1 を xs から 消す\n  x を表示\nおわり\n"
     "xs を表示\n",
     "1\n2\n3\n[]\n"},
};

TEST(ListWalks, SeeTheItemsTheListHadWhenTheyStarted) {
    for (const WalkCase& c : kCases) run_case(c);
}

}  // namespace
