/*
 * String helpers on the standard library: each builds a new string or list and leaves the caller's
 * text unchanged.
 */
#include "command/text.h"

#include <cctype>
#include <sstream>

namespace korcmd {

std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string upper(std::string text) {
    // A negative char is outside toupper's domain, hence the cast.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ',')) parts.push_back(part);
    // getline reports no field after a last comma: "a," reads as one field, and this adds the
    // second.
    if (!text.empty() && text.back() == ',') parts.push_back("");
    return parts;
}

}  // namespace korcmd
