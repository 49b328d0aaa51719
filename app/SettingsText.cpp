#include "app/SettingsText.h"
#include "engine/StateText.h"

#include <cstring>
#include <utility>

namespace settingstext
{
namespace
{
// The framework's properties-file vocabulary: files written by either read the same.
const juce::String fileTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::String nameAttribute { "name" };
const juce::String valueAttribute { "val" };

//==============================================================================
// Finding the elements: a scan over the bytes that follows XML's markup (comments, CDATA
// sections, processing instructions, quoted attribute values, start, end and empty tags) and
// counts nesting in a plain number.

using Byte = std::uint8_t;

bool startsWith (const Byte* p, const Byte* end, const char* text)
{
    const auto n = std::strlen (text);
    return (std::size_t) (end - p) >= n && std::memcmp (p, text, n) == 0;
}

bool isXmlSpace (Byte c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const Byte* skipSpace (const Byte* p, const Byte* end)
{
    while (p < end && isXmlSpace (*p))
        ++p;
    return p;
}

/** Just past the first `terminator` at or after `p`; null when the text ends first. */
const Byte* past (const Byte* p, const Byte* end, const char* terminator)
{
    const auto n = std::strlen (terminator);
    const auto* found = static_cast<const Byte*> (::memmem (p, (std::size_t) (end - p), terminator, n));
    return found != nullptr ? found + n : nullptr;
}

/** Whether the tag starting at `p` ('<') is named `name`, in any letter case as the framework's
    reader matches tag names. It allows space between the '<' and the name, as the reader does. */
bool tagIsNamed (const Byte* p, const Byte* end, const juce::String& name)
{
    p = skipSpace (p + 1, end);
    const auto length = (std::size_t) name.length();
    if ((std::size_t) (end - p) <= length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) p[i]) != name[(int) i])
            return false;
    return isXmlSpace (p[length]) || p[length] == '/' || p[length] == '>';
}

/** Just past the start tag at `p` ('<'), quoted attribute values taken into account; `empty`
    tells an empty-element tag. Null when the text ends inside it. */
const Byte* pastStartTag (const Byte* p, const Byte* end, bool& empty)
{
    Byte quote = 0;
    for (++p; p < end; ++p)
    {
        if (quote != 0)
        {
            if (*p == quote)
                quote = 0;
        }
        else if (*p == '"' || *p == '\'')
        {
            quote = *p;
        }
        else if (*p == '>')
        {
            empty = p[-1] == '/';
            return p + 1;
        }
    }
    return nullptr;
}

/** Just past markup at `p` ('<') that is neither a start nor an end tag: a comment, a CDATA
    section, a processing instruction or a declaration. Null when the text ends inside it, or
    when `p` holds a tag. */
const Byte* pastOtherMarkup (const Byte* p, const Byte* end, bool& wasOtherMarkup)
{
    wasOtherMarkup = true;
    if (startsWith (p, end, "<!--"))
        return past (p + 4, end, "-->");
    if (startsWith (p, end, "<![CDATA["))
        return past (p + 9, end, "]]>");
    if (startsWith (p, end, "<?"))
        return past (p + 2, end, "?>");
    if (startsWith (p, end, "<!"))
        return past (p + 2, end, ">");
    wasOtherMarkup = false;
    return nullptr;
}

/** The name of the tag at `p` ("<name" or "</name"), as it stands. */
std::pair<const Byte*, std::size_t> tagName (const Byte* p, const Byte* end)
{
    p = skipSpace (p + (startsWith (p, end, "</") ? 2 : 1), end);
    const auto* nameEnd = p;
    while (nameEnd < end && ! isXmlSpace (*nameEnd) && *nameEnd != '/' && *nameEnd != '>')
        ++nameEnd;
    return { p, (std::size_t) (nameEnd - p) };
}

/** How deep the names of open elements are followed; deeper markup is refused anyway, by the
    check on the element's text. */
constexpr std::size_t maxFollowedDepth = 2 * (std::size_t) snv::maxOpeningTagsWithContent;

/** How the element at `p` ends. */
struct ElementEnd
{
    const Byte* next = nullptr; // just past the element; null when it does not end as it should
    bool broken = false;        // an end tag names another element than the one it would close
};

/** Finds the end of the element whose start tag is at `p`, following the names of the open
    elements: an end tag that names another one means the markup is broken there (a '/' or a
    '<' lost), and the element must not swallow what follows it. */
ElementEnd pastElement (const Byte* p, const Byte* end)
{
    std::vector<std::pair<const Byte*, std::size_t>> open;
    std::size_t depth = 0;
    while (p != nullptr && p < end)
    {
        if (*p != '<')
        {
            p = static_cast<const Byte*> (std::memchr (p, '<', (std::size_t) (end - p)));
            continue;
        }

        bool otherMarkup = false;
        if (const auto* next = pastOtherMarkup (p, end, otherMarkup); otherMarkup)
        {
            p = next;
        }
        else if (startsWith (p, end, "</"))
        {
            if (depth <= maxFollowedDepth)
            {
                const auto [name, length] = tagName (p, end);
                if (open.empty() || open.back().second != length || std::memcmp (open.back().first, name, length) != 0)
                    return { nullptr, true };
                open.pop_back();
            }
            p = past (p + 2, end, ">");
            if (p != nullptr && --depth == 0)
                return { p, false };
        }
        else
        {
            const auto name = tagName (p, end);
            bool empty = false;
            p = pastStartTag (p, end, empty);
            if (p != nullptr && ! empty && ++depth <= maxFollowedDepth)
                open.push_back (name);
            else if (p != nullptr && depth == 0)
                return { p, false };
        }
    }
    return {};
}

//==============================================================================
// Reading one element.

/** Whether the framework's XML reader would take `text` for an element: it skips white space
    and comments first, so text whose first other character is '<' may hold one. */
bool mayHoldXml (const juce::String& text)
{
    return text.trimStart().startsWithChar ('<');
}

/** Why text that may hold XML (a VALUE element, or an XML value) cannot be handed to the
    framework's XML reader without harm, with `subject` naming it ("its markup", "its XML"), or
    empty when it can: the checks a saved state's text gets (UTF-8, no document type
    declaration, a bounded number of opening tags), a bound on the references in any one of its
    values, and, when `workLeft` is given, on the work of all of them, which is then taken from
    it. */
juce::String whyXmlCannotBeRead (const Byte* text, std::size_t size, const char* subject, std::uint64_t* workLeft)
{
    snv::ReferenceWork work;
    if (! snv::isStateTextSafeToParse (text, size, maxValueReferenceWork, &work))
        return juce::String (subject) + " cannot be read safely (nested too deep, or too many characters written as "
                                        "references in one value)";
    if (workLeft != nullptr)
    {
        if (work.total > *workLeft)
            return "the file holds more characters written as references than Sonvira reads from one file";
        *workLeft -= work.total;
    }
    return {};
}

juce::String whyXmlCannotBeRead (const juce::String& text, const char* subject, std::uint64_t* workLeft)
{
    const auto* utf8 = text.toRawUTF8();
    return whyXmlCannotBeRead (reinterpret_cast<const Byte*> (utf8), std::strlen (utf8), subject, workLeft);
}

/** Whether an element somewhere under `element` follows a text node among its siblings. The
    framework's single-line writer, which turns an XML value into text, indents such an element
    as if lines were on and writes a null line ending (a crash) when it has children or long
    attributes: when the value is read, and when the device manager hands back the setup it was
    given. Any element after text is refused, which is more than the crash needs but no
    setting holds such XML. The tree is no deeper than the reader was let go, so the recursion
    is bounded. */
bool hasElementAfterText (const juce::XmlElement& element)
{
    bool sawText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            sawText = true;
        else if (sawText || hasElementAfterText (*child))
            return true;
    }
    return false;
}

const juce::String elementAfterTextProblem { "its XML has an element after text, which cannot be written back" };

ValueRead damaged (const juce::String& name, const juce::String& problem)
{
    ValueRead read;
    read.outcome = ValueRead::Outcome::damaged;
    read.name = name;
    read.problem = problem;
    return read;
}

/** The name in the start tag of an element that cannot be parsed, when it reads plainly
    (UTF-8 without references or control characters), to say which value was lost; else empty.
    `bytes` starts with the element's '<'. */
juce::String rawNameOf (const Byte* bytes, std::size_t size)
{
    const auto* end = bytes + size;
    bool empty = false;
    if (const auto* tagEnd = pastStartTag (bytes, end, empty))
        end = tagEnd;

    for (const auto* p = bytes; (p = past (p, end, "name")) != nullptr;)
    {
        if (! isXmlSpace (p[-5]))
            continue;
        p = skipSpace (p, end);
        if (p == end || *p != '=')
            continue;
        p = skipSpace (p + 1, end);
        if (p == end || (*p != '"' && *p != '\''))
            continue;
        const auto quote = *p++;
        const auto* close = static_cast<const Byte*> (std::memchr (p, quote, (std::size_t) (end - p)));
        if (close == nullptr)
            return {};
        const auto length = (std::size_t) (close - p);
        for (std::size_t i = 0; i < length; ++i)
            if (p[i] < 0x20 || p[i] == 0x7f || p[i] == '&' || p[i] == '<')
                return {};
        if (! snv::isUtf8 (p, length))
            return {};
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (p), (int) length);
    }
    return {};
}

/** Reads one VALUE element as the framework's properties file reads it, with every check that
    keeps the reader and the writer safe, but without the write-back check. */
ValueRead parseValue (const Byte* bytes, std::size_t size, std::uint64_t& workLeft)
{
    if (std::memchr (bytes, 0, size) != nullptr)
        return damaged (rawNameOf (bytes, size), "it holds a NUL byte");
    if (! snv::isUtf8 (bytes, size))
        return damaged (rawNameOf (bytes, size), "it holds bytes that are not UTF-8 text");
    if (const auto problem = whyXmlCannotBeRead (bytes, size, "its markup", &workLeft); problem.isNotEmpty())
        return damaged (rawNameOf (bytes, size), problem);

    const auto element = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size));
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (valueTag))
        return damaged (rawNameOf (bytes, size), "it is not a well-formed element");

    ValueRead read;
    read.name = element->getStringAttribute (nameAttribute);
    if (read.name.isEmpty())
    {
        read.outcome = ValueRead::Outcome::unnamed;
        return read;
    }

    if (const auto* xmlValue = element->getFirstChildElement())
    {
        if (hasElementAfterText (*xmlValue))
            return damaged (read.name, elementAfterTextProblem);
        read.value = xmlValue->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
    else
    {
        read.value = element->getStringAttribute (valueAttribute);
    }

    // A value that is XML is parsed again when it is asked for ("audioSetup") and when the
    // file is written, whichever form it was stored in. Written, it becomes an element, which
    // reads back in the reader's own layout: it is taken in that layout now, so that it reads
    // the same before and after a save.
    if (mayHoldXml (read.value))
    {
        if (const auto problem = whyXmlCannotBeRead (read.value, "its XML", &workLeft); problem.isNotEmpty())
            return damaged (read.name, problem);
        if (const auto xml = juce::parseXML (read.value))
        {
            if (hasElementAfterText (*xml))
                return damaged (read.name, elementAfterTextProblem);
            read.value = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        }
    }

    read.outcome = ValueRead::Outcome::value;
    return read;
}

/** The newline the framework's writer uses, and the text it puts around the elements. */
const juce::String newLine { "\r\n" };
const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" };
const juce::String openRoot { "<" + fileTag + ">" };
const juce::String closeRoot { "</" + fileTag + ">" + newLine };
const juce::String emptyRoot { "<" + fileTag + "/>" + newLine };
} // namespace

//==============================================================================
Layout findValues (const std::uint8_t* text, std::size_t size, std::size_t maxValues)
{
    Layout layout;
    const Byte* p = text;
    const Byte* const end = text + size;

    // The framework's reader skipped a UTF-8 byte-order mark, which editors sometimes add.
    if (startsWith (p, end, "\xef\xbb\xbf"))
        p += 3;

    // Nothing at all is no settings at all, as on a first start.
    if (skipSpace (p, end) == end)
    {
        layout.isSettingsFile = true;
        return layout;
    }

    // Before the root: the declaration, comments and processing instructions.
    for (;;)
    {
        p = skipSpace (p, end);
        if (p == end || *p != '<')
        {
            layout.problem = "it is not a settings file";
            return layout;
        }
        if (startsWith (p, end, "<!DOCTYPE"))
        {
            // A document type can define entities and name files to read: a settings file
            // never has one.
            layout.problem = "it declares a document type, which a settings file never has";
            return layout;
        }

        bool otherMarkup = false;
        const auto* next = pastOtherMarkup (p, end, otherMarkup);
        if (! otherMarkup)
            break;
        if (next == nullptr)
        {
            layout.problem = "it is not a settings file";
            return layout;
        }
        p = next;
    }

    if (! tagIsNamed (p, end, fileTag))
    {
        layout.problem = "it is not a settings file";
        return layout;
    }
    layout.isSettingsFile = true;

    bool empty = false;
    p = pastStartTag (p, end, empty);
    if (p == nullptr || empty)
        return layout;

    // The root's content: VALUE elements, other elements and text (which the format ignores),
    // until the root's end tag. Broken markup costs the element it is in, and the text ending
    // before the root's end may have cost what came after: both count as damage.
    while (p < end)
    {
        if (*p != '<')
        {
            // Text between the elements, which the format ignores.
            p = static_cast<const Byte*> (std::memchr (p, '<', (std::size_t) (end - p)));
            if (p == nullptr)
                break;
            continue;
        }

        if (startsWith (p, end, "</"))
        {
            if (tagIsNamed (p + 1, end, fileTag))
                return layout;

            // An end tag that closes nothing: what it closed has lost its start.
            ++layout.brokenElements;
            p = past (p + 2, end, ">");
            if (p == nullptr)
                break;
            continue;
        }

        bool otherMarkup = false;
        const Byte* next = pastOtherMarkup (p, end, otherMarkup);
        if (otherMarkup)
        {
            if (next == nullptr)
                break;
            p = next;
            continue;
        }

        const auto element = pastElement (p, end);
        if (element.broken)
        {
            // Only its start tag is passed over, so that the elements after it are read.
            ++layout.brokenElements;
            bool empty = false;
            p = pastStartTag (p, end, empty);
            continue;
        }
        if (element.next == nullptr)
            break;

        if (tagIsNamed (p, end, valueTag))
        {
            if (layout.values.size() < maxValues)
                layout.values.push_back ({ (std::size_t) (p - text), (std::size_t) (element.next - text) });
            else
                ++layout.valuesBeyondLimit;
        }
        p = element.next;
    }

    layout.cutShort = true;
    return layout;
}

ValueRead readValue (const std::uint8_t* element, std::size_t size, std::uint64_t& workLeft)
{
    auto read = parseValue (element, size, workLeft);
    if (read.outcome != ValueRead::Outcome::value)
        return read;

    // The element this program writes for the value must read back as the same value, so that
    // no save ever writes what the next start reads differently.
    const auto written = writeValue (read.name, read.value);
    const auto writtenBytes = written.getNumBytesAsUTF8();
    const auto back = parseValue (reinterpret_cast<const Byte*> (written.toRawUTF8()), writtenBytes, workLeft);
    if (back.outcome == ValueRead::Outcome::damaged)
        return damaged (read.name, "written back, " + back.problem);
    if (back.outcome != ValueRead::Outcome::value || back.name != read.name || back.value != read.value)
        return damaged (read.name, "written back, it would not read the same");

    read.writtenBytes = writtenBytes;
    return read;
}

juce::String writeValue (const juce::String& name, const juce::String& value)
{
    // The element is written inside a root of its own, so that its indentation and line
    // wrapping are exactly the ones it gets in the whole file, and then taken out of it.
    juce::XmlElement root (fileTag);
    auto* element = root.createNewChildElement (valueTag);
    element->setAttribute (nameAttribute, name);

    // A value that is XML is stored as an element, as the framework does; one its reader
    // cannot take safely stays text.
    std::unique_ptr<juce::XmlElement> child;
    if (mayHoldXml (value) && whyXmlCannotBeRead (value, "its XML", nullptr).isEmpty())
        child = juce::parseXML (value);

    if (child != nullptr)
        element->addChildElement (child.release());
    else
        element->setAttribute (valueAttribute, value);

    const auto text = root.toString (juce::XmlElement::TextFormat().withoutHeader());
    const auto before = openRoot + newLine, after = newLine + closeRoot;
    jassert (text.startsWith (before) && text.endsWith (after));
    return text.substring (before.length(), text.length() - after.length());
}

juce::String writeFile (const juce::StringPairArray& values)
{
    if (values.size() == 0)
        return header + emptyRoot;

    juce::MemoryOutputStream out;
    out << header << openRoot;
    for (int i = 0; i < values.size(); ++i)
        out << newLine << writeValue (values.getAllKeys()[i], values.getAllValues()[i]);
    out << newLine << closeRoot;
    return out.toUTF8();
}

std::size_t fileFramingBytes()
{
    return (header + openRoot + newLine + closeRoot).getNumBytesAsUTF8();
}
} // namespace settingstext
