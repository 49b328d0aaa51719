#include "engine/StateText.h"

#include <cstring>

namespace snv
{
namespace
{
/** Length of the well-formed UTF-8 sequence at the start of `bytes` (RFC 3629: no overlong
    forms, no surrogates, nothing above U+10FFFF), or 0 when it is broken or cut short. */
std::size_t utf8SequenceLength (const std::uint8_t* bytes, std::size_t available) noexcept
{
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80)
        return 1;

    std::size_t extra = 0;
    std::uint8_t low = 0x80, high = 0xbf;   // the allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)      extra = 1;
    else if (lead == 0xe0)                 { extra = 2; low = 0xa0; }
    else if (lead == 0xed)                 { extra = 2; high = 0x9f; }
    else if (lead >= 0xe1 && lead <= 0xef) extra = 2;
    else if (lead == 0xf0)                 { extra = 3; low = 0x90; }
    else if (lead == 0xf4)                 { extra = 3; high = 0x8f; }
    else if (lead >= 0xf1 && lead <= 0xf3) extra = 3;
    else                                   return 0;

    if (available <= extra || bytes[1] < low || bytes[1] > high)
        return 0;
    for (std::size_t k = 2; k <= extra; ++k)
        if ((bytes[k] & 0xc0) != 0x80)
            return 0;
    return extra + 1;
}

bool isXmlSpace (std::uint8_t c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWithIgnoringCase (const std::uint8_t* bytes, std::size_t available, const char* word) noexcept
{
    const auto n = std::strlen (word);
    if (available < n)
        return false;
    for (std::size_t k = 0; k < n; ++k)
    {
        auto c = bytes[k];
        if (c >= 'a' && c <= 'z')
            c = (std::uint8_t) (c - 'a' + 'A');
        if (c != (std::uint8_t) word[k])
            return false;
    }
    return true;
}
} // namespace

bool isStateTextSafeToParse (const std::uint8_t* text, std::size_t length) noexcept
{
    std::size_t start = 0;
    while (start < length && isXmlSpace (text[start]))
        ++start;

    // Every level the reader descends into ends its opening tag with a '>' that does not
    // follow a '/', so counting those bounds the depth from above, whatever the markup.
    int openingTagEnds = 0;

    for (std::size_t i = 0; i < length;)
    {
        const auto c = text[i];
        if (c == '<' && i > start && i + 1 < length && text[i + 1] == '?')
            return false;   // a processing instruction after the declaration
        if (c == '<' && startsWithIgnoringCase (text + i, length - i, "<!DOCTYPE"))
            return false;
        if (c == '>' && (i == 0 || text[i - 1] != '/') && ++openingTagEnds > maxOpeningTagsWithContent)
            return false;

        const auto step = utf8SequenceLength (text + i, length - i);
        if (step == 0)
            return false;
        i += step;
    }
    return true;
}
} // namespace snv
