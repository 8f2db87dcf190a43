#include "text.h"

#include <algorithm>

#include "unicode/chars.h"
#include "utf8.h"

namespace vexlor {

const KanjiReading KANJI_READINGS[] = {
    {"名前", "なまえ"}, {"点数", "てんすう"}, {"合計", "ごうけい"}, {"答え", "こたえ"}, {"年齢", "ねんれい"},
    {"数", "かず"}, {"値段", "ねだん"}, {"果物", "くだもの"}, {"日記", "にっき"}, {"結果", "けっか"},
    {"番号", "ばんごう"}, {"文字", "もじ"}, {"時間", "じかん"}, {"天気", "てんき"}, {"名簿", "めいぼ"},
    {"計算", "けいさん"}, {"金額", "きんがく"}, {"個数", "こすう"}, {"気温", "きおん"}, {"住所", "じゅうしょ"},
    {"今日", "きょう"}, {"明日", "あした"}, {"昨日", "きのう"}, {"本文", "ほんぶん"}, {"題名", "だいめい"},
    {"全部", "ぜんぶ"}, {"一覧", "いちらん"}, {"買い物", "かいもの"}, {"商品", "しょうひん"}, {"価格", "かかく"},
    {"単価", "たんか"}, {"平均", "へいきん"}, {"最大", "さいだい"}, {"最小", "さいしょう"}, {"長さ", "ながさ"},
    {"入力", "にゅうりょく"}, {"正解", "せいかい"}, {"回数", "かいすう"}, {"残り", "のこり"}, {"予想", "よそう"},
    {"当たり", "あたり"}, {"単語", "たんご"}, {"場所", "ばしょ"}, {"品物", "しなもの"}, {"友達", "ともだち"},
    {"得点", "とくてん"}, {"身長", "しんちょう"}, {"体重", "たいじゅう"}, {"表示", "ひょうじ"}, {"保存", "ほぞん"},
    {"追加", "ついか"}, {"聞く", "きく"}, {"待つ", "まつ"}, {"読む", "よむ"}, {"乱数", "らんすう"},
    {"値", "あたい"}, {"数字", "すうじ"}, {"言葉", "ことば"}, {"問題", "もんだい"}, {"記録", "きろく"},
    {"内容", "ないよう"}, {"題", "だい"}, {"人", "ひと"}, {"箱", "はこ"}, {"色", "いろ"},
};
const size_t KANJI_READINGS_COUNT = sizeof KANJI_READINGS / sizeof KANJI_READINGS[0];

namespace {

char32_t fold_char(char32_t c) {
    c = normalize_char(c);
    if (c >= 0x30A1 && c <= 0x30F6) return c - 0x60;
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    return c;
}

std::u32string fold_chars(std::string_view word) {
    std::u32string chars = utf8_decode(word);
    for (char32_t& c : chars) c = fold_char(c);
    return chars;
}

// Edit distance with adjacent transpositions (optimal string alignment), each edit costing 1.
size_t osa_distance(const std::u32string& f, const std::u32string& c) {
    const size_t n = f.size(), m = c.size();
    std::vector<size_t> t((n + 1) * (m + 1));
    auto at = [&](size_t i, size_t j) -> size_t& { return t[i * (m + 1) + j]; };
    for (size_t i = 0; i <= n; ++i) at(i, 0) = i;
    for (size_t j = 0; j <= m; ++j) at(0, j) = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            size_t cost = f[i - 1] == c[j - 1] ? 0 : 1;
            size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i >= 2 && j >= 2 && f[i - 1] == c[j - 2] && f[i - 2] == c[j - 1])
                best = std::min(best, at(i - 2, j - 2) + 1);
            at(i, j) = best;
        }
    }
    return at(n, m);
}

thread_local uint64_t cells_ = 0;

bool all_hiragana(const std::u32string& chars) {
    for (char32_t c : chars)
        if (!is_hiragana(c)) return false;
    return true;
}

// How many edits a word of n characters may be from a candidate: a third of its characters, at least
// one; none for a word of one or two, which one edit makes another word (偶数 and 数, 抜け and 聞け).
size_t edit_limit(size_t n) { return n < 3 ? 0 : std::max<size_t>(1, n / 3); }

// The word without the hiragana at its end (its okurigana): 抜 of 抜ける.
std::u32string_view stem_of(std::u32string_view word) {
    while (!word.empty() && is_hiragana(word.back())) word.remove_suffix(1);
    return word;
}

}  // namespace

std::string fold_word(std::string_view word) { return utf8_encode(fold_chars(word)); }

bool other_form_of(std::string_view word, std::string_view candidate) {
    // Two forms of one word begin alike: most candidates part at the first character, unread.
    size_t at_word = 0, at_candidate = 0;
    if (word.empty() || candidate.empty() ||
        fold_char(utf8_next(word, at_word)) != fold_char(utf8_next(candidate, at_candidate)))
        return false;
    const std::u32string a = fold_chars(word), b = fold_chars(candidate);
    if (a == b || a.empty() || b.empty()) return false;
    const std::u32string_view stem_a = stem_of(a), stem_b = stem_of(b);
    if (!stem_a.empty() || !stem_b.empty()) return stem_a == stem_b;
    // Hiragana only: the shorter, of two characters at least, with one more added at its end.
    const std::u32string_view shorter = a.size() < b.size() ? a : b, longer = a.size() < b.size() ? b : a;
    return shorter.size() >= 2 && longer.size() == shorter.size() + 1 && longer.starts_with(shorter);
}

uint64_t word_index_cells() { return cells_; }

std::optional<Candidate> closest_word(std::string_view word, const std::vector<Candidate>& candidates) {
    const std::u32string raw = utf8_decode(word);
    const std::u32string f = fold_chars(word);
    const size_t n = raw.size();
    const size_t limit = edit_limit(n);
    const std::string f_text = utf8_encode(f);
    const bool hiragana_word = all_hiragana(f);

    const Candidate* best = nullptr;
    size_t best_dist = 0;
    for (const Candidate& cand : candidates) {
        if (cand.word == word) continue;
        const std::u32string c = fold_chars(cand.word);
        size_t dist = c == f ? 0 : osa_distance(f, c);
        if (hiragana_word) {
            for (size_t k = 0; k < KANJI_READINGS_COUNT; ++k) {
                if (KANJI_READINGS[k].kanji != cand.word) continue;
                if (KANJI_READINGS[k].reading == f_text) dist = 0;
                break;
            }
        }
        const size_t m = utf8_length(cand.word);
        if (dist > limit || dist >= std::max(n, m)) continue;
        if (!best || dist < best_dist) {
            best = &cand;
            best_dist = dist;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

WordIndex::WordIndex(std::vector<Candidate> candidates)
    : candidates_(std::move(candidates)), reading_first_(KANJI_READINGS_COUNT, kNone) {
    // The folded words in order, equal ones in list order, so that each node's candidates come out
    // in list order and a word shares the nodes of its common prefix with the word before it.
    std::vector<std::pair<std::u32string, uint32_t>> folded;
    folded.reserve(candidates_.size());
    for (size_t p = 0; p < candidates_.size(); ++p) {
        folded.emplace_back(fold_chars(candidates_[p].word), static_cast<uint32_t>(p));
        longest_ = std::max(longest_, folded.back().first.size());
        for (size_t k = 0; k < KANJI_READINGS_COUNT; ++k)
            if (reading_first_[k] == kNone && KANJI_READINGS[k].kanji == candidates_[p].word)
                reading_first_[k] = static_cast<uint32_t>(p);
    }
    std::stable_sort(folded.begin(), folded.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    nodes_.emplace_back();  // the root: the empty word
    std::vector<uint32_t> path = {0};  // the nodes of the word before, by depth
    const std::u32string* previous = nullptr;
    for (const auto& [word, position] : folded) {
        size_t common = 0;
        if (previous)
            while (common < previous->size() && common < word.size() && (*previous)[common] == word[common]) ++common;
        path.resize(common + 1);
        for (size_t d = common; d < word.size(); ++d) {
            const auto id = static_cast<uint32_t>(nodes_.size());
            Node node;
            node.ch = word[d];
            node.next_sibling = nodes_[path.back()].first_child;
            nodes_.push_back(node);
            nodes_[path.back()].first_child = id;
            path.push_back(id);
        }
        Node& end = nodes_[path.back()];
        if (end.ends_begin == end.ends_end) end.ends_begin = end.ends_end = static_cast<uint32_t>(ends_.size());
        ends_.push_back(position);
        end.ends_end = static_cast<uint32_t>(ends_.size());
        previous = &word;
    }
}

std::optional<size_t> WordIndex::earliest_within(const std::u32string& f, std::string_view word, size_t limit,
                                                  std::vector<Match>* every) const {
    const size_t n = f.size();
    const size_t width = n + 1;
    // rows[d * width + i]: the distance between the first i characters of f and the prefix of depth d
    // on the path walked, as closest_word's table has it.
    std::vector<size_t> rows(width);
    for (size_t i = 0; i <= n; ++i) rows[i] = i;
    std::vector<size_t> row_min = {0};
    std::u32string path;
    std::optional<size_t> best;
    auto consider = [&](const Node& node, size_t depth) {
        const size_t dist = rows[depth * width + n];
        if (dist > limit || dist >= std::max(n, depth)) return;
        for (uint32_t e = node.ends_begin; e < node.ends_end; ++e) {
            if (candidates_[ends_[e]].word == word) continue;
            if (!best || ends_[e] < *best) best = ends_[e];
            if (!every) return;
            every->push_back(Match{ends_[e], dist});
        }
    };
    consider(nodes_[0], 0);
    struct Frame {
        uint32_t next_child;
    };
    std::vector<Frame> stack = {{nodes_[0].first_child}};
    while (!stack.empty()) {
        const size_t depth = stack.size() - 1;
        const uint32_t child = stack.back().next_child;
        if (child == 0) {
            stack.pop_back();
            row_min.pop_back();
            if (depth > 0) path.pop_back();
            continue;
        }
        const Node& node = nodes_[child];
        stack.back().next_child = node.next_sibling;
        const size_t d = depth + 1;
        if (rows.size() < (d + 1) * width) rows.resize((d + 1) * width);
        size_t* cur = &rows[d * width];
        const size_t* prev = &rows[depth * width];
        const size_t* before_prev = d >= 2 ? &rows[(d - 2) * width] : nullptr;
        cur[0] = d;
        size_t least = d;
        for (size_t i = 1; i <= n; ++i) {
            size_t v = std::min({prev[i] + 1, cur[i - 1] + 1, prev[i - 1] + (f[i - 1] == node.ch ? 0 : 1)});
            if (before_prev && i >= 2 && f[i - 1] == path[d - 2] && f[i - 2] == node.ch)
                v = std::min(v, before_prev[i - 2] + 1);
            cur[i] = v;
            least = std::min(least, v);
        }
        cells_ += n;
        path.push_back(node.ch);
        consider(node, d);
        // No row below can come out under the least of this row and one more than the least of the row
        // before it (a swap reaches back two rows): past the limit, the branch holds nothing.
        if (node.first_child != 0 && std::min(least, row_min.back() + 1) <= limit) {
            stack.push_back({node.first_child});
            row_min.push_back(least);
        } else {
            path.pop_back();
        }
    }
    return best;
}

std::optional<WordIndex::Match> WordIndex::closest(std::string_view word) const {
    const std::u32string raw = utf8_decode(word);
    std::u32string f = raw;
    for (char32_t& c : f) c = fold_char(c);
    const size_t n = raw.size();
    const size_t limit = edit_limit(n);
    std::optional<size_t> best = earliest_within(f, word, 0);
    if (all_hiragana(f)) {
        // A word in kana is at no distance from a candidate in kanji that it is the reading of.
        const std::string f_text = utf8_encode(f);
        for (size_t k = 0; k < KANJI_READINGS_COUNT; ++k)
            if (reading_first_[k] != kNone && KANJI_READINGS[k].reading == f_text && (!best || reading_first_[k] < *best))
                best = reading_first_[k];
    }
    if (best) return Match{*best, 0};
    // No candidate is nearer than the difference of the lengths: the search starts at the first
    // distance at which a candidate can be, and a word far longer than every candidate (a line of kana
    // without a break, which would otherwise be walked against the whole index at every distance up to
    // its limit) is near none.
    const size_t first = std::max<size_t>(1, n > longest_ ? n - longest_ : 0);
    for (size_t distance = first; distance <= limit; ++distance)
        if (std::optional<size_t> found = earliest_within(f, word, distance)) return Match{*found, distance};
    return std::nullopt;
}

std::vector<WordIndex::Match> WordIndex::within(std::string_view word, std::optional<size_t> given) const {
    const std::u32string raw = utf8_decode(word);
    std::u32string f = raw;
    for (char32_t& c : f) c = fold_char(c);
    const size_t n = raw.size();
    const size_t limit = given.value_or(edit_limit(n));
    std::vector<Match> found;
    if (all_hiragana(f)) {
        const std::string f_text = utf8_encode(f);
        for (size_t k = 0; k < KANJI_READINGS_COUNT; ++k)
            if (reading_first_[k] != kNone && KANJI_READINGS[k].reading == f_text) found.push_back(Match{reading_first_[k], 0});
    }
    if (n <= longest_ + limit) earliest_within(f, word, limit, &found);
    std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.position < b.position;
    });
    // A candidate met twice (as a reading and by its letters) keeps its nearer place.
    std::vector<Match> unique;
    for (const Match& m : found)
        if (std::none_of(unique.begin(), unique.end(), [&](const Match& u) { return u.position == m.position; }))
            unique.push_back(m);
    return unique;
}

}  // namespace vexlor
