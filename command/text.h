// Small text helpers shared by the option reader, the column chooser and the script.
#pragma once

#include <string>
#include <vector>

namespace korcmd {

// The text without leading and trailing blanks and tabs.
std::string trim(const std::string& text);

// The text in upper or lower case (ASCII letters only).
std::string upper(std::string text);
std::string lower(std::string text);

// The fields between commas; a trailing comma gives an empty last field.
std::vector<std::string> split_commas(const std::string& text);

}  // namespace korcmd
