#pragma once

// Which local X displays have a server, without connecting to any.
#include <fstream>
#include <string>
#include <unistd.h>

namespace xdisplays
{
/** True when something may serve display `number`: its socket in /tmp/.X11-unix, or the
    abstract socket of the same name that Xlib tries first. A socket left behind by a server
    that has gone counts too. */
inline bool served (int number)
{
    const auto path = "/tmp/.X11-unix/X" + std::to_string (number);
    if (::access (path.c_str(), F_OK) == 0)
        return true;

    const auto abstractName = " @" + path;
    std::ifstream sockets ("/proc/net/unix");
    for (std::string line; std::getline (sockets, line);)
        if (line.size() >= abstractName.size()
            && line.compare (line.size() - abstractName.size(), abstractName.size(), abstractName) == 0)
            return true;
    return false;
}

/** ":N" for a display number that nothing serves, 87 or the next free one above. */
inline std::string unserved()
{
    int number = 87;
    while (served (number))
        ++number;
    return ":" + std::to_string (number);
}
} // namespace xdisplays
