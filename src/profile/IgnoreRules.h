#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The file at the top of either folder of an entry whose patterns leave
// files and folders out of the pair.
inline constexpr char IgnoreFileName[] = ".velmoraignore";

// The patterns of an entry's .velmoraignore files, in the syntax people know
// from .gitignore: a line per pattern; blank lines and lines starting with
// "#" say nothing; "!" takes an earlier match back; a "/" at the start or
// in the middle anchors the pattern at the top of the folder, one at the end
// makes it match folders only; "*" and "?" match within one name, "**"
// across folders ("**/x", "x/**", "a/**/b"), "[...]" a character of a class
// ("[a-z]", "[!0-9]", "[[:digit:]]"); "\" takes the next character as it is,
// and blanks at a line's end go unless so escaped. The last pattern that
// matches decides. A folder left out is not looked into, so nothing below it
// can be taken back. Names are compared exactly, letter case included.
class IgnoreRules
{
public:
    // Where a file's text could not be used: the line (from 1) and why.
    struct Problem
    {
        int line = 0;
        QString text;
    };

    // Adds the patterns of one file's text after those added before. A line
    // that cannot be a pattern (a character class that is never closed) is
    // told, and nothing of the text is added.
    std::optional<Problem> add(const QByteArray& text);

    bool empty() const { return m_patterns.empty(); }

    // Whether the entry name, in the folder at folderPath below the top
    // ("" for the top itself, else "a/b"), is left out; isFolder for a folder.
    bool ignores(std::string_view folderPath, std::string_view name, bool isFolder) const;
    // Whether the file at relPath ("a/b/c.txt") is left out, itself or by a
    // folder on its way.
    bool ignoresPath(std::string_view relPath) const;

private:
    enum class Kind : quint8 {
        Name,       // a name without wildcards, at any depth
        NameSuffix, // "*" and a name without wildcards: a name's end, at any depth
        NameGlob,   // a glob of a name, at any depth
        PathGlob,   // a glob of the whole path below the top
    };
    struct Pattern
    {
        std::string text; // as matched: escapes kept, anchor and trailing "/" gone
        Kind kind = Kind::Name;
        bool negated = false;
        bool foldersOnly = false;
        // For a path glob without "**": how many names the paths it can
        // match have (0: any number).
        int names = 0;
    };

    bool matches(const Pattern& pattern, std::string_view folderPath, std::string_view name,
                 bool isFolder) const;

    std::vector<Pattern> m_patterns;
    bool m_negations = false;
    // Without "!", any match decides: the plain names and ends are looked up
    // at once, only the globs are tried one by one.
    // Looked up by a view of the name, without a copy of it.
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;
    NameSet m_names;
    NameSet m_folderNames;
    // "*.ext" patterns, by ".ext": a name's own last extension is looked up.
    NameSet m_extensions;
    std::vector<const Pattern*> m_others;
};

// Whether text (one name, or a path of names joined by "/") matches the glob
// pattern by the rules above. Exposed for tests.
bool GlobMatches(std::string_view pattern, std::string_view text);
