#pragma once

#include <cstddef>
#include <cstdint>

namespace snv
{
/** How many opening tags a saved state's text may close with a plain '>' (rather than "/>"):
    the XML declaration and the root are two, PARAM children are empty elements. The
    framework's XML reader and tree conversion recurse once per nesting level, and every level
    takes one such tag, so the limit keeps a document nested thousands deep from exhausting
    the stack while leaving room for states written by other tools. */
constexpr int maxOpeningTagsWithContent = 256;

/** The work of reading one quoted attribute value: its character references times its length
    in bytes. The framework's XML reader builds such a value by appending each reference to the
    text so far, and every append measures and copies that text again, so the time grows with
    the product: 300,000 TABs written as "&#9;" in one value take seconds, a 16 MB value of
    references hours. About a hundred million of it take a millisecond. */
struct ReferenceWork
{
    std::uint64_t largest = 0; // of one value
    std::uint64_t total = 0;   // of every value in the text
};

/** The most work one value of a saved state may take: a few tens of milliseconds, room for a
    pack's description of tens of thousands of characters each written as a reference. */
constexpr std::uint64_t maxStateReferenceWork = std::uint64_t (1) << 33;

/** The largest saved state the program reads, from a state file or from the settings file. A
    state with every parameter and the longest pack-preset names is a few kilobytes; anything
    beyond a megabyte is some other file, and is refused before it is read. */
constexpr std::size_t maxSavedStateBytes = 1024 * 1024;

/** Whether the XML text of a saved state can be handed to the framework's XML reader without
    harm. The reader steps through its text assuming well-formed UTF-8 (a cut-short sequence
    can make it step past the end of the text, or go round forever), steps over whatever ends
    a hexadecimal character reference (past the end, when the text ends there), loops forever
    on a processing instruction inside an element, and recurses once per nesting level (also
    through entities a document type declaration defines). The reader's text ends at the first
    NUL byte, if any; and it takes time in the square of the character references in one
    attribute value (ReferenceWork). A state is UTF-8 text with its XML declaration first, no
    document type declaration, a shallow tree and short runs of references, so text that is
    anything else is refused: here a value whose work exceeds `maxWorkPerValue`. `work`, when
    given, receives the work the text's values take. */
bool isStateTextSafeToParse (const std::uint8_t* text, std::size_t length,
                             std::uint64_t maxWorkPerValue = maxStateReferenceWork,
                             ReferenceWork* work = nullptr) noexcept;

/** Whether `text` is UTF-8 in the sense the check above uses: every sequence complete, none
    overlong. */
bool isUtf8 (const std::uint8_t* text, std::size_t length) noexcept;
} // namespace snv
