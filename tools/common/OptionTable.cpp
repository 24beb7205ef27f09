/*
 * Helpers behind the option table. OptionArg writes its failure text into the caller's error
 * string and reads bounded numbers, and the name matching and the message wordings serve
 * parseOptions. appendHelp lays out one row of the help text.
 */
#include "OptionTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace cli {

bool OptionArg::fail(std::string text) const {
    *error = std::move(text);
    return false;
}

bool OptionArg::bad() const {
    return fail("bad value for " + name + ": '" + value + "'");
}

bool OptionArg::number(double* out, double lo, double hi) const {
    const char* text = value.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    // This refuses empty text, trailing characters ("12x"), range errors ("1e999" sets ERANGE),
    // infinities and NaN, and values outside lo..hi.
    if (!*text || !end || *end || errno || !std::isfinite(v) || v < lo || v > hi) return bad();
    *out = v;
    return true;
}

bool looksLikeOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

static char upper(char c) {
    // Only ASCII letters fold, so the other bytes of UTF-8 text must match exactly.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameName(const std::string& typed, const char* name, bool ignoreCase) {
    if (!ignoreCase) return typed == name;
    if (typed.size() != std::strlen(name)) return false;
    for (size_t i = 0; i < typed.size(); ++i)
        if (upper(typed[i]) != upper(name[i])) return false;
    return true;
}

std::string unknownOptionText(const std::string& arg) {
    return "unknown option '" + arg + "' (see --help)";
}

std::string unexpectedArgumentText(const std::string& arg) {
    return "unexpected argument '" + arg + "' (see --help)";
}

std::string missingValueText(const std::string& name) {
    return name + " needs a value";
}

void appendHelp(const char* name, const char* synopsis, const char* help, size_t column,
                std::string* out) {
    if (!synopsis) {
        // Only a row that has neither a name nor a synopsis prints its text as it stands.
        if (!name && help) *out += help;
        return;
    }
    std::string first = std::string("  ") + synopsis;
    // The synopsis is padded to the column, or by one space when it already reaches it: at column
    // 24, "  --rate N" is 10 characters and gets 14 spaces.
    first.append(first.size() < column ? column - first.size() : 1, ' ');
    *out += first;
    for (const char* line = help; line;) {
        const char* end = std::strchr(line, '\n');
        out->append(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
        *out += '\n';
        line = end ? end + 1 : nullptr;
        // Each further line of the description starts at the column.
        if (line) out->append(column, ' ');
    }
}

} // namespace cli
