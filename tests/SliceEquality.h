/*
 * Exact equality over all nine Slice fields, so tests can use EXPECT_EQ on slices and vectors of
 * them. The float-compare warning is silenced around it.
 */
#pragma once

#include "Slice.h"

#include <juce_core/juce_core.h>

// Tests compare slices field by field, exactly.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wfloat-equal")
inline bool operator== (const Slice& a, const Slice& b)
{
    return a.start == b.start && a.end == b.end && a.pitch == b.pitch && a.volume == b.volume && a.pan == b.pan &&
           a.enabled == b.enabled && a.mode == b.mode && a.fadeInMs == b.fadeInMs && a.fadeOutMs == b.fadeOutMs;
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
