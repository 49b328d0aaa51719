#pragma once

// Points the process-wide pack manager at a fresh temporary folder for the lifetime of one
// test, and puts the two real packs folders back afterwards.
#include "presets/Packs.h"
#include "tests/PackTestSupport.h"

#include <juce_core/juce_core.h>

class TemporaryPackFolder
{
public:
    TemporaryPackFolder()
        : folder (packtest::uniqueTempFolder ("sonvira-test-packs"))
    {
        folder.createDirectory();
        manager->setSearchFolders ({ folder });
    }

    ~TemporaryPackFolder()
    {
        manager->setSearchFolders ({ snv::PackManager::getSystemPacksFolder(),
                                     snv::PackManager::getUserPacksFolder() });
        manager->rescan();
        folder.deleteRecursively();
    }

    /** Writes an unsigned pack file; `presetsJson` is the JSON array of preset objects. */
    juce::File writePack (const juce::String& fileName, const juce::String& id, const juce::String& name,
                          const juce::String& presetsJson) const
    {
        const auto file = folder.getChildFile (fileName);
        file.replaceWithText ("{ \"format\": \"sonvirapack\", \"id\": \"" + id + "\", \"name\": \"" + name
                              + "\", \"version\": \"1.0.0\", \"presets\": " + presetsJson + " }");
        return file;
    }

    int rescan() { return manager->rescan(); }

    const juce::File folder;
    juce::SharedResourcePointer<snv::PackManager> manager;
};
