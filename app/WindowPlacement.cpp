/*
 * Works out where a top-level window goes. userAreaForWindow picks a display's user area,
 * keepTitleBarOnScreen clamps the window's top-left corner into it, and placeTitleBarOnScreen
 * applies the result using the desktop's current displays.
 */
#include "app/WindowPlacement.h"

juce::Rectangle<int> keepTitleBarOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> userArea)
{
    const auto limit = [] (int start, int size, int areaStart, int areaEnd)
    {
        // In a 0..1920 area, an 800-wide window at 1500 moves to 1120. A 2000-wide window gets max
        // (0, -80) = 0, so it is pinned to the left edge.
        return juce::jlimit (areaStart, juce::jmax (areaStart, areaEnd - size), start);
    };

    return window.withPosition (limit (window.getX(), window.getWidth(), userArea.getX(), userArea.getRight()),
                                limit (window.getY(), window.getHeight(), userArea.getY(), userArea.getBottom()));
}

juce::Rectangle<int> userAreaForWindow (juce::Rectangle<int> window, const juce::Array<juce::Displays::Display>& displays)
{
    const juce::Displays::Display* best = nullptr;
    int bestArea = 0;

    for (const auto& display : displays)
    {
        const auto shown = display.totalArea.getIntersection (window);
        const auto area = shown.getWidth() * shown.getHeight();

        // The strict comparison keeps the first display when two tie.
        if (area > bestArea)
        {
            best = &display;
            bestArea = area;
        }
    }

    if (best == nullptr)
        for (const auto& display : displays)
            if (display.isMain)
                best = &display;

    if (best == nullptr && ! displays.isEmpty())
        best = &displays.getReference (0);

    // With no displays at all, the window's own bounds come back, and clamping to them leaves it
    // where it is.
    return best != nullptr ? best->userArea : window;
}

void placeTitleBarOnScreen (juce::Component& window)
{
    const auto bounds = window.getBounds();
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    window.setTopLeftPosition (keepTitleBarOnScreen (bounds, userAreaForWindow (bounds, displays)).getPosition());
}
