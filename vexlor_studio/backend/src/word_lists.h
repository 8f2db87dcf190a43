// The word lists the page completes and highlights: the builtins with their spellings, examples and
// descriptions in both languages, and every keyword spelling.
#pragma once

#include <string>
#include <vector>

#include "shell_ports.h"

namespace vexlor::studio {

struct BuiltinInfo {
    std::vector<std::string> ja;  // Japanese verbs, then nouns
    std::vector<std::string> en;  // English names, then "of" names
    std::string example_ja;
    std::string example_en;
    std::string doc_ja;
    std::string doc_en;
};

// One row per builtin in the order of the builtin table. A few builtins are spelled otherwise for the
// page (the phrases the lexer reads through keywords, such as "ask number"); a spelling equal to the
// one just before it is left out.
std::vector<BuiltinInfo> builtin_infos();

// Members in the order ja, en, example_ja, example_en, doc_ja, doc_en.
Json builtin_info_json(const BuiltinInfo& info);

// The Japanese keyword spellings, then the English ones, each once at its first place, then the
// English phrases of several words.
std::vector<std::string> keyword_list();

}  // namespace vexlor::studio
