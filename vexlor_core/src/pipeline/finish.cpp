#include "pipeline/finish.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "builtins.h"
#include "fill.h"
#include "lexer/lexer.h"
#include "messages/catalogue.h"
#include "messages/hints.h"
#include "messages/render.h"
#include "parser/parser.h"
#include "parser/phrase.h"
#include "pipeline/recovery.h"
#include "text.h"
#include "utf8.h"

namespace vexlor {

namespace {

struct FinishText {
    std::string_view ja;
    std::string_view en;
    std::string_view in(Lang lang) const { return lang == Lang::En ? en : ja; }
};

constexpr FinishText kDefaultLineAdvice{"書き方を見直してください。", "Check how the line is written."};
constexpr FinishText kTooFewEnds{
    "「おわり」の数が足りません。中にある もし・くりかえす にも、それぞれ「おわり」がいります。",
    "There are not enough \"end\"s. Each if or loop inside needs its own \"end\"."};
constexpr FinishText kEndPlaceBefore{"字下げを見ると、", "Looking at the indentation, add \"end\" after line "};
constexpr FinishText kEndPlaceAfter{" 行目のあとに「おわり」を書けばよさそうです。", "."};
constexpr FinishText kColonNotNeeded{
    "Vexlor では、字下げではなく「おわり」で中身の終わりを示します（行の最後の「:」はいりません）。",
    " In Vexlor, \"end\" (not indentation) shows where it ends, and the \":\" is not needed."};

// The place of the line's number (twice), its then word, and what follows the then word.
constexpr FinishText kOneLineIf{
    "{} 行目は 1 行で書く「もし」なので、その行で終わっています。下の字下げした行も「もし」の中に入れるには、{} 行目を「{}」で終えて、残りを次の行に字下げして書きます：{}",
    "Line {} is a one-line \"if\": it ends on that line. To make the indented lines below part of it, end line {} after \"{}\" and move the rest to a line of its own under it, indented: {}"};

constexpr std::string_view kEnMarker = "@en";

// An end after the statement of a one-line if; the line without it.
constexpr FinishText kInlineEnd{"1 行で書く「もし」はその行で終わるので、「おわり」はいりません。書き方の例：{}",
                                "A one-line \"if\" ends with its line and needs no \"end\". Example: {}"};
// A command of the program called with its values after it and no brackets; the call with them.
constexpr FinishText kCallBrackets{"自分で作った やること には、かっこの中に値をわたします。書き方の例：{}",
                                   "A command of your own takes its values in brackets. Example: {}"};
// A ":" at the end of a loop's line; the line without it.
constexpr FinishText kNoColon{"行の最後の「:」はいりません。書き方の例：{}",
                              "The \":\" at the end of the line is not needed. Example: {}"};
// "x greater than 3": a comparison in words, with "is" before its word.
constexpr FinishText kIsBefore{"言葉で比べるときは、前に「is」を書きます。", "A comparison in words starts with \"is\"."};
// "&" between two values; the line joining them with "+".
constexpr FinishText kAmpersand{"文字をつなぐときは「+」を使います。書き方の例：{}",
                                "To join texts, write \"+\". Example: {}"};

// A command's last line that is only a value: the value, to give back or to show.
constexpr FinishText kGiveBack{"やること から値を返すときは「{} を返す」と書きます。表示するときは「{} を表示」と書きます。",
                               "To give it back from the command, write \"return {}\". To show it, write \"say {}\"."};

// Two commands written on one line: the second as written.
constexpr FinishText kTwoCommands{
    "命令が 2 つ並んでいます。命令は 1 行に 1 つなので、「{}」は次の行に書きます。",
    "These are two commands: each goes on a line of its own, so write \"{}\" on the next line."};

// The hint of a command not made whose word does not start a statement: making one of that name would
// not make the line read.
constexpr FinishText kCheckSpelling{"名前を確かめてください。", "Check the spelling."};

// Hint keys of advice made for the very mistake of the line: nothing else is guessed beside them.
constexpr std::array<std::string_view, 5> kOwnAdviceKeys{"@h:of:", "@h:no:", "@h:without_of:", "@h:until:",
                                                         "@h:keyword_name:"};

bool is_own_advice(std::string_view text) {
    return std::any_of(kOwnAdviceKeys.begin(), kOwnAdviceKeys.end(),
                       [text](std::string_view key) { return text.starts_with(key); });
}

bool has_own_advice(const CheckDiagnostic& diag) {
    if (diag.hint && is_own_advice(*diag.hint)) return true;
    return std::any_of(diag.args.begin(), diag.args.end(), [](const std::string& a) { return is_own_advice(a); });
}

// The text inside the quotes of an argument that is one text literal as written ("Hello, ", 「a」):
// quoted at both ends alike, with no quote of that kind inside (which would make it more than one).
std::optional<std::string> literal_inside(std::string_view arg) {
    for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"\"", "\""}, {"「", "」"}}) {
        if (arg.size() < open.size() + close.size() || !arg.starts_with(open) || !arg.ends_with(close)) continue;
        const std::string_view inside = arg.substr(open.size(), arg.size() - open.size() - close.size());
        if (inside.find(open) != std::string_view::npos || inside.find(close) != std::string_view::npos) return std::nullopt;
        return std::string(inside);
    }
    return std::nullopt;
}

// The placeholder of argument n (0 to 9) in a template.
std::string placeholder(size_t n) {
    std::string place = "{0}";
    place[1] = static_cast<char>('0' + n);
    return place;
}

// Whether every place of argument n in the template stands between the language's quotes.
bool always_quoted(std::string_view tmpl, size_t n, Lang lang) {
    const std::string_view open = lang == Lang::En ? "\"" : "「";
    const std::string_view close = lang == Lang::En ? "\"" : "」";
    const std::string place = placeholder(n);
    for (size_t at = tmpl.find(place); at != std::string_view::npos; at = tmpl.find(place, at + 1)) {
        if (!tmpl.substr(0, at).ends_with(open) || !tmpl.substr(at + place.size()).starts_with(close)) return false;
    }
    return true;
}

// An argument that is a text literal is quoted by the message in the quotes of its language, not
// once more inside them (""Hello, "" in English, 「「a」」 in Japanese).
void unquote_text_arguments(CheckDiagnostic& diag, Lang lang) {
    const MessageDef& row = message_def(diag.message);
    const std::string_view message = message_template(row, lang);
    const std::string_view hint = diag.hint ? std::string_view() : hint_template(row, lang);
    for (size_t n = 0; n < diag.args.size() && n < 10; ++n) {
        std::optional<std::string> inside = literal_inside(diag.args[n]);
        if (!inside || message.find(placeholder(n)) == std::string_view::npos) continue;
        if (always_quoted(message, n, lang) && always_quoted(hint, n, lang)) diag.args[n] = std::move(*inside);
    }
}

void choose_language_args(std::vector<std::string>& args, Lang lang) {
    auto marker = std::find(args.begin(), args.end(), kEnMarker);
    if (marker == args.end()) return;
    if (lang == Lang::En) {
        args.erase(args.begin(), marker + 1);
    } else {
        args.erase(marker, args.end());
    }
}

bool ends_with_colon(std::string_view text) { return text.ends_with(":") || text.ends_with("："); }

// A line's code with the sentence ends a beginner may put after an end word removed, ASCII
// lower-cased.
std::string closer_form(std::string_view line) {
    std::string_view code = strip_comment(line);
    while (true) {
        if (code.ends_with("。")) {
            code.remove_suffix(std::string_view("。").size());
        } else if (code.ends_with(".") || code.ends_with(";")) {
            code.remove_suffix(1);
        } else {
            break;
        }
    }
    std::string lowered(code);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

bool is_block_closer(std::string_view line) {
    std::string form = closer_form(line);
    return std::find(BLOCK_CLOSERS.begin(), BLOCK_CLOSERS.end(), form) != BLOCK_CLOSERS.end();
}

// The keyword a line opens with, if it opens with one.
std::optional<Keyword> leading_keyword(std::string_view line) {
    LexResult lexed = tokenize(strip_comment(line));
    if (lexed.tokens.empty() || !lexed.tokens.front().kind.is(TokenTag::Keyword)) return std::nullopt;
    return lexed.tokens.front().kind.keyword();
}

bool opens_else_branch(std::string_view line) {
    std::optional<Keyword> keyword = leading_keyword(line);
    return keyword == Keyword::KwElse || keyword == Keyword::KwElif;
}

// Where the end of a block is missing, read from the indentation: the block is the run of lines
// indented deeper than its opening line; for an if, an else or else-if line at the if's own
// indentation and the lines under it belong to the block too, since the end closes the whole if.
// When the line that ends the run is itself an end, the end is there and an inner block has taken it.
std::optional<std::string> missing_end_hint(uint64_t line, Lang lang, std::span<const std::string_view> lines,
                                            std::span<const LineShape> shapes) {
    if (line == 0 || line > lines.size() || shapes.size() != lines.size()) return std::nullopt;
    const uint64_t width = shapes[line - 1].indent;
    const bool colon = ends_with_colon(strip_comment(lines[line - 1]));
    const bool opens_if = leading_keyword(lines[line - 1]) == Keyword::KwIf;
    std::optional<uint64_t> last_inside;
    std::optional<size_t> stop;
    for (size_t i = line; i < lines.size(); ++i) {
        if (shapes[i].blank) continue;
        if (shapes[i].indent > width || (opens_if && shapes[i].indent == width && opens_else_branch(lines[i]))) {
            last_inside = i + 1;
            continue;
        }
        stop = i;
        break;
    }
    if (!last_inside) return std::nullopt;
    // An end at the block's own indentation closes it there; one further out belongs to a block around it.
    if (stop && shapes[*stop].indent == width && is_block_closer(lines[*stop])) return std::string(kTooFewEnds.in(lang));
    std::string hint(kEndPlaceBefore.in(lang));
    hint += std::to_string(*last_inside);
    hint += kEndPlaceAfter.in(lang);
    if (colon) hint += kColonNotNeeded.in(lang);
    return hint;
}

// The keywords that a mistyped word of a line that could not be read may have meant: both languages'
// words of two characters or more (one-character ones would match almost anything).
const WordIndex& keyword_index() {
    static const WordIndex index = [] {
        std::vector<Candidate> words;
        for (const KeywordWord& k : JA_KEYWORDS)
            if (utf8_length(k.word) >= 2) words.push_back(Candidate{std::string(k.word), std::nullopt});
        for (const KeywordWord& k : EN_KEYWORDS)
            if (utf8_length(k.word) >= 2) words.push_back(Candidate{std::string(k.word), std::nullopt});
        return WordIndex(std::move(words));
    }();
    return index;
}

// The builtins' words of both languages, for a mistyped one in a line that could not be read
// ("say lenght of xs").
const WordIndex& builtin_word_index() {
    static const WordIndex index = [] {
        std::vector<Candidate> words;
        for (const BuiltinDef& def : BUILTINS) {
            for (std::string_view w : def.ja_verbs) words.push_back(Candidate{std::string(w), std::nullopt});
            for (std::string_view w : def.en_names) words.push_back(Candidate{std::string(w), std::nullopt});
            for (std::string_view w : def.ja_nouns) words.push_back(Candidate{std::string(w), std::nullopt});
            for (std::string_view w : def.en_of_names) words.push_back(Candidate{std::string(w), std::nullopt});
        }
        return WordIndex(std::move(words));
    }();
    return index;
}

bool is_program_name(const NameTable& names, std::string_view word) {
    return global_line(names, word) || names.commands.find(word) != nullptr ||
           names.local_spans.contains(std::string(word));
}

// The place that a report of a command not made carries (kWhereKey), taken out of its arguments.
std::optional<std::string> take_where(std::vector<std::string>& args) {
    auto at = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.starts_with(kWhereKey); });
    if (at == args.end()) return std::nullopt;
    std::string where = at->substr(kWhereKey.size());
    args.erase(at);
    return where;
}

// Whether a word can stand where the line does: one that leaves a loop inside a loop, one that gives
// back from a command inside a command. Where the place is not known, any word can.
bool fits_where(std::string_view word, const std::optional<std::string>& where) {
    if (!where) return true;
    std::optional<Keyword> keyword = en_keyword(word);
    if (!keyword) keyword = ja_keyword(fold_word(word));
    if (keyword == Keyword::KwBreak || keyword == Keyword::KwContinue) return where->find('l') != std::string::npos;
    if (keyword == Keyword::KwReturn) return where->find('c') != std::string::npos;
    return true;
}

// Whether the span starts a statement of its line: the line's first word, or the first after a
// one-line if's then word or a ";".
bool starts_statement(std::string_view line, Span span) {
    LexResult lexed = tokenize(strip_comment(line));
    const std::vector<Token>& tokens = lexed.tokens;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].span.col_start != span.col_start) continue;
        if (k == 0) return true;
        const Token& before = tokens[k - 1];
        return before.kind.is_keyword(Keyword::KwThen) || before.kind.is(TokenTag::Colon) ||
               before.kind.is(TokenTag::Semicolon);
    }
    return true;
}

// The byte offset of a column (from 1, in characters) of a line; the line's size past its end.
size_t offset_of_column(std::string_view line, uint64_t column) {
    size_t at = 0;
    for (uint64_t c = 1; c < column && at < line.size(); ++c) utf8_next(line, at);
    return at;
}

// Whether the text reads as commands alone: every statement of it a builtin's command or an
// assignment (a lone name reads as a call, so it does not count).
bool reads_as_commands(std::string_view text) {
    LexResult lexed = tokenize(text);
    if (lexed.tokens.empty() || std::any_of(lexed.diagnostics.begin(), lexed.diagnostics.end(),
                                            [](const CheckDiagnostic& d) { return !is_warning(d.message); }))
        return false;
    static const NameSet no_commands;
    for (TokenLine tokens : split_lines(lexed.tokens)) {
        Parser parser = make_parser(tokens, no_commands);
        LineResult result = parse_line(parser);
        const auto* parsed = std::get_if<ParsedLine>(&result);
        const auto* line = parsed ? std::get_if<StatementLine>(&parsed->content) : nullptr;
        if (line == nullptr) return false;
        const auto* expr = std::get_if<ExprStmt>(&line->stmt.kind);
        if (!std::holds_alternative<AssignStmt>(line->stmt.kind) &&
            !(expr && std::holds_alternative<BuiltinCallExpr>(expr->expr.kind)))
            return false;
    }
    return true;
}

// A line reported as missing something between two pieces that is two commands written one after the
// other (say "a" say "b"): the second command, from the second piece on, as written, and its span.
struct SecondCommand {
    std::string text;
    Span first_word;
};

std::optional<SecondCommand> second_command(const CheckDiagnostic& diag, std::span<const std::string_view> lines) {
    if (diag.message != msg::E0215 || diag.args.size() < 2 || diag.span.line == 0 || diag.span.line > lines.size())
        return std::nullopt;
    const std::string_view line = lines[diag.span.line - 1];
    const uint64_t piece = utf8_length(diag.args[1]);
    if (diag.span.col_end < diag.span.col_start + piece + 1) return std::nullopt;
    const uint64_t at = diag.span.col_end - piece;
    const size_t split = offset_of_column(line, at);
    const std::string_view second = strip_comment(line.substr(split));
    if (!reads_as_commands(line.substr(0, split)) || !reads_as_commands(second)) return std::nullopt;
    return SecondCommand{std::string(second), Span{diag.span.line, at, diag.span.col_end}};
}

// The code of a line after the column (from 1), its comment and the blanks at its ends left out.
std::string_view code_after(std::string_view line, uint64_t column) {
    std::string_view code = strip_comment(line);
    const size_t from = std::min(offset_of_column(line, column), code.size());
    code = code.substr(from);
    while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.remove_prefix(1);
    while (!code.empty() && (code.back() == ' ' || code.back() == '\t')) code.remove_suffix(1);
    return code;
}

// The code of a line before the column, without its indentation and the blanks at its end.
std::string_view code_before(std::string_view line, uint64_t column) {
    std::string_view code = line.substr(0, offset_of_column(line, column));
    while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.remove_prefix(1);
    while (!code.empty() && (code.back() == ' ' || code.back() == '\t')) code.remove_suffix(1);
    return code;
}

// Whether the line, with `word` put in place of the columns of `span` as the studio's quick fix puts
// it, reads: every statement of it parses. A line that would still fail after the word does not read,
// however far on it fails (a failure against the word, as "times+", is the word's own; one further
// on may be too, as "def items[1]" for "del items[1]").
bool reads_with(std::string_view line, Span span, std::string_view word, const NameTable& names) {
    const size_t from = offset_of_column(line, span.col_start);
    const size_t to = offset_of_column(line, span.col_end);
    std::string mended(line.substr(0, from));
    mended += word;
    mended += line.substr(to);
    LexResult lexed = tokenize(mended);
    if (std::any_of(lexed.diagnostics.begin(), lexed.diagnostics.end(),
                    [&](const CheckDiagnostic& d) { return !is_warning(d.message); }))
        return false;
    for (TokenLine tokens : split_lines(lexed.tokens)) {
        Parser parser = make_parser(tokens, command_name_set(names));
        LineResult result = parse_line(parser);
        if (std::holds_alternative<CheckDiagnostic>(result)) return false;
    }
    return true;
}

// The most words tried in a line, as what one of its words was meant as: each costs a reading of it.
constexpr size_t kMostTried = 4;

// A keyword one edit away from a word of a line that could not be read, where the word is no word
// of the language nor of the program: a name (くりかえ for くりかえす, tims for times), or the words a
// misspelt keyword fell apart into (く and かえす of くかえす), taken together as written. Offered
// only where, put in place of that word, it makes the line read.
struct NearMiss {
    std::string keyword;
    std::string word;
    Span span;  // of the word, on its line
};

std::optional<NearMiss> keyword_near_miss(std::string_view line, const std::optional<std::string>& where,
                                          const NameTable& names) {
    // Each word tried reads the line again (kWordTriesReading).
    const uint64_t length = utf8_length(line);
    if (length > kWordTriesReading) return std::nullopt;
    uint64_t tries = kWordTriesReading / std::max<uint64_t>(length, 1);
    LexResult lexed = tokenize(line);
    for (const WordIndex* index : {&keyword_index(), &builtin_word_index()}) {
        for (const WordRun& run : word_runs(lexed.tokens)) {
            if (utf8_length(run.text) < 2) continue;
            std::vector<std::string_view> near;
            // Its other forms first (抜け: 抜ける), then the words one edit away, nearest first.
            for (size_t i = 0; i < index->size(); ++i)
                if (other_form_of(run.text, (*index)[i].word) && fits_where((*index)[i].word, where))
                    near.push_back((*index)[i].word);
            for (const WordIndex::Match& match : index->within(run.text))
                if (match.distance <= 1 && fits_where((*index)[match.position].word, where))
                    near.push_back((*index)[match.position].word);
            if (near.empty()) continue;
            // The program's own names are looked up only for a near miss: most unread lines have none.
            if (is_program_name(names, run.text)) continue;
            for (size_t tried = 0; tried < near.size() && tried < kMostTried; ++tried) {
                if (tries == 0) return std::nullopt;
                --tries;
                if (reads_with(line, run.span, near[tried], names) && !pointless_with(line, run.span, near[tried]))
                    return NearMiss{std::string(near[tried]), run.text, run.span};
            }
        }
    }
    return std::nullopt;
}

// The messages of a line the parser could not read, whose words may hold a mistyped keyword.
bool is_unread_line(MessageId message) {
    switch (message) {
        case msg::E0206: case msg::E0207: case msg::E0209: case msg::E0210: case msg::E0212:
        case msg::E0213: case msg::E0214: case msg::E0215:
            return true;
        default:
            return false;
    }
}

// The hint to join a noun and its value with "of" (の) is dropped where the noun is one of the
// program's own names: then the two are two values with something else missing between them.
void drop_property_form_for_names(CheckDiagnostic& diag, const NameTable& names) {
    if (!has_property_form_hint(diag)) return;
    for (const std::string& word : diag.args)
        if (names_a_property(word) && is_program_name(names, word)) diag.hint.reset();
}

// A line that is a one-line if: its then word (or colon) as written and what follows it.
struct OneLineIf {
    std::string then;
    std::string rest;
};

std::optional<OneLineIf> one_line_if(std::string_view line) {
    LexResult lexed = tokenize(strip_comment(line));
    const std::vector<Token>& tokens = lexed.tokens;
    if (tokens.empty() || !tokens.front().kind.is_keyword(Keyword::KwIf)) return std::nullopt;
    int depth = 0;
    for (size_t k = 1; k + 1 < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.kind.is(TokenTag::LParen) || t.kind.is(TokenTag::LBracket) || t.kind.is(TokenTag::LBrace)) ++depth;
        if (t.kind.is(TokenTag::RParen) || t.kind.is(TokenTag::RBracket) || t.kind.is(TokenTag::RBrace)) --depth;
        if (depth != 0 || (!t.kind.is_keyword(Keyword::KwThen) && !t.kind.is(TokenTag::Colon))) continue;
        return OneLineIf{std::string(t.text), tokens_text(tokens, k + 1, tokens.size())};
    }
    return std::nullopt;
}

// Words written for a question or for showing without their quotes, with a character that cannot
// stand outside them (ask What is your name?, こんにちは！と表示): the words as written, quoted in the
// quotes of the line's form, and their span.
struct UnquotedText {
    std::string words;
    std::string quoted;
    Span span;
};

std::optional<UnquotedText> unquoted_text(std::string_view line, Span character) {
    const std::string_view code = strip_comment(line);
    LexResult lexed = tokenize(code);
    std::vector<Token>& t = lexed.tokens;
    std::erase_if(t, [](const Token& token) { return token.kind.is(TokenTag::Newline); });
    auto plain = [](const Token& token) {
        return token.kind.is(TokenTag::Name) || token.kind.is(TokenTag::Keyword) || token.kind.is(TokenTag::Int) ||
               token.kind.is(TokenTag::Particle);
    };
    auto says = [](const Token& token) {
        return token.kind.is_builtin(Builtin::Say) || token.kind.is_builtin(Builtin::Ask);
    };
    const uint64_t code_end = utf8_length(code) + 1;
    std::optional<std::pair<uint64_t, uint64_t>> cols;
    bool english = false;
    for (size_t k = 0; k + 1 < t.size() && !cols; ++k) {
        // say What is it? / ask What is your name?
        if (!says(t[k]) || !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(k) + 1, t.end(), plain)) continue;
        cols = std::pair{t[k + 1].span.col_start, code_end};
        english = true;
    }
    // こんにちは！と表示 / 名前は？と聞く: the words run to the particle before the last word.
    const size_t n = t.size();
    if (!cols && n >= 3 && says(t[n - 1]) &&
        (t[n - 2].kind.is_particle(static_cast<uint8_t>(Particle::To)) || t[n - 2].kind.is_particle(static_cast<uint8_t>(Particle::Wo)))) {
        size_t first = n - 2;
        while (first > 0 && plain(t[first - 1])) --first;
        if (first < n - 2) cols = std::pair{t[first].span.col_start, t[n - 2].span.col_start};
    }
    if (!cols || character.col_start < cols->first || character.col_start >= cols->second) return std::nullopt;
    std::string_view words = code.substr(offset_of_column(code, cols->first), offset_of_column(code, cols->second) - offset_of_column(code, cols->first));
    while (!words.empty() && (words.back() == ' ' || words.back() == '\t')) words.remove_suffix(1);
    const uint64_t end = cols->first + utf8_length(words);
    std::string quoted = english ? "\"" + std::string(words) + "\"" : "「" + std::string(words) + "」";
    return UnquotedText{std::string(words), std::move(quoted), Span{character.line, cols->first, end}};
}

// Advice made for a mistake of a whole line's shape, which shows the line as it reads where it does:
// an end after a one-line if, a command of the program called without brackets, a ":" after a loop's
// line, a comparison in words without "is", "&" between two values. Whether it gave any.
bool line_shape_advice(CheckDiagnostic& diag, Lang lang, const NameTable& names, std::string_view line) {
    const uint64_t line_end = utf8_length(line) + 1;
    const std::string word = diag.args.empty() ? std::string() : diag.args.front();
    auto reads_as = [&](uint64_t from, std::string_view written) {
        return reads_with(line, Span{diag.span.line, from, line_end}, written, names);
    };
    const size_t code_start = std::min(line.find_first_not_of(" \t"), line.size());
    const uint64_t indent = code_start;  // blanks are one byte each
    if (diag.message == msg::E0210 && is_block_closer(word) && one_line_if(line) && code_after(line, diag.span.col_end).empty()) {
        const std::string without(code_before(line, diag.span.col_start));
        if (!reads_as(indent + 1, without)) return false;
        diag.hint = fill_pattern(kInlineEnd.in(lang), {without});
        return true;
    }
    if (diag.message == msg::E0215 && diag.args.size() >= 2 && names.commands.find(word) != nullptr &&
        code_after(line, 1).starts_with(word)) {
        const std::string call = word + "(" + std::string(code_after(line, indent + 1 + utf8_length(word))) + ")";
        if (!reads_as(indent + 1, call)) return false;
        diag.hint = fill_pattern(kCallBrackets.in(lang), {call});
        return true;
    }
    if (diag.message == msg::E0210 && (word == ":" || word == "：") && code_after(line, diag.span.col_end).empty()) {
        const std::string without(code_before(line, diag.span.col_start));
        if (!reads_as(indent + 1, without)) return false;
        diag.hint = fill_pattern(kNoColon.in(lang), {without});
        return true;
    }
    if (diag.message == msg::E0210 && (word == "greater" || word == "less" || word == "more") &&
        reads_with(line, diag.span, "is " + word, names)) {
        diag.suggestion = format_suggestion("is " + word, std::nullopt, lang);
        diag.hint = std::string(kIsBefore.in(lang));
        return true;
    }
    if (diag.message == msg::E0004) {
        if (std::optional<UnquotedText> text = unquoted_text(line, diag.span)) {
            const std::string example = std::string(line.substr(0, offset_of_column(line, text->span.col_start))) + text->quoted +
                                        std::string(line.substr(offset_of_column(line, text->span.col_end)));
            if (reads_with(line, text->span, text->quoted, names)) {
                diag = diagnostic_new(msg::E0218, text->span, {text->words, std::string(code_after(example, 1))});
                return true;
            }
        }
    }
    if (diag.message == msg::E0004 && word == "&" && reads_with(line, diag.span, "+", names)) {
        std::string joined(line.substr(0, offset_of_column(line, diag.span.col_start)));
        joined += "+";
        joined += line.substr(offset_of_column(line, diag.span.col_end));
        diag.hint = fill_pattern(kAmpersand.in(lang), {code_after(joined, 1)});
        return true;
    }
    return false;
}

// How far up a line's block is looked for, from its line: a bound on the cost of each report.
constexpr size_t kMostLinesUp = 200;

// Whether the line is the last of a command's body, as its indentation shows: indented under a line
// that opens a command, and the next line that is not blank is indented less.
bool last_line_of_command(std::span<const std::string_view> lines, uint64_t line) {
    if (line == 0 || line > lines.size()) return false;
    const uint64_t width = indent_width(lines[line - 1]);
    if (width == 0) return false;
    for (size_t i = line; i < lines.size(); ++i) {
        if (strip_comment(lines[i]).empty()) continue;
        if (indent_width(lines[i]) >= width) return false;
        break;
    }
    for (size_t i = line - 1, seen = 0; i-- > 0 && seen < kMostLinesUp; ++seen) {
        if (strip_comment(lines[i]).empty() || indent_width(lines[i]) >= width) continue;
        const std::optional<Keyword> opener = leading_keyword(lines[i]);
        return opener == Keyword::KwTo || opener == Keyword::KwFunction;
    }
    return false;
}

// Whether a name was made on a line before the given one: assigned there, or a parameter of a command
// that starts there.
bool made_before(const NameTable& names, std::string_view name, uint64_t line) {
    if (std::optional<uint64_t> global = global_line(names, name)) return *global < line;
    if (auto local = names.local_spans.find(std::string(name)); local != names.local_spans.end() && local->second.line < line)
        return true;
    const std::optional<uint64_t> parameter = parameter_line(names, name);
    return parameter && *parameter < line;
}

// An end with nothing to close, under lines indented deeper than it that follow a one-line if: the
// user meant the if to be a block, and the end to close it.
std::optional<std::string> one_line_if_hint(uint64_t line, Lang lang, std::span<const std::string_view> lines,
                                            std::span<const LineShape> shapes) {
    if (line == 0 || line > lines.size() || shapes.size() != lines.size()) return std::nullopt;
    const uint64_t width = shapes[line - 1].indent;
    bool deeper = false;
    for (size_t i = line - 1; i-- > 0;) {
        if (shapes[i].blank) continue;
        if (shapes[i].indent > width) {
            deeper = true;
            continue;
        }
        if (!deeper) return std::nullopt;
        std::optional<OneLineIf> found = one_line_if(lines[i]);
        if (!found) return std::nullopt;
        const std::string number = std::to_string(i + 1);
        return fill_pattern(kOneLineIf.in(lang), {number, number, found->then, found->rest});
    }
    return std::nullopt;
}

// An end word offered for a word that more follows on its line ("send "x""): an end takes nothing
// after it, so that word was not meant.
bool offers_end_before_more(std::string_view suggestion, std::string_view word, uint64_t line, Lang lang,
                            std::span<const std::string_view> lines) {
    const bool end_word = std::any_of(END_WORDS.begin(), END_WORDS.end(), [&](std::string_view end) {
        return suggestion == format_suggestion(end, std::nullopt, lang);
    });
    if (!end_word || line == 0 || line > lines.size()) return false;
    return strip_comment(lines[line - 1]) != word;
}

// How far a block reaches by its indentation: the number of its last line indented under it, and
// whether the line after those is an end at its own indentation.
struct IndentedRun {
    std::optional<uint64_t> last_inside;
    bool closed = false;
};

// The runs of all the openings in one pass over the lines. The openings whose runs go on are kept on a
// stack, each deeper than the one below it; a line ends every run on the stack that is not deeper than
// it, but an else line at an if's own indentation goes on with the if.
std::vector<IndentedRun> indented_runs(std::span<const BlockOpening> openings, std::span<const std::string_view> lines,
                                       std::span<const LineShape> shapes) {
    std::vector<IndentedRun> runs(openings.size());
    std::vector<size_t> open;
    size_t next = 0;
    uint64_t last_written = 0;
    auto width_of = [&](size_t opening) { return shapes[openings[opening].span.line - 1].indent; };
    auto end_run = [&](size_t opening, std::optional<size_t> stop) {
        IndentedRun& run = runs[opening];
        if (last_written > openings[opening].span.line) run.last_inside = last_written;
        run.closed = run.last_inside && stop && shapes[*stop].indent == width_of(opening) && is_block_closer(lines[*stop]);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (shapes[i].blank) continue;
        while (!open.empty()) {
            const size_t top = open.back();
            const uint64_t width = width_of(top);
            if (shapes[i].indent > width) break;
            // An end is no else: only other lines are read for their first word.
            if (openings[top].is_if && shapes[i].indent == width && !is_block_closer(lines[i]) &&
                opens_else_branch(lines[i]))
                break;
            end_run(top, i);
            open.pop_back();
        }
        for (; next < openings.size() && openings[next].span.line <= i + 1; ++next)
            if (openings[next].span.line == i + 1) open.push_back(next);
        last_written = i + 1;
    }
    for (size_t opening : open) end_run(opening, std::nullopt);
    return runs;
}

}  // namespace

void place_missing_ends(std::vector<CheckDiagnostic>& structural, std::span<const BlockOpening> openings,
                        std::span<const std::string_view> lines, std::span<const LineShape> shapes) {
    auto is_missing_end = [](const CheckDiagnostic& d) { return d.message == msg::E0201; };
    if (shapes.size() != lines.size() || std::none_of(structural.begin(), structural.end(), is_missing_end)) return;
    const std::vector<IndentedRun> runs = indented_runs(openings, lines, shapes);
    auto opening_at = [&](Span span) -> std::optional<size_t> {
        auto it = std::lower_bound(openings.begin(), openings.end(), span.line,
                                   [](const BlockOpening& o, uint64_t line) { return o.span.line < line; });
        for (; it != openings.end() && it->span.line == span.line; ++it)
            if (it->span.col_start == span.col_start) return static_cast<size_t>(it - openings.begin());
        return std::nullopt;
    };
    std::set<uint64_t> reported;
    for (const CheckDiagnostic& d : structural)
        if (is_missing_end(d)) reported.insert(d.span.line);
    // The blocks that their indentation shows without an end, and that are not reported yet, by line.
    std::map<uint64_t, size_t> unclosed;
    for (size_t i = 0; i < openings.size(); ++i) {
        const uint64_t line = openings[i].span.line;
        if (runs[i].last_inside && !runs[i].closed && reported.count(line) == 0) unclosed.emplace(line, i);
    }
    // A block whose end stands at its own indentation lost it to a block inside it that has none: that
    // inner block is the one reported, the first such among its lines.
    for (CheckDiagnostic& d : structural) {
        if (!is_missing_end(d)) continue;
        const std::optional<size_t> at = opening_at(d.span);
        if (!at || !runs[*at].closed) continue;
        auto inner = unclosed.upper_bound(d.span.line);
        if (inner == unclosed.end() || inner->first > *runs[*at].last_inside) continue;
        const BlockOpening& o = openings[inner->second];
        d.span = o.span;
        d.args = {std::to_string(o.span.line), o.word};
        unclosed.erase(inner);
    }
}

std::vector<LineShape> line_shapes(std::span<const std::string_view> lines) {
    std::vector<LineShape> shapes;
    shapes.reserve(lines.size());
    for (std::string_view line : lines) shapes.push_back(LineShape{strip_comment(line).empty(), indent_width(line)});
    return shapes;
}

void finish_diagnostic(CheckDiagnostic& diag, Lang lang, const NameTable& names,
                       std::span<const std::string_view> lines) {
    std::vector<LineShape> shapes;
    if (diag.message == msg::E0201 || diag.message == msg::E0202) shapes = line_shapes(lines);
    finish_diagnostic(diag, lang, names, lines, shapes);
}

void finish_diagnostic(CheckDiagnostic& diag, Lang lang, const NameTable& names,
                       std::span<const std::string_view> lines, std::span<const LineShape> shapes) {
    choose_language_args(diag.args, lang);
    const std::optional<std::string> where = take_where(diag.args);
    if (std::optional<SecondCommand> second = second_command(diag, lines)) {
        diag = diagnostic_new(msg::E0210, second->first_word,
                              {diag.args[1], fill_pattern(kTwoCommands.in(lang), {second->text})});
        unquote_text_arguments(diag, lang);
        return;
    }
    const bool own_advice = has_own_advice(diag);
    drop_property_form_for_names(diag, names);
    unquote_text_arguments(diag, lang);
    // A mistyped word that the check took as a keyword: that keyword is the one to offer, unless the
    // word is one of the program's names after all.
    if (diag.suggestion && diag.suggestion->starts_with(kKeywordSuggestion)) {
        const std::string_view rest = std::string_view(*diag.suggestion).substr(kKeywordSuggestion.size());
        const size_t colon = rest.find(':');
        const std::string_view keyword = rest.substr(0, colon);
        const std::string_view word = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (is_program_name(names, word)) {
            diag.suggestion.reset();
        } else {
            diag.suggestion = format_suggestion(keyword, std::nullopt, lang);
            if (!diag.hint) diag.hint = std::string(typo_hint(lang));
        }
    }
    // The six-argument form carries the Japanese values first and the English ones after them.
    if (diag.message == msg::E0104 && lang == Lang::En && diag.args.size() == 6)
        diag.args = std::vector<std::string>(diag.args.begin() + 3, diag.args.end());
    // "n + 1" of a name not made before it cannot mean to change that name.
    if (diag.hint) {
        if (std::optional<std::string_view> name = change_hint_name(*diag.hint); name && !made_before(names, *name, diag.span.line))
            diag.hint = change_hint_as_bare(*diag.hint);
    }
    // A command's last line that is only a value was most likely meant to give it back.
    if (diag.message == msg::E0208 && diag.hint && last_line_of_command(lines, diag.span.line)) {
        const std::string bare = change_hint_as_bare(*diag.hint);
        if (bare.starts_with(kBareKey)) {
            const std::string value = bare.substr(kBareKey.size());
            diag.hint = fill_pattern(kGiveBack.in(lang), {value, value});
        }
    }
    for (std::string& arg : diag.args)
        if (arg.starts_with("@")) arg = hint_text(lang, arg);
    if (diag.hint && diag.hint->starts_with("@")) diag.hint = hint_text(lang, *diag.hint);

    switch (diag.message) {
    case msg::E0206:
        // Its hint shows the first argument, so it must always have something to say.
        if (diag.args.empty()) {
            diag.args.emplace_back(kDefaultLineAdvice.in(lang));
        } else if (diag.args.front().empty()) {
            diag.args.front() = kDefaultLineAdvice.in(lang);
        }
        break;
    case msg::E0102: {
        const bool line_known = diag.span.line >= 1 && diag.span.line <= lines.size();
        if (!diag.suggestion && !diag.args.empty()) {
            // Offered only where, put in place of the word, it makes the line read and can do there what
            // the line asks: a word that leaves a loop or a command only inside one, an end only alone
            // on its line.
            size_t tried = 0;
            for (const Candidate& word : command_words_near(diag.args.front(), names)) {
                if (!fits_where(word.word, where)) continue;
                const std::string suggestion = format_suggestion(word.word, word.made_on_line, lang);
                if (offers_end_before_more(suggestion, diag.args.front(), diag.span.line, lang, lines)) continue;
                if (line_known && tried++ == kMostTried) break;
                if (!line_known || (reads_with(lines[diag.span.line - 1], diag.span, word.word, names) &&
                                    !pointless_with(lines[diag.span.line - 1], diag.span, word.word))) {
                    diag.suggestion = suggestion;
                    break;
                }
            }
        }
        if (diag.suggestion && !diag.hint) diag.hint = std::string(typo_hint(lang));
        // A word that does not start a statement was not written as a command of one's own.
        if (!diag.suggestion && !diag.hint && line_known && !starts_statement(lines[diag.span.line - 1], diag.span))
            diag.hint = std::string(kCheckSpelling.in(lang));
        break;
    }
    case msg::E0201:
        if (!diag.hint) diag.hint = missing_end_hint(diag.span.line, lang, lines, shapes);
        break;
    case msg::E0202:
        if (!diag.hint) diag.hint = one_line_if_hint(diag.span.line, lang, lines, shapes);
        break;
    default:
        if (diag.span.line >= 1 && diag.span.line <= lines.size() && !diag.suggestion &&
            line_shape_advice(diag, lang, names, lines[diag.span.line - 1]))
            break;
        if (is_unread_line(diag.message) && !diag.suggestion && diag.span.line >= 1 && diag.span.line <= lines.size()) {
            const std::string_view line = lines[diag.span.line - 1];
            std::optional<NearMiss> miss;
            if (!own_advice) miss = keyword_near_miss(line, where, names);
            if (miss) {
                // The report stands under the word it offers to replace; one that names other words
                // of the line (or the pieces of this one) gives way to one about this word.
                const Span at{diag.span.line, miss->span.col_start, miss->span.col_end};
                if ((at != diag.span || diag.message == msg::E0215) && !names_no_word(diag.message)) {
                    diag.message = msg::E0210;
                    diag.args = {miss->word, ""};
                }
                diag.span = at;
                diag.suggestion = format_suggestion(miss->keyword, std::nullopt, lang);
                diag.hint = std::string(typo_hint(lang));
            }
        }
        break;
    }
}

}  // namespace vexlor
