/*
 * Tests token-kind equality and token cloning. Each equality row is checked in both argument
 * orders, so token_kind_eq must be symmetric. The rows cover payloads of every tag shape: numbers,
 * names, ids, operators, punctuation, and texts with literal or embedded parts. The clone test
 * changes the original after cloning, to show that nested embedded tokens are copied rather than
 * shared, and then reads the literal text of each template part.
 */
#include "lexer/token.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vexlor {
namespace {

// The texts are literals, which outlive the tokens that view them.
Token tok(TokenKind kind, std::string_view text, Span span) { return Token{text, std::move(kind), span}; }

// Wraps TokenKind::make_text so the table rows can build text kinds inline; raw is the text as
// written in the source, quotes included, which is why two texts with the same parts can still
// differ.
TokenKind text_kind(std::vector<TemplatePart> parts, std::string_view raw) {
    return TokenKind::make_text(std::move(parts), raw);
}

// A float NaN row expects unequal, so payload floats are compared as values, not bit patterns; an
// int and a float of equal value differ because the tags differ.
TEST(TokenKindEq, ComparesPayloads) {
    struct Row { const char* what; TokenKind a, b; bool eq; };
    // Embedded rows differ only in the column span of the inner name token ({1, 3, 4} against {1,
    // 4, 5}), so equality must descend into the parts' token spans, not just their kinds.
    const Row rows[] = {
        {"same int", TokenKind::make_int(3), TokenKind::make_int(3), true},
        {"other int", TokenKind::make_int(3), TokenKind::make_int(4), false},
        {"int vs float", TokenKind::make_int(3), TokenKind::make_float(3.0), false},
        {"float", TokenKind::make_float(0.5), TokenKind::make_float(0.5), true},
        {"nan", TokenKind::make_float(std::nan("")), TokenKind::make_float(std::nan("")), false},
        {"name case", TokenKind::make_name("a"), TokenKind::make_name("A"), false},
        {"keyword id", TokenKind::make_keyword(4), TokenKind::make_keyword(5), false},
        {"keyword vs particle", TokenKind::make_keyword(1), TokenKind::make_particle(1), false},
        {"op", TokenKind::make_op(TokenOp::Plus), TokenKind::make_op(TokenOp::Plus), true},
        {"punctuation", TokenKind::make(TokenTag::Comma), TokenKind::make(TokenTag::Comma), true},
        {"comma vs dot", TokenKind::make(TokenTag::Comma), TokenKind::make(TokenTag::Dot), false},
        {"same letters, other quotes", text_kind({TemplatePart::literal("a")}, "「a」"),
         text_kind({TemplatePart::literal("a")}, "\"a\""), false},
        {"same literal", text_kind({TemplatePart::literal("a")}, "「a」"),
         text_kind({TemplatePart::literal("a")}, "「a」"), true},
        {"embedded tokens on other columns",
         text_kind({TemplatePart::embedded({tok(TokenKind::make_name("x"), "x", {1, 3, 4})}, {1, 2, 5})}, "\"{x}\""),
         text_kind({TemplatePart::embedded({tok(TokenKind::make_name("x"), "x", {1, 4, 5})}, {1, 2, 5})}, "\"{x}\""),
         false},
        {"embedded equal",
         text_kind({TemplatePart::embedded({tok(TokenKind::make_name("x"), "x", {1, 3, 4})}, {1, 2, 5})}, "\"{x}\""),
         text_kind({TemplatePart::embedded({tok(TokenKind::make_name("x"), "x", {1, 3, 4})}, {1, 2, 5})}, "\"{x}\""),
         true},
        {"literal vs embedded", text_kind({TemplatePart::literal("")}, "\"\""),
         text_kind({TemplatePart::embedded({}, {1, 1, 2})}, "\"\""), false},
    };
    // Each row runs in both argument orders, so a comparison that only checks one side's parts or
    // tag would fail here.
    for (const Row& r : rows) {
        EXPECT_EQ(token_kind_eq(r.a, r.b), r.eq) << r.what;
        EXPECT_EQ(token_kind_eq(r.b, r.a), r.eq) << r.what;
    }
}

TEST(Token, CloneCopiesNestedTokensAndPartTextIgnoresEmbedded) {
    Token inner = tok(TokenKind::make_int(1), "1", {2, 4, 5});
    Token t = tok(text_kind({TemplatePart::literal("a"), TemplatePart::embedded({inner}, {2, 3, 6})}, "\"a{1}\""),
                  "\"a{1}\"", {2, 1, 7});
    Token c = clone_token(t);
    // This writes into the original after the clone was taken; the clone must still read "1",
    // which only holds if clone_token copied the nested token vector.
    t.kind.parts[1].tokens[0].text = "changed";
    EXPECT_EQ(c.kind.parts[1].tokens[0].text, "1");
    EXPECT_EQ(c.span, (Span{2, 1, 7}));
    EXPECT_EQ(template_part_text(c.kind.parts[0]), "a");
    // An embedded part yields an empty string from template_part_text, while a literal part yields
    // its own text.
    EXPECT_EQ(template_part_text(c.kind.parts[1]), "");
}

}  // namespace
}  // namespace vexlor
