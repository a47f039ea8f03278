#pragma once

#include "platform/NameFolding.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// Name matching of the scan, on the folding rule the copy shares
// (platform/NameFolding.h): suffixes and search patterns.

// Whether the folded name ends in the folded suffix.
bool FoldedEndsWith(const char* name, size_t length, const std::string& foldedSuffix);

// A search pattern as the directory search understands it: "*" matches any run
// of characters, "?" any one character, letters match in either case; "*.*"
// matches every name and "*." every name without a dot.
class WildcardPattern
{
public:
    explicit WildcardPattern(const QString& pattern);

    bool matches(const char* name, size_t length) const;
    // The pattern's folded text: two patterns with the same folded text match
    // the same names.
    const std::string& folded() const { return m_folded; }

private:
    enum class Kind { Every, NoDot, Suffix, General };

    Kind m_kind = Kind::General;
    std::string m_folded;     // the whole pattern, folded
    std::string m_suffix;     // Suffix: the folded text after the "*"
    std::u32string m_unicode; // General: the folded pattern as characters
    bool m_asciiPattern = true;
};
