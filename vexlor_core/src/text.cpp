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

bool all_hiragana(const std::u32string& chars) {
    for (char32_t c : chars)
        if (!is_hiragana(c)) return false;
    return true;
}

}  // namespace

std::string fold_word(std::string_view word) { return utf8_encode(fold_chars(word)); }

std::optional<Candidate> closest_word(std::string_view word, const std::vector<Candidate>& candidates) {
    const std::u32string raw = utf8_decode(word);
    const std::u32string f = fold_chars(word);
    const size_t n = raw.size();
    const size_t limit = n < 3 ? 1 : n / 3;
    const std::string f_text = utf8_encode(f);
    const bool hiragana_word = all_hiragana(raw);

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

}  // namespace vexlor
