// Block nesting: the flat list of parsed lines becomes the statement tree. A block is whatever lies
// between its opening line and the end line that closes it; indentation means nothing. Structural
// mistakes (a block never closed, an end with nothing to close, an else with no if, a second else)
// are reported and repaired, so the tree is always complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/diagnostic.h"
#include "parser/line.h"
#include "parser/tree.h"

namespace vexlor {

// How many blocks may stand open inside one another: far more than anyone writes by hand. Every later
// stage walks the tree recursively, so deeper blocks are not nested further: the first opener beyond
// the bound (lowered to half of tree_level_budget on a thread whose stack holds less) gets E0324, and
// the lines of the blocks beyond it join the innermost block that is kept.
inline constexpr size_t MAX_BLOCK_DEPTH = 2048;

// A line that opened a block, as its missing end is reported (E0201 quotes its word at its span).
struct BlockOpening {
    Span span;
    std::string word;
    bool is_if = false;  // an else line at its own indentation goes on with it
};

struct BlockParser {
    // The program's parsed lines in source order; each is moved out when it is taken.
    std::vector<ParsedLine> lines;
    // Structural problems in the order they were found: an inner block's before its enclosing one's.
    std::vector<CheckDiagnostic> diagnostics;
    // The next line to take.
    size_t next = 0;
};

// Nests all remaining lines as the program's top level and gives its statements. Works without
// recursion, so any depth of source nesting is safe.
std::vector<Stmt> parse_block(BlockParser& parser);

// The same, one line at a time as the lines are read, so that they need not all be held first.
class BlockNester {
public:
    // `expected_statements`: at most how many statements the top level will get (room made once).
    explicit BlockNester(size_t expected_statements = 0);
    BlockNester(const BlockNester&) = delete;
    BlockNester& operator=(const BlockNester&) = delete;
    ~BlockNester();

    void add(ParsedLine line);
    // Closes every block still open (reporting each) and gives the top level's statements.
    std::vector<Stmt> finish();

    // Structural problems in the order they were found: an inner block's before its enclosing one's.
    std::vector<CheckDiagnostic> diagnostics;
    // Every line that opened a block, in the order of the lines.
    std::vector<BlockOpening> openings;

private:
    class Nester;
    std::unique_ptr<Nester> nester_;
};

}  // namespace vexlor
