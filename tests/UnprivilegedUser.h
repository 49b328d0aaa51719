#pragma once

// Permission checks in tests that CI runs as root, who may read and write anywhere.
#include <gtest/gtest.h>

#include <unistd.h>

/** Runs with the effective user "nobody" when the test runs as root. */
class ScopedUnprivilegedUser
{
public:
    ScopedUnprivilegedUser() : wasRoot (geteuid() == 0)
    {
        if (wasRoot)
            dropped = seteuid (65534) == 0;
    }
    ~ScopedUnprivilegedUser()
    {
        if (dropped)
        {
            EXPECT_EQ (seteuid (0), 0);
        }
    }
    bool ok() const { return ! wasRoot || dropped; }

private:
    const bool wasRoot;
    bool dropped = false;
};
