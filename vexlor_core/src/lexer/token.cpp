/*
 * Builds tokens and template parts and compares them. Each factory sets the tag and the one
 * payload field that tag uses, and token_kind_eq compares only that payload. For Text tokens it
 * walks each part, and an embedded part compares its tokens with token_kind_eq again, so the
 * recursion goes as deep as the literals nest. TokenTexts is a bump store of byte blocks that
 * returns string views of copied texts.
 */
#include "lexer/token.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vexlor {

TemplatePart TemplatePart::literal(std::string text) {
    TemplatePart p;
    p.variant = Variant::Literal;
    p.text = std::move(text);
    return p;
}

TemplatePart TemplatePart::embedded(std::vector<Token> tokens, Span span) {
    TemplatePart p;
    p.variant = Variant::Embedded;
    p.tokens = std::move(tokens);
    p.span = span;
    return p;
}

TokenKind TokenKind::make(TokenTag tag) {
    TokenKind k;
    k.tag = tag;
    return k;
}

TokenKind TokenKind::make_int(int64_t v) {
    TokenKind k = make(TokenTag::Int);
    k.int_value = v;
    return k;
}

TokenKind TokenKind::make_float(double v) {
    TokenKind k = make(TokenTag::Float);
    k.float_value = v;
    return k;
}

TokenKind TokenKind::make_text(std::vector<TemplatePart> parts, std::string_view raw) {
    TokenKind k = make(TokenTag::Text);
    k.parts = std::move(parts);
    k.raw = raw;
    return k;
}

TokenKind TokenKind::make_name(std::string_view name) {
    TokenKind k = make(TokenTag::Name);
    k.name = name;
    return k;
}

// Keywords, particles, builtins and operators share one small id field and are told apart by tag.
static TokenKind with_id(TokenTag tag, uint8_t id) {
    TokenKind k = TokenKind::make(tag);
    k.id = id;
    return k;
}

TokenKind TokenKind::make_keyword(uint8_t keyword) { return with_id(TokenTag::Keyword, keyword); }
TokenKind TokenKind::make_particle(uint8_t particle) { return with_id(TokenTag::Particle, particle); }
TokenKind TokenKind::make_builtin(uint8_t builtin) { return with_id(TokenTag::Builtin, builtin); }
TokenKind TokenKind::make_op(TokenOp op) { return with_id(TokenTag::Op, static_cast<uint8_t>(op)); }

// Embedded parts are equal only when each token matches in kind, span and text and the part spans
// match; literal parts compare text alone.
static bool part_eq(const TemplatePart& a, const TemplatePart& b) {
    if (a.variant != b.variant) return false;
    if (a.is_literal()) return a.text == b.text;
    if (a.tokens.size() != b.tokens.size()) return false;
    for (size_t i = 0; i < a.tokens.size(); ++i) {
        const Token& x = a.tokens[i];
        const Token& y = b.tokens[i];
        if (!token_kind_eq(x.kind, y.kind) || x.span != y.span || x.text != y.text) return false;
    }
    return a.span == b.span;
}

bool token_kind_eq(const TokenKind& a, const TokenKind& b) {
    if (a.tag != b.tag) return false;
    switch (a.tag) {
        case TokenTag::Int: return a.int_value == b.int_value;
        // This is plain == on doubles, so two NaN values compare unequal.
        case TokenTag::Float: return a.float_value == b.float_value;
        case TokenTag::Name: return a.name == b.name;
        case TokenTag::Keyword:
        case TokenTag::Particle:
        case TokenTag::Builtin:
        case TokenTag::Op: return a.id == b.id;
        case TokenTag::Text:
            if (a.parts.size() != b.parts.size()) return false;
            for (size_t i = 0; i < a.parts.size(); ++i)
                if (!part_eq(a.parts[i], b.parts[i])) return false;
            return a.raw == b.raw;
        // Tags without a payload are equal by tag alone.
        default: return true;
    }
}

Token clone_token(const Token& t) { return t; }

std::string_view TokenTexts::keep(std::string_view text) {
    if (text.empty()) return {};
    // If the text does not fit in what is left of the current block, a new block is started and
    // the rest of the old one goes unused. Views already handed out stay valid, because a block's
    // bytes never move.
    if (text.size() > room_ - used_) {
        // A text larger than a block gets a block of its own.
        size_t size = std::max(kBlockBytes, text.size());
        blocks_.push_back(std::make_unique<char[]>(size));
        used_ = 0;
        room_ = size;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return std::string_view(at, text.size());
}

void TokenTexts::clear() {
    // The first block is kept for the texts to come.
    if (blocks_.size() > 1) blocks_.resize(1);
    // Views handed out before clear must not be used afterwards: later blocks are freed, and the
    // first block is overwritten from its start.
    used_ = 0;
    room_ = blocks_.empty() ? 0 : kBlockBytes;
}

std::string template_part_text(const TemplatePart& part) {
    return part.is_literal() ? part.text : std::string();
}

}  // namespace vexlor
