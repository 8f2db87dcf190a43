/*
 * Builds the dictionary that splits non-ASCII runs into words, finds user-defined names, and
 * classifies English words. prescan_user_names reads each line once, folded and stripped of texts
 * and comments, and collects names from assignments, command definitions and loops.
 * build_word_dict copies the language dictionary, built once and shared, then adds those names,
 * plus hiragana spellings of katakana ones. segment_word walks a run by longest dictionary match,
 * adding verb endings, numbers and unlisted words. Dictionary keys are folded, and by_length and
 * max_len limit the lengths longest_match tries.
 */
#include "lexer/segment.h"

#include <algorithm>
#include <unordered_map>

#include "builtins.h"
#include "lexer/scan.h"
#include "lexer/words.h"
#include "unicode/chars.h"
#include "unicode/tables.h"
#include "utf8.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

using scan::is_blank;
using scan::is_digit;
using scan::starts_with;

// Among equal priorities the first inserted entry keeps the word; a keyword is never taken over.
int priority(WordKind k) {
    // A higher number takes a word over from a lower one. A user name (3) replaces a verb (2) or a
    // noun, but nothing replaces a keyword (5). A noun spelled like a particle, both 1, leaves the
    // first entry in place.
    switch (k) {
        case WordKind::DictKeyword: return 5;
        case WordKind::DictParticle: return 1;
        case WordKind::DictVerb: return 2;
        case WordKind::DictNoun: return 1;
        case WordKind::DictUserName: return 3;
    }
    return 0;
}

// Trims a view, so the result points into s; blanks include any Unicode white space.
std::u32string_view trim(std::u32string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::u32string fold(std::u32string_view s) {
    std::u32string out(s);
    for (char32_t& c : out) c = normalize_char(c);
    return out;
}

// Lowers A to Z only; other characters, full-width letters included, stay as they are.
std::u32string ascii_lower(std::u32string_view s) {
    std::u32string out(s);
    for (char32_t& c : out)
        if (c >= U'A' && c <= U'Z') c += 32;
    return out;
}

// Whether s starts with the prefix, which is in lower case, when s's ASCII letters are lowered:
// starts_with(ascii_lower(s), prefix) without the copy.
bool starts_with_lowered(std::u32string_view s, std::u32string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char32_t c = s[i];
        if (c >= U'A' && c <= U'Z') c += 32;
        if (c != prefix[i]) return false;
    }
    return true;
}

bool contains(std::u32string_view s, std::u32string_view part) { return s.find(part) != std::u32string_view::npos; }

std::u32string u32(std::string_view s) { return utf8_decode(s); }

// True for an empty view.
bool all_hiragana(std::u32string_view s) {
    for (char32_t c : s)
        if (!is_hiragana(c)) return false;
    return true;
}

// These are the words a verb ending may follow: verbs, and the keywords end, repeat, forever,
// function, return and exists.
bool ends_verb_like(const WordMatch& m) {
    if (m.kind == WordKind::DictVerb) return true;
    if (m.kind != WordKind::DictKeyword) return false;
    switch (static_cast<Keyword>(m.id)) {
        case Keyword::KwEnd:
        case Keyword::KwRepeat:
        case Keyword::KwForever:
        case Keyword::KwFunction:
        case Keyword::KwReturn:
        case Keyword::KwExists: return true;
        default: return false;
    }
}

// Relies on SegmentKind sharing WordKind's numbers for the dictionary kinds.
SegmentKind segment_kind(WordKind k) { return static_cast<SegmentKind>(static_cast<uint8_t>(k)); }

// The code of one line as the pre-scan reads it: folded, every text literal reduced to two straight
// double quotes, comments cut off, trimmed.
std::u32string prescan_code_text(std::u32string_view line) {
    // Example: 名前 = "a = b" # note gives 名前 = "", so an "=" inside a text never looks like an
    // assignment. A backslash skips the character after it, so an escaped quote does not end the
    // text.
    std::u32string code;
    for (size_t i = 0; i < line.size(); ++i) {
        char32_t raw = line[i];
        if (auto close = closing_quote(raw)) {
            code += U"\"\"";
            size_t j = i + 1;
            while (j < line.size()) {
                char32_t c = line[j];
                if (c == U'\\') {
                    j += 2;
                    continue;
                }
                if (c == *close || (*close == U'"' && c == 0x201D)) break;
                ++j;
            }
            i = j;  // the closing quote (or the end) is passed by the loop
            continue;
        }
        char32_t w = normalize_char(raw);
        // The reference mark is tested raw and "#" folded, as in the lexer.
        if (raw == 0x203B || w == U'#') break;
        if (w == U'/' && i + 1 < line.size() && normalize_char(line[i + 1]) == U'/') break;
        code += w;
    }
    return std::u32string(trim(code));
}

// Finds the first "=" and gives up when it is part of "==", "!=", "<=" or ">=". A compound
// operator's sign is cut off, so "count += 1" gives "count". A declaration word followed by one
// word leaves that word. A left side starting with もし, if or while, or one still holding a blank,
// gives no name.
void prescan_assignment(std::set<std::string>& names, std::u32string_view code) {
    size_t eq = code.find(U'=');
    if (eq == std::u32string_view::npos) return;
    if (eq + 1 < code.size() && code[eq + 1] == U'=') return;
    if (eq > 0) {
        char32_t before = code[eq - 1];
        if (before == U'!' || before == U'<' || before == U'=' || before == U'>') return;
    }
    std::u32string_view left = code.substr(0, eq);
    while (!left.empty() && std::u32string_view(U"+-*/:").find(left.back()) != std::u32string_view::npos)
        left.remove_suffix(1);
    left = trim(left);
    size_t blank = left.find(U' ');
    if (blank != std::u32string_view::npos) {
        std::string first = utf8_encode(ascii_lower(left.substr(0, blank)));
        std::u32string_view rest = trim(left.substr(blank + 1));
        if (word_in(DECL_WORDS, first) && rest.find(U' ') == std::u32string_view::npos) left = rest;
    }
    if (starts_with(left, U"もし") || starts_with_lowered(left, U"if") || starts_with_lowered(left, U"while")) return;
    if (left.find(U' ') != std::u32string_view::npos) return;
    collect_user_names(names, left);
}

// A line starting with a function opener gives the name written right after the opener. It also
// gives every comma-separated piece between the first "(" and the last ")". Japanese openers are
// tried first, then English ones regardless of case. So "<opener> greet(name, times)" gives greet,
// name and times.
void prescan_command_definition(std::set<std::string>& names, std::u32string_view code) {
    // The openers as characters, made once.
    static const auto decoded = [](const auto& openers) {
        std::vector<std::u32string> words;
        for (std::string_view o : openers) words.push_back(u32(o));
        return words;
    };
    static const std::vector<std::u32string> ja_openers = decoded(JA_FUNCTION_OPENERS);
    static const std::vector<std::u32string> en_openers = decoded(EN_FUNCTION_OPENERS);  // lower case
    size_t opener_len = 0;
    for (const std::u32string& w : ja_openers) {
        if (starts_with(code, w)) {
            opener_len = w.size();
            break;
        }
    }
    if (opener_len == 0) {
        for (const std::u32string& w : en_openers) {
            if (starts_with_lowered(code, w)) {
                opener_len = w.size();
                break;
            }
        }
    }
    if (opener_len == 0) return;
    std::u32string_view rest = trim(code.substr(opener_len));
    size_t n = 0;
    while (n < rest.size() && is_name_char(rest[n])) ++n;
    collect_user_names(names, rest.substr(0, n));
    size_t open = rest.find(U'(');
    size_t close = rest.rfind(U')');
    if (open == std::u32string_view::npos || close == std::u32string_view::npos || close < open) return;
    std::u32string_view inner = rest.substr(open + 1, close - open - 1);
    while (true) {
        size_t comma = inner.find(U',');
        collect_user_names(names, inner.substr(0, comma));
        if (comma == std::u32string_view::npos) break;
        inner.remove_prefix(comma + 1);
    }
}

// Splits on plain spaces only, skipping empty pieces.
std::vector<std::u32string_view> split_blanks(std::u32string_view s) {
    std::vector<std::u32string_view> pieces;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == U' ') ++i;
        size_t j = i;
        while (j < s.size() && s[j] != U' ') ++j;
        if (j > i) pieces.push_back(s.substr(i, j - i));
        i = j;
    }
    return pieces;
}

// "for i …" gives i, and "for each item …" gives item; both words are matched regardless of case.
void prescan_en_loop(std::set<std::string>& names, std::u32string_view code) {
    if (!starts_with_lowered(code, U"for ")) return;
    std::vector<std::u32string_view> words = split_blanks(code.substr(4));
    if (words.empty()) return;
    if (ascii_lower(words[0]) == U"each") {
        if (words.size() > 1) collect_user_names(names, words[1]);
        return;
    }
    collect_user_names(names, words[0]);
}

// Runs only on lines with から and one of まで, ずつ, づつ or それぞれ. The first pass segments the line with
// the language dictionary and takes a word before を that is a name word, not all hiragana and not
// a keyword, particle or verb. The second pass takes a blank-separated piece before a
// free-standing を under the same dictionary test, so "i を 1 から 10 まで" yields i.
void prescan_ja_loop(std::set<std::string>& names, const WordDict& dict, std::u32string_view code) {
    if (!contains(code, U"から")) return;
    if (!contains(code, U"まで") && !contains(code, U"ずつ") && !contains(code, U"づつ") && !contains(code, U"それぞれ"))
        return;
    std::vector<std::u32string> words;
    size_t i = 0;
    while (i < code.size()) {
        if (!is_name_char(code[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < code.size() && is_name_char(code[j])) ++j;
        for (const Segment& s : segment_word(dict, code, i, j)) words.push_back(fold(code.substr(s.start, s.end - s.start)));
        i = j;
    }
    // A word of the language before を is the verb of a phrase inside the line ("(「1」 を数に) を逆順"),
    // never the loop's variable; taken for a name, it would stop being the verb in the whole program.
    auto language_word = [&dict](std::u32string_view word) {
        auto entry = dict_get(dict, word);
        return entry && (entry->kind == WordKind::DictKeyword || entry->kind == WordKind::DictParticle ||
                         entry->kind == WordKind::DictVerb);
    };
    for (size_t k = 0; k + 1 < words.size(); ++k)
        if (words[k + 1] == U"を" && is_name_word(words[k]) && !all_hiragana(words[k]) && !language_word(words[k]))
            collect_user_names(names, words[k]);
    std::vector<std::u32string_view> pieces = split_blanks(code);
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        if (pieces[k + 1] != U"を" || language_word(pieces[k])) continue;
        collect_user_names(names, pieces[k]);
    }
}

}  // namespace

// Every line is decoded to characters by the same line walk the lexer uses.
std::vector<std::u32string> split_source_lines(std::string_view source) {
    std::vector<std::u32string> lines;
    LineWalk walk = text_lines(source);
    while (auto line = lines_next_chars(walk)) lines.push_back(std::move(*line));
    return lines;
}

char32_t normalized_char_at(std::u32string_view chars, size_t i) { return normalize_char(chars[i]); }

// The key is folded. If an entry of equal or higher priority exists, it wins and the call does
// nothing. by_length[n] records that some word has n characters, so longest_match can skip lengths
// no word has.
void dict_insert(WordDict& dict, std::u32string_view word, WordKind kind, uint8_t id) {
    std::u32string key = fold(word);
    auto it = dict.words.find(key);
    if (it != dict.words.end() && priority(it->second.kind) >= priority(kind)) return;
    size_t len = key.size();
    dict.words[std::move(key)] = WordEntry{kind, id};
    dict.max_len = std::max(dict.max_len, len);
    if (dict.by_length.size() <= len) dict.by_length.resize(len + 1, false);
    dict.by_length[len] = true;
}

// The word must already be folded; it is looked up as given.
std::optional<WordEntry> dict_get(const WordDict& dict, std::u32string_view folded_word) {
    auto it = dict.words.find(std::u32string(folded_word));
    if (it == dict.words.end()) return std::nullopt;
    return it->second;
}

namespace {

// The order is keywords, particles, verbs, then nouns, page properties and date parts; among equal
// priorities this order decides. Nouns whose utf8_length is below 2 are left out, and nouns carry
// id 0.
void add_language_words(WordDict& dict) {
    for (const KeywordWord& k : JA_KEYWORDS) dict_insert(dict, u32(k.word), WordKind::DictKeyword, static_cast<uint8_t>(k.id));
    for (const ParticleWord& p : PARTICLES) dict_insert(dict, u32(p.word), WordKind::DictParticle, static_cast<uint8_t>(p.id));
    for (const BuiltinDef& b : BUILTINS) {
        for (std::string_view v : b.ja_verbs) dict_insert(dict, u32(v), WordKind::DictVerb, static_cast<uint8_t>(b.id));
        for (std::string_view n : b.ja_nouns)
            if (utf8_length(n) >= 2) dict_insert(dict, u32(n), WordKind::DictNoun, 0);
    }
    for (const PropName& p : PAGE_PROPS)
        if (utf8_length(p.ja) >= 2) dict_insert(dict, u32(p.ja), WordKind::DictNoun, 0);
    for (const PropName& p : DATE_PARTS)
        if (utf8_length(p.ja) >= 2) dict_insert(dict, u32(p.ja), WordKind::DictNoun, 0);
}

// The language's own words, folded once: every reading of a text (the checker reads single lines again
// for what they open with) starts from a copy of these.
const WordDict& language_words() {
    static const WordDict dict = [] {
        WordDict words;
        add_language_words(words);
        return words;
    }();
    return dict;
}

}  // namespace

WordDict build_word_dict(const std::set<std::string>& user_names) {
    // A copy, so adding user names never changes the shared dictionary.
    WordDict dict = language_words();
    // At priority 3, a user name takes over a verb, noun or particle spelling, never a keyword.
    for (const std::string& name : user_names) dict_insert(dict, u32(name), WordKind::DictUserName, 0);
    // A name written in katakana is found in its hiragana spelling too (カウント and かうんと).
    for (const std::string& name : user_names) {
        std::u32string word = u32(name);
        if (std::none_of(word.begin(), word.end(), is_katakana)) continue;
        std::u32string hira = word;
        for (char32_t& c : hira)
            if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
        // Added only when no entry has that spelling, so a hiragana word of the language keeps its
        // meaning.
        if (hira != word && !dict_get(dict, fold(hira))) dict_insert(dict, hira, WordKind::DictUserName, 0);
    }
    return dict;
}

// The name is stored trimmed but unfolded. Empty text, a leading digit (full-width too) or a
// failed is_name_word adds nothing.
void collect_user_names(std::set<std::string>& names, std::u32string_view candidate) {
    std::u32string_view name = trim(candidate);
    if (name.empty() || is_digit(normalize_char(name.front())) || !is_name_word(name)) return;
    names.insert(utf8_encode(name));
}

std::set<std::string> prescan_user_names(std::string_view source) {
    std::set<std::string> names;
    // Only the language words are used, so names found on earlier lines do not change how later
    // lines are segmented.
    const WordDict& dict = language_words();
    // One line at a time: the prescan never looks at two lines together.
    LineWalk walk = text_lines(source);
    while (auto line = lines_next_chars(walk)) {
        std::u32string code = prescan_code_text(*line);
        if (code.empty()) continue;
        prescan_assignment(names, code);
        prescan_command_definition(names, code);
        prescan_en_loop(names, code);
        prescan_ja_loop(names, dict, code);
    }
    return names;
}

// Tries lengths from min(e − p, max_len) down to 1, skipping those that by_length marks as unused,
// and returns the first dictionary hit, so the longest word starting at p wins.
std::optional<WordMatch> longest_match(const WordDict& dict, std::u32string_view chars, size_t p, size_t e) {
    if (p >= e || dict.by_length.empty()) return std::nullopt;
    size_t longest = std::min(e - p, dict.max_len);
    std::u32string word;
    for (size_t len = std::min(longest, dict.by_length.size() - 1); len >= 1; --len) {
        if (!dict.by_length[len]) continue;
        word.clear();
        for (size_t i = p; i < p + len; ++i) word += normalize_char(chars[i]);
        auto it = dict.words.find(word);
        if (it == dict.words.end()) continue;
        // "end" must not match the start of "endless".
        if (is_ascii_alnum(word.back()) && p + len < e && is_ascii_alnum(normalize_char(chars[p + len]))) continue;
        return WordMatch{len, it->second.kind, it->second.id};
    }
    return std::nullopt;
}

// A run made only of long vowel marks is one segment.
std::vector<Segment> segment_word(const WordDict& dict, std::u32string_view chars, size_t s, size_t e) {
    std::vector<Segment> segs;
    if (s >= e) return segs;
    bool all_long_vowel = true;
    for (size_t i = s; i < e; ++i)
        if (chars[i] != 0x30FC) all_long_vowel = false;
    if (all_long_vowel) {
        segs.push_back(Segment{s, e, SegmentKind::LongVowelRun, 0});
        return segs;
    }
    auto hira_at = [&](size_t i) { return is_hiragana(normalize_char(chars[i])); };
    size_t p = s;
    while (p < e) {
        char32_t c = normalize_char(chars[p]);
        if (auto m = longest_match(dict, chars, p, e)) {
            size_t q = p + m->len;
            // After a verb-like word, the first entry of VERB_ENDINGS that follows it joins the
            // same segment. It joins only if it reaches the end of the run or is followed by a
            // non-hiragana character or by another dictionary word; otherwise the next ending is
            // tried.
            if (ends_verb_like(*m)) {
                for (std::string_view ending : VERB_ENDINGS) {
                    std::u32string end_word = u32(ending);
                    size_t n = end_word.size();
                    if (q + n > e) continue;
                    bool fits = true;
                    for (size_t k = 0; k < n && fits; ++k) fits = normalize_char(chars[q + k]) == end_word[k];
                    if (!fits) continue;
                    if (q + n == e || !hira_at(q + n) || longest_match(dict, chars, q + n, e)) {
                        q += n;
                        break;
                    }
                }
            }
            segs.push_back(Segment{p, q, segment_kind(m->kind), m->id});
            p = q;
        } else if (is_digit(c)) {
            auto digit_or_sep = [&](size_t i) {
                char32_t d = normalize_char(chars[i]);
                return is_digit(d) || d == U'_';
            };
            size_t q = p;
            while (q < e && digit_or_sep(q)) ++q;
            if (q + 1 < e && normalize_char(chars[q]) == U'.' && is_digit(normalize_char(chars[q + 1]))) {
                ++q;
                while (q < e && digit_or_sep(q)) ++q;
            }
            segs.push_back(Segment{p, q, SegmentKind::NumberRun, 0});
            p = q;
        } else if (c == U'.') {
            ++p;
        } else {
            // For a word not in the dictionary: one begun in hiragana runs over hiragana until a
            // dictionary word starts. One begun otherwise runs over non-hiragana name characters;
            // at its first hiragana that does not start a dictionary word, it takes that run of
            // okurigana and ends. A "." always ends it.
            bool began_hiragana = is_hiragana(c);
            size_t q = p + 1;
            while (q < e) {
                char32_t d = normalize_char(chars[q]);
                if (d == U'.' || !is_name_char(d)) break;
                if (is_hiragana(d)) {
                    if (longest_match(dict, chars, q, e)) break;
                    if (began_hiragana || hira_at(q - 1)) {
                        ++q;
                        continue;
                    }
                    // Okurigana after a kanji stem (走り…) belong to the word; they end it.
                    ++q;
                    while (q < e && hira_at(q) && !longest_match(dict, chars, q, e)) ++q;
                    break;
                }
                if (began_hiragana) break;
                ++q;
            }
            // A hiragana-led piece that begins exactly where an unlisted word ended is added to
            // that word rather than made a new segment.
            if (began_hiragana && !segs.empty() && segs.back().kind == SegmentKind::UnlistedWord &&
                segs.back().end == p) {
                segs.back().end = q;
            } else {
                std::optional<Segment> tail;
                if (!began_hiragana && q - p >= 2) {
                    // A word glued to a known verb or keyword (結果表示) is cut before it.
                    for (size_t i = p + 1; i < q && !tail; ++i) {
                        // by_length is indexed only after q − i ≤ max_len is checked. The scan
                        // starts at i = p + 1, so the longest tail that is a keyword or verb
                        // starting with kanji or katakana is the one cut off.
                        if (q - i > dict.max_len || !dict.by_length[q - i]) continue;
                        char32_t first = normalize_char(chars[i]);
                        if (!is_kanji(first) && !is_katakana(first)) continue;
                        std::u32string word;
                        for (size_t k = i; k < q; ++k) word += normalize_char(chars[k]);
                        auto entry = dict_get(dict, word);
                        if (entry && (entry->kind == WordKind::DictKeyword || entry->kind == WordKind::DictVerb))
                            tail = Segment{i, q, segment_kind(entry->kind), entry->id};
                    }
                }
                if (tail) {
                    segs.push_back(Segment{p, tail->start, SegmentKind::UnlistedWord, 0});
                    segs.push_back(*tail);
                } else {
                    segs.push_back(Segment{p, q, SegmentKind::UnlistedWord, 0});
                }
            }
            p = q;
        }
    }
    return segs;
}

// An English keyword wins over everything. Next comes a user name, matched with its case, then a
// builtin's English name, matched in lower case so the word's case does not matter. Anything else
// is a Name.
TokenKind classify_en_word(const std::set<std::string>& user_names, std::string_view word) {
    if (auto kw = en_keyword(word)) return TokenKind::make_keyword(static_cast<uint8_t>(*kw));
    if (user_names.count(std::string(word))) return TokenKind::make_name(word);
    // The English names of the builtins, by their lower-case spelling; the first row that has a
    // name keeps it.
    static const std::unordered_map<std::string_view, Builtin> builtins = [] {
        std::unordered_map<std::string_view, Builtin> m;
        for (const BuiltinDef& b : BUILTINS)
            for (std::string_view n : b.en_names) m.emplace(n, b.id);
        return m;
    }();
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    auto found = builtins.find(lower);
    if (found != builtins.end()) return TokenKind::make_builtin(static_cast<uint8_t>(found->second));
    return TokenKind::make_name(word);
}

}  // namespace vexlor
