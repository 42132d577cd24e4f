/*
 * Quotes values for shell text and passes such text to the elevator as one argument. Callers must
 * quote each value themselves; run takes the text as it is.
 */
#include "Core/Performance/Admin.h"

#include "Platform/Elevation.h"

std::string shellQuote(std::string_view text) {
    std::string out = "'";
    out.reserve(text.size() + 2);
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word reopened.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

namespace Admin {

bool run(const std::string& command, const std::string& elevator) {
    if (command.find('\0') != std::string::npos) return false;
    return Elevation::run(elevator, {"/bin/sh", "-c", command}) == 0;
}

} // namespace Admin
