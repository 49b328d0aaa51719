#include "engine/StateText.h"

#include <algorithm>
#include <cstring>

namespace snv
{
namespace
{
/** Length of the UTF-8 sequence at the start of `bytes`, or 0 when it is cut short, starts
    with a lone continuation byte or is overlong. The framework's string code steps over as
    many bytes as a lead byte announces (one to three) without looking at them, so that is
    what is checked: the announced continuation bytes are there. An overlong form ("\xc1\xad"
    for 'm') reads as its character but is counted as that character's shorter form when the
    framework writes the text back, so every save would drop bytes from the end of the name or
    value holding it. Surrogates and values above U+10FFFF, which the framework's own encoder
    produces for character references, pass. */
std::size_t utf8SequenceLength (const std::uint8_t* bytes, std::size_t available) noexcept
{
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80)
        return 1;
    if (lead < 0xc0)
        return 0;

    const std::size_t extra = lead < 0xe0 ? 1 : (lead < 0xf0 ? 2 : 3);
    if (available <= extra)
        return 0;

    // The framework keeps four value bits of a four-byte lead (0xf8 and above included).
    constexpr std::uint32_t leadBits[] = { 0, 0x1f, 0x0f, 0x0f };
    std::uint32_t value = lead & leadBits[extra];
    for (std::size_t k = 1; k <= extra; ++k)
    {
        if ((bytes[k] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (bytes[k] & 0x3fu);
    }

    constexpr std::uint32_t smallestValue[] = { 0, 0x80, 0x800, 0x10000 };
    return value < smallestValue[extra] ? 0 : extra + 1;
}

bool isHexDigit (std::uint8_t c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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

bool isUtf8 (const std::uint8_t* text, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length;)
    {
        const auto step = utf8SequenceLength (text + i, length - i);
        if (step == 0)
            return false;
        i += step;
    }
    return true;
}

bool isStateTextSafeToParse (const std::uint8_t* text, std::size_t length, std::uint64_t maxWorkPerValue,
                             ReferenceWork* work) noexcept
{
    ReferenceWork unused;
    auto& measured = work != nullptr ? *work : unused;
    measured = {};

    if (length == 0)
        return true; // nothing for the reader to read (and no text to look into)

    // The reader sees the text up to its first NUL; the checks below make sure it never
    // steps over that end.
    if (const auto* end = static_cast<const std::uint8_t*> (std::memchr (text, 0, length)))
        length = static_cast<std::size_t> (end - text);

    std::size_t start = 0;
    while (start < length && isXmlSpace (text[start]))
        ++start;

    // Every level the reader descends into ends its opening tag with a '>' that does not
    // follow a '/', so counting those bounds the depth from above, whatever the markup.
    int openingTagEnds = 0;

    // The quoted value being read inside a tag (its quote, 0 when none): its references and
    // bytes so far. Any quote inside a tag (a comment's too) counts as one: that only errs on
    // the side of refusing.
    bool inTag = false;
    std::uint8_t quote = 0;
    std::uint64_t references = 0, valueBytes = 0;
    const auto measure = [&measured, maxWorkPerValue] (std::uint64_t valueWork)
    {
        measured.largest = std::max (measured.largest, valueWork);
        measured.total += valueWork;
        return valueWork <= maxWorkPerValue;
    };

    for (std::size_t i = 0; i < length;)
    {
        const auto c = text[i];
        if (quote != 0)
        {
            if (c == quote)
            {
                if (! measure (references * valueBytes))
                    return false;
                quote = 0;
            }
            else if (c == '&')
            {
                ++references;
            }
        }
        else if (inTag)
        {
            if (c == '"' || c == '\'')
            {
                quote = c;
                references = valueBytes = 0;
            }
            else if (c == '>')
            {
                inTag = false;
            }
        }
        else if (c == '<')
        {
            inTag = true;
        }

        if (c == '<' && i > start && i + 1 < length && text[i + 1] == '?')
            return false;   // a processing instruction after the declaration
        if (c == '<' && startsWithIgnoringCase (text + i, length - i, "<!DOCTYPE"))
            return false;
        if (c == '>' && (i == 0 || text[i - 1] != '/') && ++openingTagEnds > maxOpeningTagsWithContent)
            return false;
        if (c == '&' && i + 2 < length && text[i + 1] == '#' && (text[i + 2] == 'x' || text[i + 2] == 'X'))
        {
            // The reader steps over whatever ends a hexadecimal character reference, which
            // must not be the end of the text.
            auto end = i + 3;
            while (end < length && isHexDigit (text[end]))
                ++end;
            if (end == length)
                return false;
        }

        const auto step = utf8SequenceLength (text + i, length - i);
        if (step == 0)
            return false;
        i += step;
        if (quote != 0)
            valueBytes += step;
    }
    return quote == 0 || measure (references * valueBytes); // a value the text ends in
}
} // namespace snv
