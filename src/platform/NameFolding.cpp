#include "platform/NameFolding.h"

#include <QStringDecoder>

#include <cstring>

namespace {

uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

constexpr uint64_t EveryByte = 0x0101010101010101ULL;

// The ASCII capitals of a word of ASCII bytes made small, all eight at once:
// a byte's top bit tells, after adding, whether it is at least 'A' and
// whether it is past 'Z'; no sum carries into the next byte.
uint64_t foldAsciiWord(uint64_t word)
{
    const uint64_t fromA = word + EveryByte * (0x80 - 'A');
    const uint64_t pastZ = word + EveryByte * (0x80 - 'Z' - 1);
    return word | (((fromA ^ pastZ) & (EveryByte * 0x80)) >> 2);
}

// The last bytes of a text (fewer than eight) in one word, the rest of it
// zero: in three loads rather than a copy of unknown length.
uint64_t tailWord(const char* data, size_t length)
{
    uint64_t word = 0;
    size_t at = 0;
    if (length & 4) {
        uint32_t four = 0;
        std::memcpy(&four, data, 4);
        word = four;
        at = 4;
    }
    if (length & 2) {
        uint16_t two = 0;
        std::memcpy(&two, data + at, 2);
        word |= uint64_t(two) << (8 * at);
        at += 2;
    }
    if (length & 1)
        word |= uint64_t(static_cast<unsigned char>(data[at])) << (8 * at);
    return word;
}

constexpr uint64_t HighBits = EveryByte * 0x80;

// Eight bytes a step; with foldAscii as FoldAsciiLetter folds them, so that
// an ASCII name and its folded text hash alike. *high gathers the bytes' top
// bits: any set, and the text is not ASCII.
uint64_t hashBytes(const char* data, size_t length, bool foldAscii, uint64_t* high = nullptr)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    uint64_t seen = 0;
    auto take = [&](uint64_t word) {
        seen |= word;
        h = (h ^ (foldAscii ? foldAsciiWord(word) : word)) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
    };
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + at, 8);
        take(word);
    }
    if (at < length)
        take(tailWord(data + at, length - at));
    if (high)
        *high = seen & HighBits;
    return mix(h ^ length);
}

} // namespace

bool IsAscii(const char* text, size_t length)
{
    // Eight bytes a step, without an early way out: names are short.
    uint64_t any = 0;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text + at, 8);
        any |= word;
    }
    if (at < length)
        any |= tailWord(text + at, length - at);
    return (any & HighBits) == 0;
}

char32_t FoldCharacter(char32_t c)
{
    const char32_t lower = QChar::toLower(c);
    return lower != c && QChar::toUpper(lower) == c ? lower : c;
}

QString FoldText(const QString& text)
{
    // Character by character, without a codec: a converter would take a
    // leading byte-order mark for a header and drop it.
    QString folded;
    folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        c = FoldCharacter(c);
        if (QChar::requiresSurrogates(c)) {
            folded += QChar(QChar::highSurrogate(c));
            folded += QChar(QChar::lowSurrogate(c));
        } else {
            folded += QChar(static_cast<char16_t>(c));
        }
    }
    return folded;
}

bool FoldUtf8Name(const char* name, size_t length, QString* folded)
{
    // A byte-order mark at the start is part of the name, as any other
    // character; the decoder would drop it.
    const bool bom = length >= 3 && std::memcmp(name, "\xef\xbb\xbf", 3) == 0;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(name, static_cast<qsizetype>(length)));
    if (decoder.hasError())
        return false;
    if (bom && !text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    *folded = FoldText(text);
    return true;
}

void AppendFoldedName(std::string& out, const char* name, size_t length)
{
    if (!IsAscii(name, length)) {
        QString text;
        if (FoldUtf8Name(name, length, &text)) {
            out += text.toStdString();
            return;
        }
    }
    for (size_t i = 0; i < length; ++i)
        out += FoldAsciiLetter(name[i]);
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
    // Most names compared are the very same name.
    if (aLength == bLength && (aLength == 0 || std::memcmp(a, b, aLength) == 0))
        return true;
    const bool asciiA = IsAscii(a, aLength);
    const bool asciiB = IsAscii(b, bLength);
    if (asciiA && asciiB) {
        if (aLength != bLength)
            return false;
        for (size_t i = 0; i < aLength; ++i) {
            if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i]))
                return false;
        }
        return true;
    }
    return FoldedName(a, aLength) == FoldedName(b, bLength);
}

uint64_t FoldedNameHash(const char* name, size_t length)
{
    // Most names are ASCII: hashed and checked in one pass.
    uint64_t high = 0;
    const uint64_t hash = hashBytes(name, length, true, &high);
    if (high == 0)
        return hash;
    const std::string folded = FoldedName(name, length);
    return hashBytes(folded.data(), folded.size(), false);
}

uint64_t CombinePathHash(uint64_t folderHash, uint64_t nameHash)
{
    return mix(folderHash * 0x9e3779b97f4a7c15ULL + nameHash);
}
