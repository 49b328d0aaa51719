// The main window's title bar always lands on the screen: plain rectangles in, corrected
// rectangle out, and the choice of the display a window belongs to.
#include <gtest/gtest.h>

#include "app/WindowPlacement.h"
#include "tests/RectanglePrinting.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The main window with the muted-input strip, as the framework centres it on a laptop screen.
const Rect laptopScreen { 0, 0, 1366, 768 };
// The framework centres the window: x = (1366 - 1082) / 2 = 142 and y = (768 - 818) / 2 = -25, so
// the title bar starts 25 pixels above the screen.
const Rect centredOnLaptop { 142, -25, 1082, 818 };

TEST (WindowPlacement, WindowTallerThanTheScreenKeepsItsTitleBarOnScreenAndStaysCentred)
{
    // The window is 818 tall on a 768 screen, so its top is pinned to the screen top and it
    // overhangs the bottom by 50 pixels, while x stays 142.
    EXPECT_EQ (keepTitleBarOnScreen (centredOnLaptop, laptopScreen), Rect (142, 0, 1082, 818));
}

TEST (WindowPlacement, TitleBarGoesBelowAPanelAtTheTopOfTheScreen)
{
    const Rect belowTopPanel { 0, 27, 1366, 741 };
    // The top is pinned to the user area's top edge, 27, not to zero.
    EXPECT_EQ (keepTitleBarOnScreen (centredOnLaptop, belowTopPanel), Rect (142, 27, 1082, 818));
}

TEST (WindowPlacement, WindowThatFitsIsLeftAlone)
{
    const Rect centredOnLargeScreen { 99, 41, 1082, 818 };
    EXPECT_EQ (keepTitleBarOnScreen (centredOnLargeScreen, { 0, 0, 1280, 900 }), centredOnLargeScreen);
    EXPECT_EQ (keepTitleBarOnScreen ({ 0, 0, 1082, 818 }, { 0, 0, 1280, 900 }), Rect (0, 0, 1082, 818));
}

TEST (WindowPlacement, RememberedPositionAboveTheScreenComesBack)
{
    EXPECT_EQ (keepTitleBarOnScreen ({ 142, -400, 1082, 818 }, laptopScreen), Rect (142, 0, 1082, 818));
    EXPECT_EQ (keepTitleBarOnScreen ({ 100, -400, 1082, 788 }, { 0, 0, 1280, 900 }), Rect (100, 0, 1082, 788));
}

TEST (WindowPlacement, RememberedPositionBelowOrBesideTheScreenComesBack)
{
    EXPECT_EQ (keepTitleBarOnScreen ({ 142, 2000, 1082, 818 }, laptopScreen), Rect (142, 0, 1082, 818));
    // A window that fits has its bottom pulled up to the screen's bottom edge, 900 - 788 = 112.
    // One taller than the screen, as in the line above, goes to the top instead.
    EXPECT_EQ (keepTitleBarOnScreen ({ 100, 2000, 1082, 788 }, { 0, 0, 1280, 900 }), Rect (100, 112, 1082, 788));
    // Its right edge is pulled to the screen's right edge: 1280 - 1082 = 198.
    EXPECT_EQ (keepTitleBarOnScreen ({ 3000, 0, 1082, 788 }, { 0, 0, 1280, 900 }), Rect (198, 0, 1082, 788));
    EXPECT_EQ (keepTitleBarOnScreen ({ -900, 0, 1082, 788 }, { 0, 0, 1280, 900 }), Rect (0, 0, 1082, 788));
}

TEST (WindowPlacement, WindowWiderThanTheScreenKeepsItsLeftEdgeOnScreen)
{
    // The window is 1082 wide on a 1024 screen, so x goes to 0 from either side and the right edge
    // overhangs.
    EXPECT_EQ (keepTitleBarOnScreen ({ -50, 10, 1082, 600 }, { 0, 0, 1024, 768 }), Rect (0, 10, 1082, 600));
    EXPECT_EQ (keepTitleBarOnScreen ({ 400, 10, 1082, 600 }, { 0, 0, 1024, 768 }), Rect (0, 10, 1082, 600));
}

TEST (WindowPlacement, SecondMonitorOffsetsAreKept)
{
    const Rect rightMonitor { 1920, 0, 1366, 768 };
    // 2062 = 1920 + 142, so the monitor's offset is kept and only y moves.
    EXPECT_EQ (keepTitleBarOnScreen ({ 2062, -25, 1082, 818 }, rightMonitor), Rect (2062, 0, 1082, 818));
}

juce::Displays::Display display (Rect area, bool isMain)
{
    juce::Displays::Display d;
    d.totalArea = area;
    // Trimming 27 pixels stands for a panel at the top, so user areas differ from total areas.
    d.userArea = area.withTrimmedTop (27);
    d.isMain = isMain;
    return d;
}

TEST (WindowPlacement, WindowBelongsToTheDisplayShowingMostOfIt)
{
    juce::Array<juce::Displays::Display> displays { display ({ 0, 0, 1920, 1080 }, true),
                                                    display ({ 1920, 0, 1366, 768 }, false) };

    // The window spans x 1800 to 2882: 120 columns on the first display and 962 on the second, so
    // the second wins.
    EXPECT_EQ (userAreaForWindow ({ 1800, -25, 1082, 818 }, displays), Rect (1920, 27, 1366, 741));
    EXPECT_EQ (userAreaForWindow ({ 100, 100, 1082, 818 }, displays), Rect (0, 27, 1920, 1053));
}

TEST (WindowPlacement, WindowOnAMonitorThatIsGoneBelongsToTheMainDisplay)
{
    juce::Array<juce::Displays::Display> displays { display ({ 1366, 0, 1920, 1080 }, false),
                                                    display ({ 0, 0, 1366, 768 }, true) };

    // Both displays end by x 3286, so this window overlaps neither.
    const Rect onUnpluggedMonitor { 4000, 200, 1082, 818 };
    const auto area = userAreaForWindow (onUnpluggedMonitor, displays);
    EXPECT_EQ (area, Rect (0, 27, 1366, 741));
    // x becomes 1366 - 1082 = 284, and the window, taller than 741, gets its top at 27.
    EXPECT_EQ (keepTitleBarOnScreen (onUnpluggedMonitor, area), Rect (284, 27, 1082, 818));
}

TEST (WindowPlacement, NoDisplaysLeavesTheWindowAlone)
{
    // With an empty display list, the area returned must leave the rectangle unchanged.
    EXPECT_EQ (keepTitleBarOnScreen (centredOnLaptop, userAreaForWindow (centredOnLaptop, {})), centredOnLaptop);
}
} // namespace
