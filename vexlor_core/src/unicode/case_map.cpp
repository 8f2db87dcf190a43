#include "unicode/case_map.h"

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

}  // namespace

std::string text_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) append_mapped(out, kUpperMap, kUpperMap_count, utf8_next(text, i));
    return out;
}

std::string text_lower(std::string_view text) {
    std::u32string chars = utf8_decode(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == kCapitalSigma && is_final_sigma(chars, i)) utf8_append(out, kFinalSigma);
        else append_mapped(out, kLowerMap, kLowerMap_count, chars[i]);
    }
    return out;
}

}  // namespace vexlor::unicode
