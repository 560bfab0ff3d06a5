#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce::detail
{
// JUCE's own single step of its message loop; the test programs have no modal
// loops, so they drive the loop with it, as a host's event loop would.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace MessageLoop
{
// Runs the message loop until the condition holds or the time is up.
inline bool runUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto endTime = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > endTime)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

inline void runFor (int milliseconds)
{
    const auto endTime = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    runUntil ([endTime] { return juce::Time::getMillisecondCounter() > endTime; }, milliseconds + 1000);
}

// Delivers what is already queued, such as the click that triggerClick posts.
inline void deliverPending()
{
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace MessageLoop
