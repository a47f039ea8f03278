#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// Names compared without regard to case. A name is native bytes: an ASCII name
// folds byte by byte, a valid UTF-8 name folds to the upper case of its text,
// and a name that is not valid UTF-8 folds its ASCII letters only, so that two
// such names never match unless they differ in ASCII case alone.

bool IsAscii(const char* text, size_t length);

// Appends the folded form of one name (no "/" in it) to out.
void AppendFoldedName(std::string& out, const char* name, size_t length);
std::string FoldedName(const char* name, size_t length);

// Whether two names fold to the same text.
bool FoldedNamesEqual(const char* a, size_t aLength, const char* b, size_t bLength);

// A hash of the folded form of a name, and the hash of a path made of a folder
// path's hash and one more name.
uint64_t FoldedNameHash(const char* name, size_t length);
uint64_t CombinePathHash(uint64_t folderHash, uint64_t nameHash);
inline constexpr uint64_t RootPathHash = 0x6a09e667f3bcc909ULL;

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
