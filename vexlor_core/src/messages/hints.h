// Hint texts for the language-free hint keys that the parser and the checker attach to diagnostics.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"

namespace vexlor {

// The hint for a key in one language:
// - "@ex:N": the usage example of builtin N (empty text when there is no such builtin);
// - "@h:swap:V", "@h:space_name:V", "@h:dash_name:V", "@h:bare:V": a hint built around the value V;
// - "@h:of:V", "@h:no:V": a noun and a value written without "of" (の) between them, V the joined form;
// - "@h:without_of:V": a builtin that is not written with "of", V the form without it;
// - "@h:until:V": a counted Japanese loop without まで, V the loop line with it;
// - "@h:keyword_name:W:N": the word W of the language used as a name, N a name to use instead;
// - "@h:head:L", "@h:fstring:L", "@h:either:L": advice on a command's heading, a text written
//   with an "f" before it, "か" between two values; L the line written as it reads;
// - a key of change_hint_key: a line that is a name and an amount joined by + - * / or ==, as a change
//   of the name;
// - "@h:NAME": one of the fixed hints.
// Any other text comes back unchanged, so a hint that is already text passes through.
std::string hint_text(Lang lang, std::string_view key);

// The key of the hint of a name written with "-" (high-score), followed by the name joined by "_": given
// where the name is made and where it is used, which the check driver reports as one mistake.
inline constexpr std::string_view kDashNameKey = "@h:dash_name:";
// The key of the hint that shows a line's value, followed by the value.
inline constexpr std::string_view kBareKey = "@h:bare:";
// The key of the hint of a name written with a space (my list), followed by the name joined by "_".
inline constexpr std::string_view kSpaceNameKey = "@h:space_name:";

// The hint of a line that is only a name joined to an amount by op (+ - * /, or = for "=="), whole
// being the line's value as written: change the name by the amount (give it the amount), or show the
// value. It fits only where the name was made
// before the line; elsewhere change_hint_as_bare gives the key of the hint that shows the value.
std::string change_hint_key(char op, std::string_view name, std::string_view amount, std::string_view whole);
// The name of a change_hint_key; none for any other key.
std::optional<std::string_view> change_hint_name(std::string_view key);
std::string change_hint_as_bare(std::string_view key);

// Every fixed key ("@h:NAME"), in the order they are looked up.
std::vector<std::string_view> fixed_hint_keys();

// The hint beside a "Did you mean" that offers a word close to a mistyped one.
std::string_view typo_hint(Lang lang);

}  // namespace vexlor
