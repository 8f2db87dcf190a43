/*
 * Reads the head of a command definition once its opener is consumed: a name, then an optional
 * parenthesised, comma-separated list of parameter names, then an optional colon, then the end of
 * the line. Each malformed piece becomes E0213 at the offending token, or at the last token read
 * when the line runs out. A number where the name belongs adds the digit-name hint instead of the
 * general example. The accepted name and parameters, each parameter with its own span, go to
 * make_parsed_line together with the opener's span and text.
 */
#include <utility>

#include "messages/catalogue.h"
#include "parser/line.h"

namespace vexlor {

namespace {

// Builtin-tagged tokens are accepted as words, so a builtin's spelling passes here as a command or
// parameter name.
bool is_word(const Token& t) { return t.kind.is(TokenTag::Name) || t.kind.is(TokenTag::Builtin); }

CheckDiagnostic bad_head(Span span) { return diagnostic_new(msg::E0213, span); }

}  // namespace

ParseResult<ParsedLine> parse_command_head(Parser& p, Span opener_span, std::string_view opener_text) {
    const Token* name = advance(p);
    if (name == nullptr) return err(bad_head(last_span(p)));
    if (!is_word(*name)) {
        CheckDiagnostic d = bad_head(name->span);
        // A name cannot begin with a digit; say so rather than show the general example.
        if (name->kind.is(TokenTag::Int) || name->kind.is(TokenTag::Float))
            d = diagnostic_with_hint_str(std::move(d), "@h:digitname");
        return err(std::move(d));
    }
    CommandOpener head{std::string(name->text), {}};
    const Token* open = peek(p);
    if (open != nullptr && open->kind.is(TokenTag::LParen)) {
        advance(p);
        // Each pass reads one name and one separator; ")" is also accepted where a name is
        // expected, so both "()" and a trailing comma as in "(a,)" end the list.
        for (;;) {
            const Token* param = advance(p);
            if (param == nullptr) return err(bad_head(last_span(p)));
            if (param->kind.is(TokenTag::RParen)) break;
            if (!is_word(*param)) return err(bad_head(param->span));
            head.params.push_back(SpannedName{std::string(param->text), param->span});
            const Token* sep = advance(p);
            if (sep == nullptr) return err(bad_head(last_span(p)));
            if (sep->kind.is(TokenTag::RParen)) break;
            if (!sep->kind.is(TokenTag::Comma)) return err(bad_head(sep->span));
        }
    }
    // The colon is optional; anything left after it is reported by expect_end.
    eat_colon(p);
    if (auto rest = expect_end(p)) return err(std::move(*rest));
    return make_parsed_line(std::move(head), opener_span, opener_text);
}

}  // namespace vexlor
