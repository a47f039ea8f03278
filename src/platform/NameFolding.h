#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Names compared without regard to letter case: the one rule by which the scan
// pairs files and folders, and Copy All finds its destinations. A name is
// native bytes: an ASCII name folds byte by byte, a valid UTF-8 name folds
// letter by letter, and a name that is not valid UTF-8 folds its ASCII letters
// only, so that two such names never match unless they differ in ASCII case
// alone.
//
// A letter folds only where its upper and lower case are one-to-one: "A" and
// "a", "É" and "é", "Σ" and "σ". Letters without such a partner stay
// themselves, so names that merely look alike stay apart: "ß" is not "SS",
// the ligature "ﬁ" is not "fi", dotless "ı" is not "i", long "ſ" is not "s",
// final "ς" is not "σ".

bool IsAscii(const char* text, size_t length);

inline char FoldAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One character folded: its lower case where the two cases map one to one.
char32_t FoldCharacter(char32_t c);
// A text folded character by character.
QString FoldText(const QString& text);

// The folded text of a name that is valid UTF-8; false when it is not.
bool FoldUtf8Name(const char* name, size_t length, QString* folded);

// Appends the folded form of one name (no "/" in it) to out.
void AppendFoldedName(std::string& out, const char* name, size_t length);
std::string FoldedName(const char* name, size_t length);

// Whether two names fold to the same text.
bool FoldedNamesEqual(const char* a, size_t aLength, const char* b, size_t bLength);

// Two names of the same folder on one side, and of the matching folder on the
// other, pair when they are equal byte for byte, or else when they fold alike
// and neither folder holds another name that folds alike: names that differ
// only in case on one side ("readme" and "README") are twins, and a twin pairs
// only with its exact namesake. mine are the names of this side's folder that
// fold like name (name among them), others those of the other side's folder.
// Returns the index in others of name's partner, or -1 when it has none and
// travels under its own name.
template <typename Name>
long PairedName(const std::vector<Name>& mine, const std::vector<Name>& others, const Name& name)
{
    for (size_t i = 0; i < others.size(); ++i) {
        if (others[i] == name)
            return static_cast<long>(i);
    }
    return mine.size() == 1 && others.size() == 1 ? 0 : -1;
}

// A hash of the folded form of a name, and the hash of a path made of a folder
// path's hash and one more name.
uint64_t FoldedNameHash(const char* name, size_t length);
uint64_t CombinePathHash(uint64_t folderHash, uint64_t nameHash);
inline constexpr uint64_t RootPathHash = 0x6a09e667f3bcc909ULL;
