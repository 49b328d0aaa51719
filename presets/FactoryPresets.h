#pragma once

#include <utility>
#include <vector>

namespace snv
{
/** A factory preset: the values it sets, in real parameter units (choice parameters by
    index, switches as 1). Everything it does not list goes back to its default when it is
    applied. The texts are program constants; the record only points to them. */
struct Preset
{
    const char* name;
    const char* description;
    std::vector<std::pair<const char*, float>> params;
};

/** The twenty factory presets in program order: program number i is entry i. Built once on
    first use (thread-safe), never changed afterwards. */
const std::vector<Preset>& getFactoryPresets();
} // namespace snv
