// Hint texts for the language-free hint keys that the parser and the checker attach to diagnostics.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lang.h"

namespace vexlor {

// The hint for a key in one language:
// - "@ex:N": the usage example of builtin N (empty text when there is no such builtin);
// - "@h:swap:V", "@h:space_name:V", "@h:bare:V": a hint built around the value V;
// - "@h:of:V", "@h:no:V": a noun and a value written without "of" (の) between them, V the joined form;
// - "@h:without_of:V": a builtin that is not written with "of", V the form without it;
// - "@h:until:V": a counted Japanese loop without まで, V the loop line with it;
// - "@h:keyword_name:W:N": the word W of the language used as a name, N a name to use instead;
// - "@h:NAME": one of the fixed hints.
// Any other text comes back unchanged, so a hint that is already text passes through.
std::string hint_text(Lang lang, std::string_view key);

// Every fixed key ("@h:NAME"), in the order they are looked up.
std::vector<std::string_view> fixed_hint_keys();

// The hint beside a "Did you mean" that offers a word close to a mistyped one.
std::string_view typo_hint(Lang lang);

}  // namespace vexlor
