/*
 * Decides which files and folders a set of gitignore-like patterns leaves out. IgnoreRules::add
 * parses text into patterns, gives each the cheapest kind of comparison that fits it, and sorts
 * them into lookup tables. ignores() judges one item by its folder and name, through the tables
 * when no pattern is negated and otherwise by going through the patterns in order. ignoresPath()
 * applies it to each folder on the way down and then to the last name. Patterns that need real
 * globbing end in match(), which works on raw character ranges and backtracks by calling itself.
 */
#include "profile/IgnoreRules.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Takes an unsigned char because the <cctype> functions are undefined for negative values. An
// unknown class name has no members, so "[[:foo:]]" matches nothing.
bool namedClassHas(std::string_view name, unsigned char c)
{
    if (name == "alpha")
        return std::isalpha(c);
    if (name == "digit")
        return std::isdigit(c);
    if (name == "alnum")
        return std::isalnum(c);
    if (name == "upper")
        return std::isupper(c);
    if (name == "lower")
        return std::islower(c);
    if (name == "space")
        return std::isspace(c);
    if (name == "punct")
        return std::ispunct(c);
    if (name == "xdigit")
        return std::isxdigit(c);
    if (name == "blank")
        return c == ' ' || c == '\t';
    if (name == "cntrl")
        return std::iscntrl(c);
    if (name == "print")
        return std::isprint(c);
    if (name == "graph")
        return std::isgraph(c);
    return false;
}

// The class that starts at p ("[" itself): where it ends (just past "]"),
// or nullptr when it never closes; with c, whether c is in it.
const char* classEnd(const char* p, const char* end, unsigned char c = 0, bool* in = nullptr)
{
    const char* q = p + 1;
    bool negate = false;
    // Both "!" and "^" turn the class round; the result is flipped once, at the end.
    if (q < end && (*q == '!' || *q == '^')) {
        negate = true;
        ++q;
    }
    bool found = false;
    bool first = true;
    // A "]" in first place is a member and not the end: "[]a]" holds "]" and "a".
    while (q < end && (*q != ']' || first)) {
        first = false;
        if (*q == '[' && q + 1 < end && q[1] == ':') {
            const char* close = q + 2;
            // Looks for the ":]" that ends a named class; without one the whole class counts as
            // never closed.
            while (close + 1 < end && !(close[0] == ':' && close[1] == ']'))
                ++close;
            if (close + 1 >= end)
                return nullptr;
            found = found || namedClassHas(std::string_view(q + 2, size_t(close - q - 2)), c);
            q = close + 2;
            continue;
        }
        unsigned char low = static_cast<unsigned char>(*q);
        if (low == '\\' && q + 1 < end)
            low = static_cast<unsigned char>(*++q);
        ++q;
        unsigned char high = low;
        // A "-" just before the closing "]" is an ordinary member, so "[a-]" holds "a" and "-". In
        // "[a-f]" low is "a" and high is "f"; a single character is a range with both ends equal.
        if (q + 1 < end && *q == '-' && q[1] != ']') {
            high = static_cast<unsigned char>(q[1]);
            if (high == '\\' && q + 2 < end)
                high = static_cast<unsigned char>(*(++q + 1));
            q += 2;
        }
        found = found || (c >= low && c <= high);
    }
    if (q >= end)
        return nullptr;
    if (in)
        *in = found != negate;
    return q + 1;
}

// Matches the pattern from p to pe against all of the text from t to te. start is the beginning of
// the whole pattern and is handed on unchanged in each recursion, since "**" must know whether it
// stands at the start of a name.
bool match(const char* start, const char* p, const char* pe, const char* t, const char* te)
{
    while (p < pe) {
        switch (*p) {
        case '*': {
            const char* q = p;
            while (q < pe && *q == '*')
                ++q;
            // "**" as a whole name: any number of folders.
            if (q - p >= 2 && (p == start || p[-1] == '/') && (q == pe || *q == '/')) {
                if (q == pe)
                    return true;
                const char* rest = q + 1;
                if (match(start, rest, pe, t, te))
                    return true;
                for (const char* s = t; s < te; ++s) {
                    if (*s == '/' && match(start, rest, pe, s + 1, te))
                        return true;
                }
                return false;
            }
            // Any run of characters within one name.
            if (q == pe)
                return std::memchr(t, '/', size_t(te - t)) == nullptr;
            for (const char* s = t;; ++s) {
                if (match(start, q, pe, s, te))
                    return true;
                if (s == te || *s == '/')
                    return false;
            }
        }
        case '?':
            if (t == te || *t == '/')
                return false;
            ++p;
            ++t;
            break;
        case '[': {
            if (t == te || *t == '/')
                return false;
            bool in = false;
            // A class that never closes matches nothing; add() refuses such patterns, but
            // GlobMatches can be given one directly.
            const char* after = classEnd(p, pe, static_cast<unsigned char>(*t), &in);
            if (!after || !in)
                return false;
            p = after;
            ++t;
            break;
        }
        case '\\':
            // The escaped character is compared as it is, so "\*" matches a star. A backslash at
            // the very end stands for itself.
            if (p + 1 < pe)
                ++p;
            [[fallthrough]];
        default:
            if (t == te || *t != *p)
                return false;
            ++p;
            ++t;
        }
    }
    return t == te;
}

// The backslash counts too: a text with an escape cannot be compared character by character with a
// name and has to go through match().
bool hasWildcard(std::string_view text)
{
    return text.find_first_of("*?[\\") != std::string_view::npos;
}

} // namespace

bool GlobMatches(std::string_view pattern, std::string_view text)
{
    const char* p = pattern.data();
    return match(p, p, p + pattern.size(), text.data(), text.data() + text.size());
}

std::optional<IgnoreRules::Problem> IgnoreRules::add(const QByteArray& text)
{
    // Collected apart and taken over after the last line has passed, so a Problem leaves the
    // earlier rules unchanged.
    std::vector<Pattern> added;
    int lineNumber = 0;
    for (QByteArray line : text.split('\n')) {
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        // Blanks at the end go, unless escaped.
        while (line.endsWith(' ') && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        Pattern pattern;
        if (line.startsWith('!')) {
            pattern.negated = true;
            line.remove(0, 1);
        }
        // The order of these steps matters. "!/build/" first loses its "!", then the closing "/",
        // and is still anchored by the leading one, which leaves "build" as a folders-only,
        // negated path pattern. "build/" has no slash left at this point, so it matches a folder
        // of that name at any depth.
        if (line.endsWith('/') && !line.endsWith("\\/")) {
            pattern.foldersOnly = true;
            line.chop(1);
        }
        const bool anchored = line.contains('/');
        if (line.startsWith('/'))
            line.remove(0, 1);
        // Lines such as "!" or "/" leave nothing to match. Skipping them also keeps pattern.text
        // from being empty, which the substr(1) further down relies on.
        if (line.isEmpty())
            continue;
        // Escaped characters are passed over, so "\[" does not open a class, and a class is jumped
        // as a whole, so a "[" inside it is not taken for another.
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '\\') {
                ++i;
            } else if (line[i] == '[') {
                const char* end = classEnd(line.constData() + i, line.constData() + line.size());
                if (!end)
                    return Problem{lineNumber, QCoreApplication::translate(
                                                   "IgnoreRules", "the character class that begins at "
                                                                  "column %1 is never closed")
                                                   .arg(i + 1 + (pattern.negated ? 1 : 0))};
                i = end - line.constData() - 1;
            }
        }
        pattern.text = line.toStdString();
        const std::string_view body(pattern.text);
        if (anchored) {
            pattern.kind = Kind::PathGlob;
            if (body.find("**") == std::string_view::npos)
                pattern.names = int(std::count(body.begin(), body.end(), '/')) + 1;
        } else if (!hasWildcard(body))
            pattern.kind = Kind::Name;
        else if (body.size() > 1 && body[0] == '*' && !hasWildcard(body.substr(1)))
            pattern.kind = Kind::NameSuffix;
        else
            pattern.kind = Kind::NameGlob;
        added.push_back(std::move(pattern));
    }
    for (Pattern& pattern : added) {
        m_negations = m_negations || pattern.negated;
        m_patterns.push_back(std::move(pattern));
    }
    // Pointers into the patterns are made once they no longer move.
    m_names.clear();
    m_folderNames.clear();
    m_extensions.clear();
    m_others.clear();
    // The tables are rebuilt from all patterns, those of earlier calls included.
    for (const Pattern& pattern : m_patterns) {
        // ignores() looks up the part of a name from its last dot, so a suffix with exactly one
        // dot, in front, can go into that table. "*.o" does; "*.tar.gz" would not be found there
        // and stays among the others.
        const std::string_view suffix = std::string_view(pattern.text).substr(1);
        if (pattern.kind == Kind::Name)
            (pattern.foldersOnly ? m_folderNames : m_names).insert(pattern.text);
        else if (pattern.kind == Kind::NameSuffix && !pattern.foldersOnly && suffix.size() > 1 &&
                 suffix[0] == '.' && suffix.find('.', 1) == std::string_view::npos)
            m_extensions.insert(std::string(suffix));
        else
            m_others.push_back(&pattern);
    }
    return std::nullopt;
}

bool IgnoreRules::matches(const Pattern& pattern, std::string_view folderPath, std::string_view name,
                          bool isFolder) const
{
    if (pattern.foldersOnly && !isFolder)
        return false;
    switch (pattern.kind) {
    case Kind::Name: return name == pattern.text;
    case Kind::NameSuffix:
        // The length is tested first, as the subtraction would wrap round for a shorter name. For
        // "*.tar.gz" the suffix has 7 characters, so "x.tar.gz" with 8 is compared from position
        // 1.
        return name.size() >= pattern.text.size() - 1 &&
               name.substr(name.size() - (pattern.text.size() - 1)) ==
                   std::string_view(pattern.text).substr(1);
    case Kind::NameGlob: return GlobMatches(pattern.text, name);
    case Kind::PathGlob: {
        // A path of another depth cannot match: looked at without making it.
        if (pattern.names > 0 &&
            (folderPath.empty() ? 1 : std::count(folderPath.begin(), folderPath.end(), '/') + 2) !=
                pattern.names)
            return false;
        if (folderPath.empty())
            return GlobMatches(pattern.text, name);
        std::string path;
        path.reserve(folderPath.size() + 1 + name.size());
        path.append(folderPath).append(1, '/').append(name);
        return GlobMatches(pattern.text, path);
    }
    }
    return false;
}

// Judges this one item and not the folders above it; a caller that has not already ruled those out
// needs ignoresPath().
bool IgnoreRules::ignores(std::string_view folderPath, std::string_view name, bool isFolder) const
{
    if (m_patterns.empty())
        return false;
    // With no negation the order of the patterns does not matter and one hit settles it, so the
    // quick lookups come before the globbing.
    if (!m_negations) {
        if (m_names.find(name) != m_names.end() ||
            (isFolder && m_folderNames.find(name) != m_folderNames.end()))
            return true;
        if (!m_extensions.empty()) {
            const size_t dot = name.rfind('.');
            if (dot != std::string_view::npos && m_extensions.find(name.substr(dot)) != m_extensions.end())
                return true;
        }
        for (const Pattern* pattern : m_others) {
            if (matches(*pattern, folderPath, name, isFolder))
                return true;
        }
        return false;
    }
    bool ignored = false;
    // The last matching pattern wins. One that could not change the present answer is not
    // compared: after "*.log" has ignored "keep.log", further plain patterns are passed over until
    // "!keep.log" brings it back.
    for (const Pattern& pattern : m_patterns) {
        if (pattern.negated == ignored && matches(pattern, folderPath, name, isFolder))
            ignored = !pattern.negated;
    }
    return ignored;
}

bool IgnoreRules::ignoresPath(std::string_view relPath) const
{
    if (m_patterns.empty())
        return false;
    size_t start = 0;
    // For "a/b/c.o" this asks about "a" in "", then "b" in "a". An ignored folder settles the
    // matter for everything below it, so a negated pattern for something deeper cannot bring that
    // back.
    for (size_t slash = relPath.find('/'); slash != std::string_view::npos;
         slash = relPath.find('/', start)) {
        const std::string_view folder = relPath.substr(0, start == 0 ? 0 : start - 1);
        if (ignores(folder, relPath.substr(start, slash - start), true))
            return true;
        start = slash + 1;
    }
    // The last name is judged as a file, here "c.o" in "a/b", so a folders-only pattern does not
    // apply to it. A path without "/" comes straight here with an empty folder.
    return ignores(relPath.substr(0, start == 0 ? 0 : start - 1), relPath.substr(start), false);
}
