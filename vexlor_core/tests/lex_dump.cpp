// vexlor_lex_dump: what the lexer makes of programs, as JSON, for the studio page's tests (the page
// colours a program by the same rules and is held to this output).
//
//   vexlor_lex_dump FILE...   {"files": [{"path", "tokens": [[line, from, to, class, embedded]...]}]}
//   vexlor_lex_dump --words   the word tables the lexer reads (the page carries a copy of them)
//
// Columns count characters from 0, `to` exclusive. A token's class is how the page colours it:
// "keyword", "builtin", "particle", "name", "noun" (a name that the dictionary holds as a builtin's
// or a property's noun), "number", "text" or "operator" (operators and punctuation). A text's
// `embedded` lists the [from, to] of each expression embedded in it, braces included. Line ends are
// left out.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "builtins.h"
#include "lexer/lexer.h"
#include "lexer/segment.h"
#include "lexer/words.h"
#include "utf8.h"

namespace vexlor {
namespace {

using Json = nlohmann::ordered_json;

const char* token_class(const Token& t, const WordDict& dict) {
    switch (t.kind.tag) {
        case TokenTag::Int:
        case TokenTag::Float: return "number";
        case TokenTag::Text: return "text";
        case TokenTag::Keyword: return "keyword";
        case TokenTag::Particle: return "particle";
        case TokenTag::Builtin: return "builtin";
        case TokenTag::Name: {
            auto entry = dict_get(dict, utf8_decode(t.text));
            return entry && entry->kind == WordKind::DictNoun ? "noun" : "name";
        }
        default: return "operator";
    }
}

Json dump_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string source = buffer.str();
    LexResult lexed = tokenize(source);
    const WordDict dict = build_word_dict(lexed.user_names);
    Json tokens = Json::array();
    for (const Token& t : lexed.tokens) {
        if (t.kind.is(TokenTag::Newline)) continue;
        Json row = {t.span.line, t.span.col_start - 1, t.span.col_end - 1, token_class(t, dict)};
        if (t.kind.is(TokenTag::Text)) {
            Json embedded = Json::array();
            for (const TemplatePart& part : t.kind.parts)
                if (part.is_embedded()) embedded.push_back({part.span.col_start - 1, part.span.col_end - 1});
            row.push_back(std::move(embedded));
        }
        tokens.push_back(std::move(row));
    }
    return {{"path", path}, {"tokens", std::move(tokens)}};
}

template <typename Rows>
Json keyword_rows(const Rows& rows) {
    Json out = Json::array();
    for (const KeywordWord& row : rows) out.push_back({row.word, keyword_debug_name(row.id)});
    return out;
}

template <typename List>
Json words_of(const List& list) {
    Json out = Json::array();
    for (std::string_view w : list) out.push_back(w);
    return out;
}

Json word_tables() {
    Json particles = Json::array();
    for (const ParticleWord& p : PARTICLES) particles.push_back(p.word);
    Json verbs = Json::array(), nouns = Json::array(), en_builtins = Json::array();
    for (const BuiltinDef& b : BUILTINS) {
        for (std::string_view v : b.ja_verbs) verbs.push_back(v);
        for (std::string_view n : b.ja_nouns) nouns.push_back(n);
        for (std::string_view n : b.en_names) en_builtins.push_back(n);
    }
    Json props = Json::array();
    for (const PropName& p : PAGE_PROPS) props.push_back(p.ja);
    for (const PropName& p : DATE_PARTS) props.push_back(p.ja);
    return {
        {"jaKeywords", keyword_rows(JA_KEYWORDS)},
        {"enKeywords", keyword_rows(EN_KEYWORDS)},
        {"particles", std::move(particles)},
        {"verbs", std::move(verbs)},
        {"nouns", std::move(nouns)},
        {"propNouns", std::move(props)},
        {"enBuiltins", std::move(en_builtins)},
        {"verbEndings", words_of(VERB_ENDINGS)},
        {"declWords", words_of(DECL_WORDS)},
        {"jaFunctionOpeners", words_of(JA_FUNCTION_OPENERS)},
        {"enFunctionOpeners", words_of(EN_FUNCTION_OPENERS)},
    };
}

}  // namespace
}  // namespace vexlor

int main(int argc, char** argv) {
    using vexlor::Json;
    if (argc == 2 && std::string(argv[1]) == "--words") {
        std::cout << vexlor::word_tables().dump(1) << "\n";
        return 0;
    }
    if (argc < 2) {
        std::cerr << "usage: vexlor_lex_dump --words | FILE...\n";
        return 2;
    }
    Json files = Json::array();
    for (int i = 1; i < argc; ++i) {
        if (!std::ifstream(argv[i]).good()) {
            std::cerr << "cannot read " << argv[i] << "\n";
            return 2;
        }
        files.push_back(vexlor::dump_file(argv[i]));
    }
    std::cout << Json{{"files", std::move(files)}}.dump() << "\n";
    return 0;
}
