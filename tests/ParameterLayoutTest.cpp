#include <gtest/gtest.h>
#include "engine/PluginProcessor.h"

TEST (ParameterLayout, Smoke)
{
    SonviraZivarAtylesProcessor p;
    EXPECT_EQ (p.getParameters().size(), 63);
}
