// Names and messages as the tool holds them (UTF-8) and as Windows takes them (UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace qh2zarn::windows {

[[nodiscard]] std::wstring to_wide(std::string_view utf8);
[[nodiscard]] std::string to_utf8(std::wstring_view wide);

}  // namespace qh2zarn::windows
