#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The text of the settings file, in the framework's XML properties format: a PROPERTIES root
    holding one VALUE element per key, with the value in a "val" attribute or, when it is XML,
    as the element's child.

    The file is read one value at a time. The elements are found by a scan that follows the
    markup without building anything (so its cost grows with the size of the file, and no depth
    of nesting can exhaust the stack), and each one goes to the XML reader on its own, after the
    checks a saved state's text gets. So damage costs only the value it is in: a byte that is
    not UTF-8, a NUL, a cut-short or over-deep element. A value is taken only when the element
    this program writes for it reads back as the very same value, so what is saved always reads
    back as it was. */
namespace settingstext
{
/** Where the VALUE elements of a settings file's text are. */
struct Layout
{
    struct Range
    {
        std::size_t begin = 0, end = 0;
    };

    bool isSettingsFile = false;  // a PROPERTIES root was found; else `problem` says why not, as a phrase
    juce::String problem;
    std::vector<Range> values;    // each VALUE element, in file order (at most the limit given)
    std::size_t valuesBeyondLimit = 0;
    std::size_t brokenElements = 0; // elements whose markup does not close as it opened: lost
    bool cutShort = false;          // the text ends before the root's end: what was there is lost
};

Layout findValues (const std::uint8_t* text, std::size_t size, std::size_t maxValues);

/** What one VALUE element reads as. */
struct ValueRead
{
    enum class Outcome
    {
        value,     // `name` and `value` hold it
        unnamed,   // an element without a name, which the format ignores
        damaged    // it cannot be read: `problem` says why, in words for the user
    };

    Outcome outcome = Outcome::damaged;
    juce::String name, value, problem; // `problem` is a phrase for the user
    std::size_t writtenBytes = 0; // the size of the element as this program writes it
};

/** The most work (snv::ReferenceWork) the character references of one value may take to read,
    about a millisecond: room for a path of a few thousand characters each written as one. */
constexpr std::uint64_t maxValueReferenceWork = std::uint64_t (1) << 26;

/** The most that all values read from one file may take together, so that no file, however
    its values are made, takes the reader more than a fraction of a second. */
constexpr std::uint64_t maxFileReferenceWork = std::uint64_t (1) << 30;

/** Reads one VALUE element, `size` bytes of text, and makes sure that the element written for
    the value reads back as the same value. The reading's work is taken from `workLeft`; a value
    that would take more is not read. */
ValueRead readValue (const std::uint8_t* element, std::size_t size, std::uint64_t& workLeft);

/** The VALUE element for one value, exactly as it stands in a file this program writes, without
    the line ending before it. */
juce::String writeValue (const juce::String& name, const juce::String& value);

/** A whole settings file for these values, in their order: the same bytes the framework's
    properties file writes for them. */
juce::String writeFile (const juce::StringPairArray& values);

/** The bytes writeFile adds around the values; with the bytes of each value's element and its
    line ending, the size of a file. */
std::size_t fileFramingBytes();
constexpr std::size_t lineEndingBytes = 2;
} // namespace settingstext
