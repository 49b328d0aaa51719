// Reading the settings file as a start reads it: a SettingsFile constructed on a file of
// SettingsFile::maxFileBytes, the largest it reads, filled with many tiny values (most of them
// beyond the values read), with 1,024 values of about 16 KB, or with one value of almost the
// whole size. The values are plain text, or character references, which the XML reader
// decodes one at a time, in time that grows with the square of their number in one value. Each iteration is one read; the figure is the time per read. The
// files are generated once in a temp folder and put back after each read (untimed).
#include <benchmark/benchmark.h>

#include "app/SettingsFile.h"

namespace
{
const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n" };
const juce::String footer { "</PROPERTIES>\r\n" };

juce::String element (const juce::String& name, const juce::String& text)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + text + "\"/>\r\n";
}

/** `bytes` of value text: plain letters, or references to a TAB (as the framework writes one). */
juce::String valueText (std::size_t bytes, bool references)
{
    if (references)
        return juce::String::repeatedString ("&#9;", (int) (bytes / 4));
    // Appended to a String one by one, each letter would cost a scan of the whole string.
    juce::MemoryOutputStream letters (bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        letters.writeByte ((char) ('a' + (int) (i % 26)));
    return letters.toUTF8();
}

/** A temp folder holding one generated settings file, kept for the whole benchmark run. */
struct GeneratedFile
{
    juce::File folder, file;

    explicit GeneratedFile (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("sonvira-settings-bench-" + name + "-" + juce::Uuid().toString())),
          file (folder.getChildFile ("Sonvira.settings"))
    {
        folder.createDirectory();
    }

    ~GeneratedFile() { folder.deleteRecursively(); }

    JUCE_DECLARE_NON_COPYABLE (GeneratedFile)

    /** Writes the elements, padded with line endings between them up to `size` bytes. */
    void write (juce::MemoryOutputStream& elements, std::size_t size)
    {
        juce::MemoryOutputStream text;
        text << header;
        text.write (elements.getData(), elements.getDataSize());
        const auto used = text.getDataSize() + footer.getNumBytesAsUTF8();
        jassert (used <= size);
        for (auto i = used; i < size; ++i)
            text.writeByte ('\n');
        text << footer;
        contents = text.getMemoryBlock();
        restore();
    }

    /** Puts the file back as it was generated: a file not read in full is kept aside and
        replaced by the save that follows its reading. */
    void restore() const
    {
        for (const auto& child : folder.findChildFiles (juce::File::findFiles, false))
            child.deleteFile();
        file.replaceWithData (contents.getData(), contents.getSize());
    }

    juce::MemoryBlock contents;
};

std::size_t framing() { return header.getNumBytesAsUTF8() + footer.getNumBytesAsUTF8(); }

/** As many tiny values as fit ("k0" = "1", "k1" = "1", ...): about 480,000 in 16 MiB. */
std::unique_ptr<GeneratedFile> manyTinyValues()
{
    auto g = std::make_unique<GeneratedFile> ("tiny");
    juce::MemoryOutputStream elements;
    for (int i = 0;; ++i)
    {
        const auto next = element ("k" + juce::String (i), "1");
        if (elements.getDataSize() + next.getNumBytesAsUTF8() + framing() > SettingsFile::maxFileBytes)
            break;
        elements << next;
    }
    g->write (elements, SettingsFile::maxFileBytes);
    return g;
}

/** 1,024 values that together fill the file: about 16 KB each. */
std::unique_ptr<GeneratedFile> valuesOf16KB (bool references)
{
    auto g = std::make_unique<GeneratedFile> (references ? "1024-references" : "1024-plain");
    constexpr int count = SettingsFile::maxValues;
    const auto overhead = element ("v0000", {}).getNumBytesAsUTF8();
    const auto textBytes = (SettingsFile::maxFileBytes - framing()) / count - overhead;
    const auto text = valueText (textBytes, references);
    juce::MemoryOutputStream elements;
    for (int i = 0; i < count; ++i)
        elements << element ("v" + juce::String (i).paddedLeft ('0', 4), text);
    g->write (elements, SettingsFile::maxFileBytes);
    return g;
}

/** One value of `fileBytes` less what goes around it. */
std::unique_ptr<GeneratedFile> oneValue (std::size_t fileBytes, bool references)
{
    auto g = std::make_unique<GeneratedFile> ((references ? "one-references-" : "one-plain-") + juce::String ((juce::int64) fileBytes));
    const auto textBytes = fileBytes - framing() - element ("big", {}).getNumBytesAsUTF8();
    juce::MemoryOutputStream elements;
    elements << element ("big", valueText (textBytes, references));
    g->write (elements, fileBytes);
    return g;
}

void runReads (benchmark::State& state, const GeneratedFile& generated)
{
    int values = 0, problems = 0;
    for (auto _ : state)
    {
        auto settings = std::make_unique<SettingsFile> (generated.file, -1);
        values = settings->getAllProperties().size();
        problems = settings->getReadProblems().size();
        benchmark::DoNotOptimize (values);

        // Not part of the start: the save at the end of the session, which replaces a file not
        // read in full, and the file put back for the next read.
        state.PauseTiming();
        settings.reset();
        generated.restore();
        state.ResumeTiming();
    }

    state.SetBytesProcessed (state.iterations() * generated.file.getSize());
    state.counters["fileMiB"] = (double) generated.file.getSize() / (1024.0 * 1024.0);
    state.counters["valuesRead"] = values;
    state.counters["problems"] = problems;
}
} // namespace

static void SettingsReadBench_ManyTinyValues (benchmark::State& state)
{
    static const auto generated = manyTinyValues();
    runReads (state, *generated);
}
BENCHMARK (SettingsReadBench_ManyTinyValues)->Unit (benchmark::kMillisecond)->UseRealTime();

static void SettingsReadBench_1024ValuesOf16KB (benchmark::State& state)
{
    static const auto generated = valuesOf16KB (false);
    runReads (state, *generated);
}
BENCHMARK (SettingsReadBench_1024ValuesOf16KB)->Unit (benchmark::kMillisecond)->UseRealTime();

static void SettingsReadBench_One16MBValue (benchmark::State& state)
{
    static const auto generated = oneValue (SettingsFile::maxFileBytes, false);
    runReads (state, *generated);
}
BENCHMARK (SettingsReadBench_One16MBValue)->Unit (benchmark::kMillisecond)->UseRealTime();

// Character references: 1,024 values of about 16 KB fill the file as above ...
static void SettingsReadBench_1024ValuesOf16KBOfReferences (benchmark::State& state)
{
    static const auto generated = valuesOf16KB (true);
    runReads (state, *generated);
}
BENCHMARK (SettingsReadBench_1024ValuesOf16KBOfReferences)->Unit (benchmark::kMillisecond)->UseRealTime();

// ... and as the attributes of XML values, each read five times over (the element, the value,
// and both again written back), where the reader's time grows with the square of the
// references in one value: the budget of the whole file's references bounds it.
static void SettingsReadBench_1024XmlValuesOfReferences (benchmark::State& state)
{
    static const auto generated = []
    {
        auto g = std::make_unique<GeneratedFile> ("1024-xml-references");
        constexpr int count = SettingsFile::maxValues;
        const auto wrapper = juce::String ("  <VALUE name=\"v0000\"><a b=\"\"/></VALUE>\r\n").getNumBytesAsUTF8();
        const auto textBytes = (SettingsFile::maxFileBytes - framing()) / count - wrapper;
        const auto text = juce::String::repeatedString ("&lt;aaaa", (int) (textBytes / 8));
        juce::MemoryOutputStream elements;
        for (int i = 0; i < count; ++i)
            elements << "  <VALUE name=\"v" << juce::String (i).paddedLeft ('0', 4) << "\"><a b=\"" << text << "\"/></VALUE>\r\n";
        g->write (elements, SettingsFile::maxFileBytes);
        return g;
    }();
    runReads (state, *generated);
}
BENCHMARK (SettingsReadBench_1024XmlValuesOfReferences)->Unit (benchmark::kMillisecond)->UseRealTime();

// One value of references, from small files up to the whole bound (KiB): one value is refused
// before it is read once its references would take the reader long.
static void SettingsReadBench_OneValueOfReferences (benchmark::State& state)
{
    const auto generated = oneValue ((std::size_t) state.range (0) * 1024, true);
    runReads (state, *generated);
}
BENCHMARK (SettingsReadBench_OneValueOfReferences)->Arg (8)->Arg (64)->Arg (512)->Arg (16384)
    ->Unit (benchmark::kMillisecond)->UseRealTime();
