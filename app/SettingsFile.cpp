#include "app/SettingsFile.h"
#include "app/CheckedFileIO.h"
#include "app/SettingsFileCheck.h"
#include "engine/StateText.h"

#include <cstring>

namespace
{
// The framework's properties-file vocabulary: files written by either read the same.
const juce::String fileTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::String nameAttribute { "name" };
const juce::String valueAttribute { "val" };
const juce::String pluginStateKey { "filterState" };

/** Whether the framework's XML reader would take `text` for an element: it skips white space
    and comments first, so text whose first other character is '<' may hold one. */
bool mayHoldXml (const juce::String& text)
{
    return text.trimStart().startsWithChar ('<');
}

/** Whether text that may hold XML can be handed to the framework's XML reader without harm: the
    same checks a saved state's text gets (UTF-8, no document type declaration, a bounded
    number of opening tags). */
bool isSafeXml (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return snv::isStateTextSafeToParse (reinterpret_cast<const std::uint8_t*> (utf8), std::strlen (utf8));
}

/** Whether an element somewhere under `element` follows a text node among its siblings. The
    framework's single-line writer indents such an element as if lines were on and writes a
    null line ending (a crash), so a value holding one cannot be turned back into text. The
    tree is at most as deep as the reader was let go, so recursion is bounded. */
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
} // namespace

//==============================================================================
SettingsFile::SettingsFile (const juce::File& fileToUse, int saveDelayMs)
    : file (fileToUse), millisecondsBeforeSaving (saveDelayMs)
{
    load();
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

void SettingsFile::load()
{
    const auto read = readRegularFile (file, maxFileBytes);
    if (read.outcome == RegularFileRead::Outcome::missing)
        return;
    if (read.outcome != RegularFileRead::Outcome::read)
    {
        readProblem = read.problem;
        return;
    }

    juce::StringPairArray values;
    if (! readFileText (read.contents.getData(), read.contents.getSize(), values))
    {
        readProblem = "The file is not a settings file Sonvira can read.";
        return;
    }

    const juce::ScopedLock lock (getLock());
    getAllProperties() = values;
}

bool SettingsFile::readFileText (const void* data, std::size_t size, juce::StringPairArray& values)
{
    values.clear();
    auto* bytes = static_cast<const std::uint8_t*> (data);

    // The framework's reader skipped a UTF-8 byte-order mark, which editors sometimes add.
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    // The reader's text ends at the first NUL, and the checks read only that far too.
    if (const auto* nul = static_cast<const std::uint8_t*> (std::memchr (bytes, 0, size)))
        size = static_cast<std::size_t> (nul - bytes);

    if (! snv::isStateTextSafeToParse (bytes, size))
        return false;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);
    const auto document = juce::parseXMLIfTagMatches (text, fileTag);
    if (document == nullptr)
        return false;

    for (auto* element : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        const auto* xmlValue = element->getFirstChildElement();
        if (xmlValue != nullptr && hasElementAfterText (*xmlValue))
            continue;

        const auto value = xmlValue != nullptr
                               ? xmlValue->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : element->getStringAttribute (valueAttribute);

        // A value that is XML is parsed again when it is asked for ("audioSetup") and when the
        // file is written; one the reader cannot take safely is treated as unreadable.
        if (mayHoldXml (value) && ! isSafeXml (value))
            continue;

        values.set (name, value);
    }
    return true;
}

juce::String SettingsFile::createFileText()
{
    juce::XmlElement document (fileTag);
    const juce::ScopedLock lock (getLock());
    const auto& properties = getAllProperties();

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, properties.getAllKeys()[i]);

        // A value that is XML is stored as an element, as the framework does; one its reader
        // cannot take safely stays text.
        const auto& value = properties.getAllValues()[i];
        std::unique_ptr<juce::XmlElement> child;
        if (mayHoldXml (value) && isSafeXml (value))
            child = juce::parseXML (value);

        if (child != nullptr)
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, value);
    }
    return document.toString();
}

juce::Result SettingsFile::save()
{
    const juce::ScopedLock lock (getLock());
    stopTimer();

    // The folder is made on the first save, as the framework did; when it cannot be, the write
    // below says why.
    file.getParentDirectory().createDirectory();

    const auto text = createFileText();
    const auto result = replaceFileContents (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (result.wasOk())
    {
        needsWriting = false;
        lastReportedSaveProblem = {};
    }
    return result;
}

juce::Result SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock lock (getLock());
    return needsWriting ? save() : juce::Result::ok();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock lock (getLock());
    return needsWriting;
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        timerCallback();
}

void SettingsFile::timerCallback()
{
    const auto result = saveIfNeeded();

    // Saves made by themselves come every few seconds while the user works; one line for each
    // new reason is enough.
    if (result.failed() && result.getErrorMessage() != lastReportedSaveProblem)
    {
        lastReportedSaveProblem = result.getErrorMessage();
        reportSettingsSaveFailure (file, result);
    }
}

//==============================================================================
void ApplicationSettings::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
    userSettings.reset();
}

SettingsFile* ApplicationSettings::getUserSettings()
{
    if (userSettings == nullptr)
        userSettings = std::make_unique<SettingsFile> (options.getDefaultFile(), options.millisecondsBeforeSaving);
    return userSettings.get();
}

juce::Result ApplicationSettings::saveIfNeeded()
{
    return userSettings != nullptr ? userSettings->saveIfNeeded() : juce::Result::ok();
}

//==============================================================================
namespace
{
/** The size the framework's decoder allocates for a stored state, as an unsigned 32-bit value:
    its own integer reading (white space, an optional minus, digits wrapping at 32 bits), taken
    modulo 2^32 here so that "-2147483648" needs no signed overflow. A size it would see as
    negative comes out above 2^31, beyond any limit. */
std::uint32_t sizeTheDecoderReads (const juce::String& prefix)
{
    const auto trimmed = prefix.trimStart();
    auto p = trimmed.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    std::uint32_t value = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        value = value * 10u + (std::uint32_t) (c - '0');
    return negative ? 0u - value : value;
}
} // namespace

bool removeUndecodablePluginState (juce::PropertySet& settings)
{
    const auto text = settings.getValue (pluginStateKey);
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return false; // the decoder refuses it without allocating anything

    if (sizeTheDecoderReads (text.substring (0, dot)) <= snv::maxSavedStateBytes)
        return false;

    settings.removeValue (pluginStateKey);
    return true;
}
