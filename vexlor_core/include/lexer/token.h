// Tokens: what the lexer makes of source text and what the parsers, the formatter and the translator read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/diagnostic.h"
#include "span.h"

namespace vexlor {

// Operator code carried by an Op token; the value is the code.
enum class TokenOp : uint8_t {
    Plus = 0,
    Minus = 1,
    Star = 2,
    Slash = 3,
    Percent = 4,
    Caret = 5,
    Assign = 6,
    EqEq = 7,
    NotEq = 8,
    Less = 9,
    Greater = 10,
    LessEq = 11,
    GreaterEq = 12,
    PlusAssign = 13,
    MinusAssign = 14,
    StarAssign = 15,
    SlashAssign = 16,
};

// Which of the token kinds a TokenKind is; the value is the kind's index.
enum class TokenTag : uint8_t {
    Int = 0,
    Float = 1,
    Text = 2,
    Name = 3,
    Keyword = 4,
    Particle = 5,
    Builtin = 6,
    Op = 7,
    LParen = 8,
    RParen = 9,
    LBracket = 10,
    RBracket = 11,
    LBrace = 12,
    RBrace = 13,
    Comma = 14,
    Colon = 15,
    Dot = 16,
    Semicolon = 17,
    Newline = 18,
};

struct Token;

// One piece of a text literal: literal text (escapes resolved) or an expression embedded between braces.
struct TemplatePart {
    enum class Variant : uint8_t { Literal, Embedded };

    Variant variant = Variant::Literal;
    std::string text;           // Literal
    std::vector<Token> tokens;  // Embedded: absolute spans on the literal's line, never a Newline
    Span span;                  // Embedded: from the "{" to one past the matching "}"

    static TemplatePart literal(std::string text);
    static TemplatePart embedded(std::vector<Token> tokens, Span span);
    bool is_literal() const { return variant == Variant::Literal; }
    bool is_embedded() const { return variant == Variant::Embedded; }
};

// A token's kind with its payload. Only the fields of the tag are meaningful; the others stay empty.
// Texts are views, like the token's own (see Token).
struct TokenKind {
    TokenTag tag = TokenTag::Newline;
    uint8_t id = 0;                   // Keyword id, Particle id, Builtin id, or the TokenOp of an Op
    int64_t int_value = 0;            // Int
    double float_value = 0.0;         // Float
    std::string_view name;            // Name: as written after folding, letter case kept
    std::vector<TemplatePart> parts;  // Text
    std::string_view raw;             // Text: the literal as written, quotes included

    static TokenKind make_int(int64_t v);
    static TokenKind make_float(double v);
    static TokenKind make_text(std::vector<TemplatePart> parts, std::string_view raw);
    static TokenKind make_name(std::string_view name);
    static TokenKind make_keyword(uint8_t keyword);
    static TokenKind make_particle(uint8_t particle);
    static TokenKind make_builtin(uint8_t builtin);
    static TokenKind make_op(TokenOp op);
    // The kinds without payload: the brackets, Comma, Colon, Dot, Semicolon, Newline.
    static TokenKind make(TokenTag tag);

    TokenOp op() const { return static_cast<TokenOp>(id); }
    bool is(TokenTag t) const { return tag == t; }
    bool is_keyword(uint8_t keyword) const { return tag == TokenTag::Keyword && id == keyword; }
    bool is_particle(uint8_t particle) const { return tag == TokenTag::Particle && id == particle; }
    bool is_builtin(uint8_t builtin) const { return tag == TokenTag::Builtin && id == builtin; }
    bool is_op(TokenOp o) const { return tag == TokenTag::Op && id == static_cast<uint8_t>(o); }

    // The same with the typed ids of the word tables.
    // Defined after Token: a TokenKind made here needs Token complete (clang checks it in the body).
    static TokenKind make_keyword(Keyword k);
    static TokenKind make_particle(Particle p);
    static TokenKind make_builtin(Builtin b);
    bool is_keyword(Keyword k) const { return is_keyword(static_cast<uint8_t>(k)); }
    bool is_particle(Particle p) const { return is_particle(static_cast<uint8_t>(p)); }
    bool is_builtin(Builtin b) const { return is_builtin(static_cast<uint8_t>(b)); }
    Keyword keyword() const { return static_cast<Keyword>(id); }
    Particle particle() const { return static_cast<Particle>(id); }
    Builtin builtin() const { return static_cast<Builtin>(id); }
};

// A token views its text rather than owning a copy: the lexer keeps each text once, in the
// TokenTexts of the tokens it gives (a LexResult's, or a TokenStream's until it is cleared).
struct Token {
    std::string_view text;  // the covered characters after folding; a text literal exactly as written
    TokenKind kind;
    Span span;
};

// Where the texts that tokens view live: appended to blocks that never move, so that a view stays
// good for as long as the store lives (and is not cleared), wherever the store itself is moved.
class TokenTexts {
public:
    TokenTexts() = default;
    TokenTexts(const TokenTexts&) = delete;
    TokenTexts& operator=(const TokenTexts&) = delete;
    TokenTexts(TokenTexts&&) noexcept = default;
    TokenTexts& operator=(TokenTexts&&) noexcept = default;

    // A lasting copy of the text.
    std::string_view keep(std::string_view text);
    // Forgets every text kept so far; the views of them must no longer be used.
    void clear();

private:
    static constexpr size_t kBlockBytes = 16 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;  // of the last block
    size_t room_ = 0;  // of the last block
};

inline TokenKind TokenKind::make_keyword(Keyword k) { return make_keyword(static_cast<uint8_t>(k)); }
inline TokenKind TokenKind::make_particle(Particle p) { return make_particle(static_cast<uint8_t>(p)); }
inline TokenKind TokenKind::make_builtin(Builtin b) { return make_builtin(static_cast<uint8_t>(b)); }

// What the lexer gives for a whole source text.
struct LexResult {
    std::vector<Token> tokens;
    TokenTexts texts;  // what the tokens view
    std::vector<CheckDiagnostic> diagnostics;
    // The names the program defines, as found by the pre-scan before any line was read.
    std::set<std::string> user_names;
};

// Structural equality; Float compares by floating-point equality, so NaN differs from itself.
bool token_kind_eq(const TokenKind& a, const TokenKind& b);
Token clone_token(const Token& t);
// A Literal part's text; the empty text for an Embedded part.
std::string template_part_text(const TemplatePart& part);

}  // namespace vexlor
