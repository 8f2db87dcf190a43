// A compact, readable form of tokens and diagnostics, so that test tables can state whole token
// streams: kind, payload, text and span of every token.
//
//   Name'x'@1-2   Int=0'000'@4-7   Kw=KwAnd'&&'@3-5   B=Say'表示して'@1-5   Op=Minus'-'@3-4   (@1-2   NL@8-9
//   Text'"a{x}b"'[L'a' E@3-6(Name'x'@4-5) L'b']@1-8
//
// A payload is shown only where it is not the text itself; a span carries its line ("@2:1-2") only when
// the token is not on the line that the Newline tokens before it imply.
#pragma once

#include <charconv>
#include <string>
#include <vector>

#include "builtins.h"
#include "lexer/token.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "messages/diagnostic.h"

namespace vexlor::testing {

inline std::string span_str(const Span& s, uint64_t expected_line) {
    std::string out = "@";
    if (s.line != expected_line) out += std::to_string(s.line) + ":";
    return out + std::to_string(s.col_start) + "-" + std::to_string(s.col_end);
}

// std::to_chars without a format writes the shortest form that reads back to the same double, so
// 0.5 prints "0.5" and 3.0 prints "3".
inline std::string number_str(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// The id indexes the table directly, so its order must follow the numbering of operator ids; any
// id of 17 or more prints "?".
inline const char* op_name(uint8_t op) {
    static const char* const names[] = {"Plus", "Minus", "Star", "Slash", "Percent", "Caret",
                                        "Assign", "EqEq", "NotEq", "Less", "Greater", "LessEq",
                                        "GreaterEq", "PlusAssign", "MinusAssign", "StarAssign", "SlashAssign"};
    return op < 17 ? names[op] : "?";
}

// Declared ahead because token_str renders the tokens embedded in a text by calling tokens_str,
// which in turn calls token_str; the default line of 1 lives on this declaration.
inline std::string tokens_str(const std::vector<Token>& tokens, uint64_t line = 1);

inline std::string token_str(const Token& t, uint64_t line) {
    const TokenKind& k = t.kind;
    const std::string text(t.text);
    // Appends "=payload" when the payload is non-empty, and the quoted source text only when it
    // differs from the payload; text "000" with int_value 0 gives "Int=0'000'", and an Op token
    // "-" gives "Op=Minus'-'".
    auto with_text = [&](std::string head, std::string_view payload) {
        if (!payload.empty()) head += "=" + std::string(payload);
        if (payload != t.text) head += "'" + text + "'";
        return head;
    };
    std::string s;
    switch (k.tag) {
        case TokenTag::Int: s = with_text("Int", std::to_string(k.int_value)); break;
        case TokenTag::Float: s = with_text("Float", number_str(k.float_value)); break;
        // A name equal to its text prints only the quoted text; a name that differs shows both,
        // through with_text.
        case TokenTag::Name: s = k.name == t.text ? "Name'" + text + "'" : with_text("Name", k.name); break;
        case TokenTag::Keyword:
            s = with_text("Kw", std::string(keyword_debug_name(static_cast<Keyword>(k.id))));
            break;
        case TokenTag::Particle:
            s = with_text("P", std::string(particle_word(static_cast<Particle>(k.id))));
            break;
        case TokenTag::Builtin:
            s = with_text("B", std::string(builtin_debug_name(static_cast<Builtin>(k.id))));
            break;
        case TokenTag::Op: s = with_text("Op", op_name(k.id)); break;
        case TokenTag::Text: {
            s = "Text'" + text + "'";
            // The raw spelling is shown only when it differs from the token text.
            if (k.raw != t.text) s += "(raw'" + std::string(k.raw) + "')";
            s += "[";
            for (size_t i = 0; i < k.parts.size(); ++i) {
                const TemplatePart& p = k.parts[i];
                if (i) s += " ";
                if (p.is_literal()) {
                    s += "L'" + p.text + "'";
                } else {
                    // Embedded tokens are rendered against the outer token's expected line;
                    // Newline tokens inside advance only this nested count, not the caller's.
                    s += "E" + span_str(p.span, line) + "(" + tokens_str(p.tokens, line) + ")";
                }
            }
            s += "]";
            break;
        }
        default: {
            static const char* const punct[] = {"(", ")", "[", "]", "{", "}", ",", ":", ".", ";", "NL"};
            // The punctuation table is indexed by the tag's distance from LParen, so the tags from
            // LParen through Newline must be consecutive and in the order listed.
            s = punct[static_cast<int>(k.tag) - static_cast<int>(TokenTag::LParen)];
            // A Newline is plain when its text is "\n" and other punctuation when its text is its
            // symbol; otherwise the text is appended quoted, so a Newline spelled "\r\n" prints as
            // NL'\r\n'.
            bool plain = k.tag == TokenTag::Newline ? t.text == "\n" : t.text == s;
            if (!plain) s += "'" + text + "'";
        }
    }
    return s + span_str(t.span, line);
}

inline std::string tokens_str(const std::vector<Token>& tokens, uint64_t line) {
    std::string out;
    for (const Token& t : tokens) {
        if (!out.empty()) out += " ";
        out += token_str(t, line);
        if (t.kind.tag == TokenTag::Newline) ++line;
    }
    return out;
}

//   E0219@1:1-10(1000000,1_000_000)   E0001@1:1-4(「,」)[@h:multiline]
inline std::string diagnostic_str(const CheckDiagnostic& d) {
    // The code comes from the catalogue when the message index is in range and is "?" otherwise;
    // unlike token spans, a diagnostic always shows its line.
    std::string s(d.message < MESSAGES.size() ? MESSAGES[d.message].code : std::string_view("?"));
    s += "@" + std::to_string(d.span.line) + ":" + std::to_string(d.span.col_start) + "-" +
         std::to_string(d.span.col_end);
    if (!d.args.empty()) {
        s += "(";
        for (size_t i = 0; i < d.args.size(); ++i) s += (i ? "," : "") + d.args[i];
        s += ")";
    }
    // The hint, when present, follows the arguments in square brackets.
    if (d.hint) s += "[" + *d.hint + "]";
    return s;
}

// Diagnostics are joined with single spaces and nothing trails, so an empty list gives an empty
// string.
inline std::string diagnostics_str(const std::vector<CheckDiagnostic>& ds) {
    std::string out;
    for (const CheckDiagnostic& d : ds) out += (out.empty() ? "" : " ") + diagnostic_str(d);
    return out;
}

}  // namespace vexlor::testing
