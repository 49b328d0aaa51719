#pragma once

// Finds processes that have exited without being waited for, through /proc.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <vector>

/** Children of `parent` that have exited and that nobody has waited for. */
inline std::vector<int> zombieChildrenOf (pid_t parent)
{
    std::vector<int> zombies;
    if (auto* proc = opendir ("/proc"))
    {
        while (auto* entry = readdir (proc))
        {
            const auto pid = std::atoi (entry->d_name);
            if (pid <= 0)
                continue;
            // (std::ifstream: /proc files report a size of 0, which the framework's readers trust.)
            std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
            std::string line;
            std::getline (file, line);
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const auto fields = juce::StringArray::fromTokens (juce::String (line).fromLastOccurrenceOf (")", false, false).trim(), " ", {});
            if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == parent)
                zombies.push_back (pid);
        }
        closedir (proc);
    }
    return zombies;
}
