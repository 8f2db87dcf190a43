// Random valid programs for comparing the ways a program runs and the translations of a program: a
// tree of lines and blocks, made from a seed, each line written in the language's English form and in
// its Japanese form, which mean the same. Every program checks without errors in both forms; it
// prints what it computes, uses files of its own (every name it makes starts with its prefix), and
// may end in a deliberate run-time error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang.h"

namespace vexlor::random_programs {

// One line in both forms.
struct Line {
    std::string en;
    std::string ja;
};

// One line, or a block: its heads ("if c", "else", ...) each with its body, closed by "end".
struct Node {
    std::vector<Line> heads;
    std::vector<std::vector<Node>> bodies;  // one per head for a block; none for a line
    bool kept = false;  // a line its block cannot do without (the count that ends a loop): never cut
    bool block() const { return !bodies.empty(); }
};

struct Program {
    std::vector<Node> nodes;
    bool ends_in_error = false;
};

struct Options {
    std::string prefix;         // every name of the program starts with it (p1_, p2_, ...)
    bool allow_error = true;    // whether the program may end in a deliberate run-time error
    int statements = 40;        // about this many statements at the top level
};

Program generate_program(uint64_t seed, const Options& options);

// The source in one form, indented by two spaces a level, each line ended by a line feed.
std::string render(const std::vector<Node>& nodes, Lang lang);

// Every line and block of the tree, depth first (a block before its bodies): the places a
// minimisation may cut.
size_t count_nodes(const std::vector<Node>& nodes);
// The tree without the node of that number (as count_nodes numbers them); the same tree when that
// node is kept.
std::vector<Node> without_node(const std::vector<Node>& nodes, size_t index);

}  // namespace vexlor::random_programs
