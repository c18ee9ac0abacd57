/*
 * Turns a VISA search expression into an ECMAScript regular expression and tests resource names
 * against it. compile rejects empty expressions and ones over 1024 characters, runs translate, and
 * compiles the result case-insensitively. It returns null when translate fails or std::regex
 * throws. matches succeeds only when the whole name matches.
 */
#include "visa/visa_pattern.h"

#include <cstring>

namespace {

constexpr std::size_t MAX_EXPRESSION_LENGTH = 1024;

// Characters special to ECMAScript regular expressions but literal in VISA expressions.
bool needs_escape(char c)
{
    // '^' is escaped only outside sets; inside a set, translate copies it, so "[^...]" keeps its
    // negating meaning.
    return std::strchr(".^${}", c) != nullptr;
}

// Example: "*INSTR" becomes ".*INSTR" and "USB?*" becomes "USB.*", while a literal '.' becomes
// "\.". A trailing backslash or a '[' with no closing ']' makes translate return false.
bool translate(const std::string& expression, std::string& out)
{
    bool can_repeat = false;  // whether "*" and "+" have something to repeat
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        switch (c) {
        case '?':
            out += '.';
            can_repeat = true;
            break;
        case '*':
        case '+':
            // Nothing to repeat: take it as "any characters", as users mean by "*INSTR".
            out += can_repeat ? std::string(1, c) : std::string(".") + c;
            can_repeat = false;
            break;
        case '\\':
            if (++i == expression.size()) {
                return false;
            }
            out += '\\';
            out += expression[i];
            can_repeat = true;
            break;
        case '[': {
            const std::size_t close = expression.find(']', i + 2);
            if (close == std::string::npos) {
                return false;
            }
            out += '[';
            for (std::size_t j = i + 1; j < close; ++j) {
                // A backslash or '[' inside a set is escaped, so the regex engine takes it as a
                // plain member.
                if (expression[j] == '\\' || (expression[j] == '[')) {
                    out += '\\';
                }
                out += expression[j];
            }
            out += ']';
            i = close;
            can_repeat = true;
            break;
        }
        case '(':
        case '|':
            out += c;
            can_repeat = false;
            break;
        case ')':
            out += c;
            can_repeat = true;
            break;
        default:
            if (needs_escape(c)) {
                out += '\\';
            }
            out += c;
            can_repeat = true;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<visa_pattern_t> visa_pattern_t::compile(const std::string& expression)
{
    if (expression.empty() || expression.size() > MAX_EXPRESSION_LENGTH) {
        return nullptr;
    }
    std::string regex_text;
    if (!translate(expression, regex_text)) {
        return nullptr;
    }
    try {
        return std::unique_ptr<visa_pattern_t>(
            new visa_pattern_t(std::regex(regex_text, std::regex::ECMAScript | std::regex::icase)));
    } catch (const std::regex_error&) {
        return nullptr;
    }
}

bool visa_pattern_t::matches(const std::string& name) const
{
    return std::regex_match(name, m_regex);
}
