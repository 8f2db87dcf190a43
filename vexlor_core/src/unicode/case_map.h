// Upper and lower case of whole texts by the Unicode default full case mapping: one character may
// become several (ß upper-cases to SS), and a capital sigma that ends a word lowers to final sigma.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::unicode {

std::string text_upper(std::string_view text);
std::string text_lower(std::string_view text);

}  // namespace vexlor::unicode
