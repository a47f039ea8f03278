#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// Names compared without regard to letter case: the one rule by which the scan
// pairs files and the copy finds a destination under another spelling. A name
// is native bytes: an ASCII name folds byte by byte, a valid UTF-8 name folds
// to the upper case of its text, and a name that is not valid UTF-8 folds its
// ASCII letters only, so that two such names never match unless they differ in
// ASCII case alone.

bool IsAscii(const char* text, size_t length);

inline char FoldAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The folded text of a name that is valid UTF-8; false when it is not.
bool FoldUtf8Name(const char* name, size_t length, QString* folded);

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
