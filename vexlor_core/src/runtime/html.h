// Reading a page's HTML: a flat list of tags and texts (no tree), character references in texts and
// attribute values, and the readable text of a page. Forgiving by design: nothing here fails, and
// whatever cannot be read as markup stays text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/page.h"

namespace vexlor {

// The text with its character references replaced: the named ones of the page reader (amp, lt, gt,
// quot, apos, nbsp as an ordinary blank, copy, yen) and decimal or hexadecimal code points. A
// reference is read only when its ";" follows within ten bytes of the "&"; anything unreadable stays
// as written.
std::string decode_entities(std::string_view text);

// The tokens of an HTML text in document order. Tag and attribute names are lower-cased, attribute
// values and texts decoded; the content of script, style and noscript is left out, that of title and
// textarea kept as one text; comments and declarations leave nothing.
std::vector<HtmlToken> html_tokenize(std::string_view body);

// The page's tokens, made from its body the first time they are needed and kept with the page.
const std::vector<HtmlToken>& html_walk(const Page& page);

}  // namespace vexlor
