#include "unicode/case_map.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor::unicode {

const CaseMapping* find_case_mapping(const CaseMapping* rows, size_t count, uint32_t c) {
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (c < rows[mid].code) hi = mid;
        else if (c > rows[mid].code) lo = mid + 1;
        else return &rows[mid];
    }
    return nullptr;
}

namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

void append_mapped(std::string& out, const CaseMapping* rows, size_t count, char32_t c) {
    const CaseMapping* row = find_case_mapping(rows, count, c);
    if (row == nullptr) {
        utf8_append(out, c);
        return;
    }
    for (uint8_t i = 0; i < row->count && i < 3; ++i) utf8_append(out, row->to[i]);
}

// The Final_Sigma condition: a cased letter before (case-ignorable characters may stand between),
// and no cased letter after (likewise). Each scan stops at the first character that is not
// case-ignorable, so a text is walked a bounded number of times.
bool is_final_sigma(const std::u32string& s, size_t i) {
    size_t j = i;
    bool cased_before = false;
    while (j > 0) {
        char32_t c = s[--j];
        if (is_case_ignorable(c)) continue;
        cased_before = is_cased(c);
        break;
    }
    if (!cased_before) return false;
    for (size_t k = i + 1; k < s.size(); ++k) {
        char32_t c = s[k];
        if (is_case_ignorable(c)) continue;
        return !is_cased(c);
    }
    return true;
}

// ASCII letters map to each other and no other ASCII character maps at all (the tables agree, and a
// test holds them to it), so runs of ASCII are mapped without looking anything up. Maps the ASCII run
// that starts at `from` onto the end of out, letters from `first` to `last` to the other case; gives
// where the run ends.
size_t append_ascii_run(std::string& out, std::string_view text, size_t from, char first, char last) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHigh = 0x8080808080808080u;
    const char* in = text.data();
    size_t end = from;
    uint64_t word = 0;
    while (text.size() - end >= 8 && (std::memcpy(&word, in + end, 8), (word & kHigh) == 0)) end += 8;
    while (end < text.size() && static_cast<unsigned char>(in[end]) < 0x80) ++end;
    size_t at = out.size();
    out.resize(at + (end - from));
    char* to = out.data() + at;
    size_t k = from;
    // Eight bytes at a time: in a word of ASCII bytes, adding 0x80 - first to every byte sets its high
    // bit exactly when the byte is at least `first` (no byte carries into the next), likewise for
    // last + 1; the bytes with the one but not the other are the letters, whose 0x20 bit flips.
    for (; end - k >= 8; k += 8) {
        std::memcpy(&word, in + k, 8);
        uint64_t from_first = word + kOnes * static_cast<uint64_t>(0x80 - first);
        uint64_t past_last = word + kOnes * static_cast<uint64_t>(0x80 - (last + 1));
        word ^= (from_first & ~past_last & kHigh) >> 2;
        std::memcpy(to + (k - from), &word, 8);
    }
    for (; k < end; ++k) {
        char c = in[k];
        to[k - from] = (c >= first && c <= last) ? static_cast<char>(c ^ 0x20) : c;
    }
    return end;
}

}  // namespace

std::string text_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        i = append_ascii_run(out, text, i, 'a', 'z');
        if (i < text.size()) append_mapped(out, kUpperMap, kUpperMap_count, utf8_next(text, i));
    }
    return out;
}

std::string text_lower(std::string_view text) {
    // The final sigma depends on the characters around it, so only a text without any other than
    // ASCII takes the short way.
    std::string out;
    out.reserve(text.size());
    if (append_ascii_run(out, text, 0, 'A', 'Z') == text.size()) return out;
    out.clear();
    std::u32string chars = utf8_decode(text);
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == kCapitalSigma && is_final_sigma(chars, i)) utf8_append(out, kFinalSigma);
        else append_mapped(out, kLowerMap, kLowerMap_count, chars[i]);
    }
    return out;
}

}  // namespace vexlor::unicode
