/*
 * Matches file names against a folded suffix or a wildcard pattern. The constructor sorts a
 * pattern into a kind once, so that matches() needs the glob matcher for the general kind alone.
 * ASCII names are folded letter by letter; others take the longer way through FoldedName() or
 * Unicode text.
 */
#include "scan/NameMatch.h"

#include <cstring>

namespace {

// Glob matching with backtracking to the last "*": linear for the usual
// patterns with one star.
template <typename Unit>
bool globMatch(const Unit* pattern, size_t patternLength, const Unit* text, size_t textLength)
{
    size_t p = 0;
    size_t t = 0;
    size_t starP = SIZE_MAX;
    size_t starT = 0;
    while (t < textLength) {
        if (p < patternLength && pattern[p] == Unit('*')) {
            starP = p++;
            starT = t;
        } else if (p < patternLength && (pattern[p] == Unit('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP != SIZE_MAX) {
            // The last star takes one more unit and matching resumes behind it: "*ab" on "aab"
            // fails at the second "a", starts again there and matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest; anything else left means the text was too short.
    while (p < patternLength && pattern[p] == Unit('*'))
        ++p;
    return p == patternLength;
}

} // namespace

bool FoldedEndsWith(const char* name, size_t length, const std::string& foldedSuffix)
{
    if (IsAscii(name, length)) {
        if (length < foldedSuffix.size())
            return false;
        const char* tail = name + length - foldedSuffix.size();
        for (size_t i = 0; i < foldedSuffix.size(); ++i) {
            if (FoldAsciiLetter(tail[i]) != foldedSuffix[i])
                return false;
        }
        return true;
    }
    // Folding can change the length in bytes, so the tail is cut after it.
    const std::string folded = FoldedName(name, length);
    return folded.size() >= foldedSuffix.size() &&
           std::memcmp(folded.data() + folded.size() - foldedSuffix.size(), foldedSuffix.data(),
                       foldedSuffix.size()) == 0;
}

WildcardPattern::WildcardPattern(const QString& pattern)
{
    const QString folded = FoldText(pattern);
    m_folded = folded.toStdString();
    m_asciiPattern = IsAscii(m_folded.data(), m_folded.size());
    // As a glob this would refuse names without a dot.
    if (m_folded == "*.*") {
        m_kind = Kind::Every;
    } else if (m_folded == "*.") {
        // Must come before the suffix test, which would take "*." for names ending in a dot.
        m_kind = Kind::NoDot;
    } else if (m_folded.size() >= 2 && m_folded[0] == '*' &&
               m_folded.find_first_of("*?", 1) == std::string::npos) {
        m_kind = Kind::Suffix;
        m_suffix = m_folded.substr(1);
    } else {
        m_kind = Kind::General;
        m_unicode = folded.toStdU32String();
    }
}

bool WildcardPattern::matches(const char* name, size_t length) const
{
    switch (m_kind) {
    case Kind::Every: return true;
    case Kind::NoDot: return std::memchr(name, '.', length) == nullptr;
    case Kind::Suffix: return FoldedEndsWith(name, length, m_suffix);
    case Kind::General: break;
    }
    if (IsAscii(name, length)) {
        if (m_asciiPattern) {
            std::string folded(name, length);
            for (char& c : folded)
                c = FoldAsciiLetter(c);
            return globMatch(m_folded.data(), m_folded.size(), folded.data(), folded.size());
        }
    }
    QString text;
    if (FoldUtf8Name(name, length, &text)) {
        // One unit per code point, so that "?" matches "é", which is two bytes in UTF-8.
        const std::u32string characters = text.toStdU32String();
        return globMatch(m_unicode.data(), m_unicode.size(), characters.data(), characters.size());
    }
    // Not valid UTF-8: a "?" stands for one byte.
    const std::string folded = FoldedName(name, length);
    return globMatch(m_folded.data(), m_folded.size(), folded.data(), folded.size());
}
