#include "scan/NameMatch.h"

#include <QStringDecoder>

#include <cstring>

namespace {

inline char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The upper-cased text of a valid UTF-8 name; false when the name is not valid UTF-8.
bool upperText(const char* name, size_t length, QString& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(QByteArrayView(name, static_cast<qsizetype>(length)));
    if (decoder.hasError())
        return false;
    text = std::move(text).toUpper();
    return true;
}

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
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == Unit('*'))
        ++p;
    return p == patternLength;
}

uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

uint64_t hashBytes(const char* data, size_t length, bool foldAscii)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < length; ++i) {
        const char c = foldAscii ? asciiUpper(data[i]) : data[i];
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return mix(h ^ length);
}

} // namespace

bool IsAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

void AppendFoldedName(std::string& out, const char* name, size_t length)
{
    if (!IsAscii(name, length)) {
        QString text;
        if (upperText(name, length, text)) {
            out += text.toStdString();
            return;
        }
    }
    for (size_t i = 0; i < length; ++i)
        out += asciiUpper(name[i]);
}

std::string FoldedName(const char* name, size_t length)
{
    std::string folded;
    folded.reserve(length);
    AppendFoldedName(folded, name, length);
    return folded;
}

bool FoldedNamesEqual(const char* a, size_t aLength, const char* b, size_t bLength)
{
    const bool asciiA = IsAscii(a, aLength);
    const bool asciiB = IsAscii(b, bLength);
    if (asciiA && asciiB) {
        if (aLength != bLength)
            return false;
        for (size_t i = 0; i < aLength; ++i) {
            if (asciiUpper(a[i]) != asciiUpper(b[i]))
                return false;
        }
        return true;
    }
    return FoldedName(a, aLength) == FoldedName(b, bLength);
}

uint64_t FoldedNameHash(const char* name, size_t length)
{
    if (IsAscii(name, length))
        return hashBytes(name, length, true);
    const std::string folded = FoldedName(name, length);
    return hashBytes(folded.data(), folded.size(), false);
}

uint64_t CombinePathHash(uint64_t folderHash, uint64_t nameHash)
{
    return mix(folderHash * 0x9e3779b97f4a7c15ULL + nameHash);
}

bool FoldedEndsWith(const char* name, size_t length, const std::string& foldedSuffix)
{
    if (IsAscii(name, length)) {
        if (length < foldedSuffix.size())
            return false;
        const char* tail = name + length - foldedSuffix.size();
        for (size_t i = 0; i < foldedSuffix.size(); ++i) {
            if (asciiUpper(tail[i]) != foldedSuffix[i])
                return false;
        }
        return true;
    }
    const std::string folded = FoldedName(name, length);
    return folded.size() >= foldedSuffix.size() &&
           std::memcmp(folded.data() + folded.size() - foldedSuffix.size(), foldedSuffix.data(),
                       foldedSuffix.size()) == 0;
}

WildcardPattern::WildcardPattern(const QString& pattern)
{
    const QString upper = pattern.toUpper();
    m_folded = upper.toStdString();
    m_asciiPattern = IsAscii(m_folded.data(), m_folded.size());
    if (m_folded == "*.*") {
        m_kind = Kind::Every;
    } else if (m_folded == "*.") {
        m_kind = Kind::NoDot;
    } else if (m_folded.size() >= 2 && m_folded[0] == '*' &&
               m_folded.find_first_of("*?", 1) == std::string::npos) {
        m_kind = Kind::Suffix;
        m_suffix = m_folded.substr(1);
    } else {
        m_kind = Kind::General;
        m_unicode = upper.toStdU32String();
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
                c = asciiUpper(c);
            return globMatch(m_folded.data(), m_folded.size(), folded.data(), folded.size());
        }
    }
    QString text;
    if (upperText(name, length, text)) {
        const std::u32string characters = text.toStdU32String();
        return globMatch(m_unicode.data(), m_unicode.size(), characters.data(), characters.size());
    }
    // Not valid UTF-8: a "?" stands for one byte.
    const std::string folded = FoldedName(name, length);
    return globMatch(m_folded.data(), m_folded.size(), folded.data(), folded.size());
}
