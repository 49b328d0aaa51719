#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where a top-level window goes so that its top edge, where its title bar is, lies inside
    `userArea`: a window that fits is moved just enough to be whole on screen, and one taller
    (or wider) than the area is pinned to its top (or left) edge, so that its bottom (or right)
    part is what runs off. A window already inside stays where it is. */
juce::Rectangle<int> keepTitleBarOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> userArea);

/** The user area of the display that shows the largest part of `window`; of the main display
    when none shows any of it (a remembered position on a monitor that is gone). */
juce::Rectangle<int> userAreaForWindow (juce::Rectangle<int> window, const juce::Array<juce::Displays::Display>& displays);

/** Moves `window` so that its title bar is on the desktop's screen (see keepTitleBarOnScreen). */
void placeTitleBarOnScreen (juce::Component& window);
