// The statement reader: every line that is not led by a block or jump keyword. The forms are tried
// in a fixed order and the first that fits decides the line; a tried reading that does not fit
// leaves the cursor and the gathered warnings exactly as they were.
#include <algorithm>
#include <utility>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "fill.h"
#include "parser/line.h"
#include "parser/phrase.h"
#include "utf8.h"

namespace vexlor {

namespace {

using parsing::is_keyword;
using parsing::line_error;

// A Japanese loop line longer than this is named by its loop word in block messages.
constexpr size_t kMaxLoopWordLength = 16;
// Name used in block messages for a loop line whose text exceeds kMaxLoopWordLength code points.
constexpr std::string_view kLoopWord = "くりかえす";

bool is_particle(const Token& t, Particle k) { return t.kind.is_particle(static_cast<uint8_t>(k)); }

// Folds only ASCII A–Z, leaving every other byte, multi-byte characters included, unchanged.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What a tried reading must undo when it does not fit.
struct Checkpoint {
    size_t pos;
    size_t end;
    size_t warnings;
};

Checkpoint checkpoint(const Parser& p) { return Checkpoint{p.pos, p.end, p.diagnostics.size()}; }

// Shrinking the list discards warnings pushed after the checkpoint; position and end return to
// their saved values.
void restore(Parser& p, const Checkpoint& c) {
    p.pos = c.pos;
    p.end = c.end;
    p.diagnostics.resize(c.warnings);
}

// Statement lines carry an empty text; only loop openers pass a word for block messages.
LineResult statement_line(Stmt stmt, Span line_span) {
    return make_parsed_line(StatementLine{std::move(stmt)}, line_span, "");
}

// A target read from [s, limit), or none (with everything undone) when the tokens are not one.
std::optional<Target> try_target(Parser& p, size_t limit) {
    Checkpoint c = checkpoint(p);
    p.end = limit;
    auto expr = parse_expr(p);
    bool whole = expr && p.pos == limit;
    p.end = c.end;
    if (whole) {
        if (auto target = expr_to_target(std::move(expr).value())) return target;
    }
    restore(p, c);
    return std::nullopt;
}

// Form 1: "x < 10 の間", the condition before its while word.
std::optional<LineResult> condition_then_while(Parser& p, size_t s, size_t e) {
    // The first while keyword decides; from then on the form is committed and any problem is an
    // error, not another reading. E.g. "x < 10 の間 くりかえす": the condition is x < 10, read with
    // in_condition set.
    size_t k = s;
    while (k < e && !is_keyword(p.tokens[k], Keyword::KwWhile)) ++k;
    if (k == e) return std::nullopt;
    const Token& word = p.tokens[k];
    // A while word with no condition in front of it is reported as E0214.
    if (k == s) return line_error(diagnostic_new(msg::E0214, word.span, {word.text}));
    p.end = k;
    p.in_condition = 1;
    auto cond = parse_expr(p);
    p.in_condition = 0;
    if (!cond) return line_error(std::move(cond).error());
    if (auto d = expect_end(p)) return line_error(std::move(*d));
    p.end = e;
    p.pos = k + 1;
    // An optional repeat keyword may follow the while word, but nothing else.
    eat_keyword(p, Keyword::KwRepeat);
    if (auto d = expect_end(p)) return line_error(std::move(*d));
    return LineResult{make_parsed_line(WhileOpener{std::move(cond).value()}, word.span, word.text)};
}

// Form 2: "x++" and "x--", accepted with the spelling this language uses.
std::optional<LineResult> increment(Parser& p, size_t s, size_t e) {
    // Needs a target and two tokens, so at least three; the last two must be "++" or "--" written
    // touching on one line, so "x + +" is not taken.
    if (e - s < 3) return std::nullopt;
    const Token& a = p.tokens[e - 2];
    const Token& b = p.tokens[e - 1];
    bool plus = a.kind.is_op(TokenOp::Plus) && b.kind.is_op(TokenOp::Plus);
    bool minus = a.kind.is_op(TokenOp::Minus) && b.kind.is_op(TokenOp::Minus);
    if ((!plus && !minus) || a.span.line != b.span.line || a.span.col_end != b.span.col_start) return std::nullopt;
    auto target = try_target(p, e - 2);
    if (!target) return std::nullopt;
    p.pos = e;
    std::string t = tokens_text(p.tokens, s, e - 2);
    std::string whole = tokens_text(p.tokens, s, e);
    // For "x--" the English suggestion is "x -= 1", the Japanese "x を 1 減らす".
    std::string ja = plus ? fill_pattern("{} を 1 増やす", {t}) : fill_pattern("{} を 1 減らす", {t});
    std::string en = plus ? fill_pattern("add 1 to {}", {t}) : fill_pattern("{} -= 1", {t});
    push_diagnostic(p.diagnostics, foreign_spelling_warning(merge_spans(a.span, b.span), whole, ja, en));
    Span span = span_from(p, s);
    // The amount 1 gets the whole statement's span since it is not written in the source.
    Stmt stmt{UpdateStmt{std::move(*target), Expr(IntExpr{1}, span), plus ? InfixOp::Add : InfixOp::Sub}, span};
    return statement_line(std::move(stmt), p.tokens[s].span);
}

// Form 3: a name made with words ("x は 5", "x is 5", "x を 5 に する", "set x to 5", "set x to x *
// 2"): an error that shows the "=" form.
std::optional<LineResult> assignment_with_words(Parser& p, size_t s, size_t e) {
    // E.g. "set x to 5" and "x は 5" both become E0216 naming x with the value "5"; this form never
    // produces a statement, only that error or no decision.
    size_t n = e - s;
    if (n < 3 || !p.tokens[s].kind.is(TokenTag::Name)) return std::nullopt;
    // "set x to x * 2" holds a value with operators, which the other forms leave to other readings.
    const bool statement_words = has_statement_word(p.tokens.subspan(s, n));
    const Token& first = p.tokens[s];
    const Token& second = p.tokens[s + 1];
    const Token& third = p.tokens[s + 2];
    Span span = merge_spans(first.span, p.tokens[e - 1].span);
    // The hint shows the line with "=" only where the value reads as one: "x を 2 倍にする" meant x
    // times 2, and a value that does not read gets the advice without a line to copy.
    auto words_error = [&](std::string_view name, size_t a, size_t b) {
        // "x を 2 倍 に する": a and b bracket "2 倍", so the hint becomes "x * 2". Other values are
        // trial-parsed and undone; if they do not read to b the hint is the generic use-"="
        // advice.
        if (b == a + 2 && p.tokens[a + 1].kind.is(TokenTag::Name) && p.tokens[a + 1].text == "倍" &&
            can_start_value(p.tokens[a]))
            return line_error(diagnostic_new(msg::E0216, span, {name, fill_pattern("{} * {}", {name, p.tokens[a].text})}));
        Checkpoint c = checkpoint(p);
        p.pos = a;
        p.end = b;
        auto value = parse_expr(p);
        const bool whole = value && p.pos == b;
        restore(p, c);
        CheckDiagnostic d = diagnostic_new(msg::E0216, span, {name, tokens_text(p.tokens, a, b)});
        if (!whole) d.hint = "@h:use_eq";
        return line_error(std::move(d));
    };
    // "set" is matched without regard to ASCII case, needs at least four tokens, and the name may
    // also be a builtin word.
    const bool set_form = lower_ascii(first.text) == "set" && n >= 4 &&
                          (second.kind.is(TokenTag::Name) || second.kind.is(TokenTag::Builtin)) &&
                          is_keyword(third, Keyword::KwTo);
    // Any builtin word after the first three tokens stops the set form, so "set x to say 5" is
    // left to other readings.
    const bool has_command = std::any_of(p.tokens.begin() + static_cast<std::ptrdiff_t>(s + 3),
                                         p.tokens.begin() + static_cast<std::ptrdiff_t>(e),
                                         [](const Token& t) { return t.kind.is(TokenTag::Builtin); });
    // The set form is tried before the statement-word check, so "set x to x * 2" still gets the
    // advice even though its value has operators.
    if (set_form && !has_command && !has_statement_word(p.tokens.subspan(s, 3))) return words_error(second.text, s + 3, e);
    if (statement_words) return std::nullopt;
    bool is_word = is_keyword(second, Keyword::KwIs) || is_particle(second, Particle::Ga) ||
                   is_particle(second, Particle::Wa);
    // A keyword in third place ("x は はい") skips this check; the value must parse to the line's end
    // to count.
    if (is_word && !third.kind.is(TokenTag::Keyword)) {
        Checkpoint c = checkpoint(p);
        p.pos = s + 2;
        auto value = parse_expr(p);
        bool whole = value && p.pos == e;
        restore(p, c);
        if (whole) return words_error(first.text, s + 2, e);
    }
    const Token& last = p.tokens[e - 1];
    // "x を 5 に する": at least five tokens, を second, に second to last and a する-type ending last;
    // the value is everything between を and に.
    if (n > 4 && is_particle(second, Particle::Wo) && is_particle(p.tokens[e - 2], Particle::Ni) &&
        last.kind.is(TokenTag::Name) && word_in(SURU_ENDINGS, last.text))
        return words_error(first.text, s + 2, e - 2);
    return std::nullopt;
}

// Form 4: "list.append(3)" and "list.push(3)".
std::optional<LineResult> append_method(Parser& p, size_t s, size_t e) {
    // Needs a target, ".", the method name, "(", a value and ")", and the line must end with ")".
    if (e - s < 5 || !p.tokens[e - 1].kind.is(TokenTag::RParen)) return std::nullopt;
    size_t k = s + 1;
    // Scans from the second token for the first dot followed by append or push and "(", so
    // "xs.append(3)" stops with k at the dot.
    for (; k + 3 < e; ++k) {
        const Token& method = p.tokens[k + 1];
        bool word = method.kind.is(TokenTag::Name) || method.kind.is(TokenTag::Builtin);
        if (is_dot_at(p.tokens, k) && word && (method.text == "append" || method.text == "push") &&
            p.tokens[k + 2].kind.is(TokenTag::LParen))
            break;
    }
    if (k + 3 >= e) return std::nullopt;
    Checkpoint c = checkpoint(p);
    auto target = try_target(p, k);
    if (!target) return std::nullopt;
    p.pos = k + 2;
    auto args = parse_call_args(p);
    // Once the target reads, a broken argument list is an error rather than a reason to try
    // another form.
    if (!args) return line_error(std::move(args).error());
    // Exactly one argument ending the line is required; anything else undoes the tried target and
    // its warnings.
    if (args.value().size() != 1 || p.pos != e) {
        restore(p, c);
        return std::nullopt;
    }
    std::string t = tokens_text(p.tokens, s, k);
    Span span = span_from(p, s);
    std::string foreign = fill_pattern("{}.{}(…)", {t, p.tokens[k + 1].text});
    push_diagnostic(p.diagnostics, foreign_spelling_warning(span, foreign, fill_pattern("{} に … を追加", {t}),
                                                            fill_pattern("add ... to {}", {t})));
    // Appending is stored as an Add update of the target by the argument.
    Stmt stmt{UpdateStmt{std::move(*target), std::move(args.value()[0]), InfixOp::Add}, span};
    return statement_line(std::move(stmt), p.tokens[s].span);
}

std::optional<InfixOp> update_op(TokenOp op) {
    switch (op) {
        case TokenOp::PlusAssign: return InfixOp::Add;
        case TokenOp::MinusAssign: return InfixOp::Sub;
        case TokenOp::StarAssign: return InfixOp::Mul;
        case TokenOp::SlashAssign: return InfixOp::Div;
        default: return std::nullopt;
    }
}

// Form 5: "target = value" and the compound updates.
std::optional<LineResult> assignment(Parser& p, size_t s, size_t e) {
    // Finds the first "=" or compound-assignment operator outside all brackets, so "a[f(x)] = 1"
    // splits at the "="; depth only counts, it does not check that brackets match.
    size_t k = e;
    int depth = 0;
    for (size_t i = s; i < e; ++i) {
        const Token& t = p.tokens[i];
        switch (t.kind.tag) {
            case TokenTag::LParen:
            case TokenTag::LBracket:
            case TokenTag::LBrace: ++depth; break;
            case TokenTag::RParen:
            case TokenTag::RBracket:
            case TokenTag::RBrace: --depth; break;
            case TokenTag::Op:
                if (depth == 0 && (t.kind.op() == TokenOp::Assign || update_op(t.kind.op()))) k = i;
                break;
            default: break;
        }
        if (k != e) break;
    }
    if (k == e) return std::nullopt;
    const Token& op = p.tokens[k];
    // An operator in first place leaves no left side.
    if (k == s) return line_error(diagnostic_new(msg::E0209, op.span, {"@h:left"}));
    p.end = k;
    const Token& first = p.tokens[s];
    // A declaration word before a single name ("let x = 5" style, words from DECL_WORDS) draws a
    // warning suggesting the line without it, and reading starts after that word.
    if (k == s + 2 && first.kind.is(TokenTag::Name) && word_in(DECL_WORDS, lower_ascii(first.text)) &&
        (p.tokens[s + 1].kind.is(TokenTag::Name) || p.tokens[s + 1].kind.is(TokenTag::Builtin))) {
        std::string foreign = tokens_text(p.tokens, s, e);
        std::string plain = tokens_text(p.tokens, s + 1, e);
        push_diagnostic(p.diagnostics, foreign_spelling_warning(first.span, foreign, plain, plain));
        p.pos = s + 1;
    }
    auto left = parse_expr(p);
    if (!left) return line_error(std::move(left).error());
    auto not_a_target = [&](Span span) {
        CheckDiagnostic d = diagnostic_new(msg::E0107, span, {tokens_text(p.tokens, s, k)});
        return line_error(diagnostic_with_hint(std::move(d), line_hint_key(p.tokens, s, k, e)));
    };
    // The whole left side is marked ("my list"), not the value read before the rest of it.
    if (p.pos < k) return not_a_target(merge_spans(p.tokens[s].span, p.tokens[k - 1].span));
    p.end = e;
    p.pos = k + 1;
    // An operator with nothing after it reports E0207 quoting the operator.
    if (peek(p) == nullptr) return line_error(diagnostic_new(msg::E0207, op.span, {op.text}));
    Span left_span = left.value().span;
    auto target = expr_to_target(std::move(left).value());
    if (!target) return not_a_target(left_span);
    // The right side is read as a value phrase, so a Japanese phrase may stand after "=".
    auto value = parse_value_phrase(p);
    if (!value) return line_error(std::move(value).error());
    if (auto d = expect_end(p)) return line_error(std::move(*d));
    Span span = span_from(p, s);
    std::optional<InfixOp> update = update_op(op.kind.op());
    Stmt stmt = update ? Stmt{UpdateStmt{std::move(*target), std::move(value).value(), *update}, span}
                       : Stmt{AssignStmt{std::move(*target), std::move(value).value()}, span};
    return statement_line(std::move(stmt), first.span);
}

// How many tokens a print statement of another language takes up at the start of the line
// ("console.log", "System.out.println", "echo"); 0 when the line does not start with one.
size_t foreign_print_prefix(const Parser& p, size_t s, size_t e) {
    // text_at returns nullptr past e so the System chain can be checked without reading beyond the
    // line.
    auto text_at = [&](size_t i) -> const std::string_view* { return i < e ? &p.tokens[i].text : nullptr; };
    auto method_at = [&](size_t i, std::initializer_list<std::string_view> words) {
        if (i >= e || !p.tokens[i].kind.is(TokenTag::Name)) return false;
        return std::find(words.begin(), words.end(), p.tokens[i].text) != words.end();
    };
    auto dot_at = [&](size_t i) { return i < e && is_dot_at(p.tokens, i); };
    const std::string_view first = p.tokens[s].text;
    // "System.out.println" style takes five tokens: System, dot, out, dot, and a word from
    // SYSTEM_OUT_WORDS.
    if (first == "System") {
        const std::string_view* out = text_at(s + 2);
        bool system_word = s + 4 < e && p.tokens[s + 4].kind.is(TokenTag::Name) &&
                           word_in(SYSTEM_OUT_WORDS, p.tokens[s + 4].text);
        if (dot_at(s + 1) && out != nullptr && *out == "out" && dot_at(s + 3) && system_word) return 5;
        return 0;
    }
    if (first == "console") return dot_at(s + 1) && method_at(s + 2, {"log", "info", "warn", "error"}) ? 3 : 0;
    if (first == "fmt") return dot_at(s + 1) && method_at(s + 2, {"Println", "Print", "Printf"}) ? 3 : 0;
    if (first == "Console") return dot_at(s + 1) && method_at(s + 2, {"WriteLine", "Write"}) ? 3 : 0;
    if (first == "document") return dot_at(s + 1) && method_at(s + 2, {"write", "writeln"}) ? 3 : 0;
    // A single print word counts only if the program does not define a command of that name.
    if (word_in(FOREIGN_OUTPUT_WORDS, first) && !is_command_name(p, first)) return 1;
    return 0;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Form 6: a print statement of another language, read as say with a warning.
std::optional<LineResult> foreign_print(Parser& p, size_t s, size_t e) {
    if (!p.tokens[s].kind.is(TokenTag::Name)) return std::nullopt;
    size_t prefix = foreign_print_prefix(p, s, e);
    // The prefix must leave at least one token to print.
    if (prefix == 0 || prefix >= e - s) return std::nullopt;
    std::string foreign = tokens_text(p.tokens, s, s + prefix);
    Span foreign_span = merge_spans(p.tokens[s].span, p.tokens[s + prefix - 1].span);
    p.pos = s + prefix;
    std::vector<Expr> args;
    const Token* open = peek(p);
    MatchingClose close{};
    if (open != nullptr && open->kind.is(TokenTag::LParen))
        close = find_matching_close(p, p.pos + 1, TokenTag::LParen, TokenTag::RParen);
    // Only when "(" right after the prefix is closed by the line's last token are its contents
    // read as call arguments; otherwise, as in "echo a, b", comma-separated expressions are read
    // to the end.
    if (close.found && close.index == e - 1) {
        auto list = parse_call_args(p);
        if (!list) return line_error(std::move(list).error());
        args = std::move(list).value();
    } else {
        for (;;) {
            auto value = parse_expr(p);
            if (!value) return line_error(std::move(value).error());
            args.push_back(std::move(value).value());
            const Token* t = peek(p);
            if (t == nullptr || !t->kind.is(TokenTag::Comma)) break;
            advance(p);
        }
    }
    if (auto d = expect_end(p)) return line_error(std::move(*d));
    // printf prints no line feed of its own; the one written in its text already stands for say's.
    if ((ends_with(foreign, "printf") || ends_with(foreign, "Printf")) && !args.empty()) {
        if (auto* text = std::get_if<TemplateExpr>(&args.back().kind); text && !text->segments.empty()) {
            if (auto* lit = std::get_if<LiteralSegment>(&text->segments.back()); lit && ends_with(lit->text, "\n"))
                lit->text.pop_back();
        }
    }
    Span span = span_from(p, s);
    auto call = builtin_call_from_args(Builtin::Say, std::move(args), span);
    if (!call) return line_error(std::move(call).error());
    // The warning is pushed only after the say call has been built, so a failing line adds no
    // warning.
    push_diagnostic(p.diagnostics, diagnostic_new(msg::W0001, foreign_span, {foreign}));
    return statement_line(Stmt{ExprStmt{std::move(call).value()}, span}, span);
}

// Moves the value out; pieces always hold at least one value, so index 0 exists.
Expr take_first_value(PhrasePiece& piece) { return std::move(piece.values[0]); }

// The first piece with exactly that marker wins; unmarked pieces never match.
PhrasePiece* piece_by_marker(std::vector<PhrasePiece>& pieces, std::string_view marker) {
    for (PhrasePiece& piece : pieces)
        if (piece.marker && *piece.marker == marker) return &piece;
    return nullptr;
}

// Form 7.1: a Japanese loop header written as a phrase.
LineResult loop_phrase(Parser& p, PhraseLine& line, size_t s, size_t e, Span span) {
    std::string text = tokens_text(p.tokens, s, e);
    // The line text names the block when it is at most 16 code points long, otherwise the generic
    // loop word is used.
    std::string word = utf8_length(text) <= kMaxLoopWordLength ? text : std::string(kLoopWord);
    auto opener = [&](LineContent content) { return LineResult{make_parsed_line(std::move(content), span, word)}; };
    auto loop_error = [&]() { return line_error(diagnostic_new(msg::E0212, span)); };
    std::vector<PhrasePiece>& pieces = line.pieces;
    bool repeat_ending = std::holds_alternative<RepeatEnding>(line.ending);
    // A single piece marked 回 is a count loop whether or not a repeat ending follows.
    if (has_marker(pieces, "回") && pieces.size() == 1) return opener(RepeatOpener{take_first_value(pieces[0])});
    if (!line.one_by_one) {
        PhrasePiece* var = piece_by_marker(pieces, "を");
        PhrasePiece* from = piece_by_marker(pieces, "から");
        PhrasePiece* to = piece_by_marker(pieces, "まで");
        if (var != nullptr && from != nullptr && to != nullptr) {
            // The を value must be a plain name; otherwise the range reading is dropped and the
            // checks below decide.
            if (const auto* name = std::get_if<NameExpr>(&var->values[0].kind)) {
                return opener(ForRangeOpener{name->name, var->values[0].span, take_first_value(*from),
                                             take_first_value(*to)});
            }
        }
        // "i を 1 から 10 くりかえす": the value where the loop stops has lost its まで.
        if (var != nullptr && from != nullptr && to == nullptr && repeat_ending && !pieces.back().marker) {
            // Rebuilds the line with まで inserted before the ending, e.g. "i を 1 から 10 まで くりかえす",
            // as the hint text.
            std::string with_until;
            for (const PhrasePiece& piece : pieces) {
                with_until += text_of_span(p.tokens, piece.span);
                with_until += ' ';
            }
            with_until += "まで ";
            with_until += text_of_span(p.tokens, std::get<RepeatEnding>(line.ending).span);
            return line_error(diagnostic_with_hint(diagnostic_new(msg::E0212, span), "@h:until:" + with_until));
        }
        if (!repeat_ending) return loop_error();
        if (pieces.empty()) return opener(ForeverOpener{});
        // An unmarked single value before the repeat ending is its count, e.g. "3 くりかえす".
        if (pieces.size() == 1 && !pieces[0].marker) return opener(RepeatOpener{take_first_value(pieces[0])});
        return loop_error();
    }
    PhrasePiece* var = piece_by_marker(pieces, "を");
    PhrasePiece* source = piece_by_marker(pieces, "から");
    // の is accepted as the source marker only when no から piece exists.
    if (source == nullptr) source = piece_by_marker(pieces, "の");
    if (var == nullptr || source == nullptr) return loop_error();
    const auto* name = std::get_if<NameExpr>(&var->values[0].kind);
    // A for-each variable that is not a plain name gets the generic loop error.
    if (name == nullptr) return loop_error();
    return opener(ForEachOpener{name->name, var->values[0].span, take_first_value(*source)});
}

// target and value are slot positions in the builtin call; nothing_is_one marks an amount that may
// be left out.
struct UpdateSlots {
    Builtin builtin;
    size_t target;
    size_t value;
    InfixOp op;
    bool nothing_is_one;  // an amount that is nothing counts as 1 (the amount is optional)
};

// The builtins that change a name in place become updates of it.
constexpr UpdateSlots kUpdateBuiltins[] = {
    {Builtin::Add, 1, 0, InfixOp::Add, false},
    {Builtin::Increase, 0, 1, InfixOp::Add, true},
    {Builtin::Decrease, 0, 1, InfixOp::Sub, true},
    {Builtin::Subtract, 1, 0, InfixOp::Sub, false},
};

// Form 7: a phrase — a Japanese loop header, a Japanese return, or a command.
LineResult phrase_statement(Parser& p, size_t s, size_t e) {
    auto split = split_phrase(p);
    if (!split) return line_error(std::move(split).error());
    // The phrase must use up the whole line before any reading of it is chosen.
    if (auto d = expect_end(p)) return line_error(std::move(*d));
    PhraseLine line = std::move(split).value();
    Span span = span_from(p, s);
    bool repeat_ending = std::holds_alternative<RepeatEnding>(line.ending);
    bool no_ending = std::holds_alternative<NoEnding>(line.ending);
    // A line is a loop when it ends with repeat, has a one-by-one word or a 回 count, or has both
    // から and まで with no ending.
    if (repeat_ending || line.one_by_one || has_marker(line.pieces, "回") ||
        (has_marker(line.pieces, "から") && has_marker(line.pieces, "まで") && no_ending))
        return loop_phrase(p, line, s, e, span);
    if (std::holds_alternative<ReturnEnding>(line.ending)) {
        // Two or more pieces before a return are E0206; no piece at all is a return without a
        // value.
        if (line.pieces.size() >= 2) return line_error(diagnostic_new(msg::E0206, span, {return_hint()}));
        ReturnStmt ret;
        if (!line.pieces.empty()) ret.value = take_first_value(line.pieces[0]);
        return statement_line(Stmt{std::move(ret), span}, span);
    }
    // as_statement is true here, unlike the value positions inside expressions.
    auto expr = parse_phrase(p, std::move(line), span, true);
    if (!expr) return line_error(std::move(expr).error());
    if (auto* call = std::get_if<BuiltinCallExpr>(&expr.value().kind)) {
        for (const UpdateSlots& u : kUpdateBuiltins) {
            if (call->builtin != u.builtin) continue;
            std::optional<Expr>& target_slot = call->slots[u.target];
            std::optional<Expr>& value_slot = call->slots[u.value];
            // An empty target slot leaves the loop, so the call stays an ordinary expression
            // statement.
            if (!target_slot) break;  // a required slot; the call reports it when it is empty
            // A written number is never nothing; any other amount of Increase and Decrease may be.
            bool nothing_is_one = u.nothing_is_one && value_slot && !std::holds_alternative<IntExpr>(value_slot->kind) &&
                                  !std::holds_alternative<FloatExpr>(value_slot->kind);
            // A missing amount becomes 1, spanned over the whole statement.
            Expr value = value_slot ? std::move(*value_slot) : Expr(IntExpr{1}, span);
            Expr target_expr = std::move(*target_slot);
            Span target_span = target_expr.span;
            auto target = expr_to_target(std::move(target_expr));
            if (!target) {
                CheckDiagnostic d = diagnostic_new(msg::E0107, target_span, {text_of_span(p.tokens, target_span)});
                return line_error(diagnostic_with_hint_str(std::move(d), "@h:addtarget"));
            }
            return statement_line(Stmt{UpdateStmt{std::move(*target), std::move(value), u.op, nothing_is_one}, span},
                                  span);
        }
    }
    return statement_line(Stmt{ExprStmt{std::move(expr).value()}, span}, span);
}

}  // namespace

// The forms run in a fixed order and the first answer wins; earlier ones take lines that later
// ones would also read, and the phrase reading at the end always gives a result.
LineResult parse_statement(Parser& p) {
    size_t s = p.pos;
    size_t e = p.end;
    if (auto r = condition_then_while(p, s, e)) return std::move(*r);
    if (auto r = increment(p, s, e)) return std::move(*r);
    if (auto r = assignment_with_words(p, s, e)) return std::move(*r);
    if (auto r = append_method(p, s, e)) return std::move(*r);
    if (auto r = assignment(p, s, e)) return std::move(*r);
    if (auto r = foreign_print(p, s, e)) return std::move(*r);
    return phrase_statement(p, s, e);
}

}  // namespace vexlor
