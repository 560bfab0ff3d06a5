#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reads a tree in the framework's binary form, as its own reader does, but
// trusting no count or length beyond the bytes left in the block. The
// framework's reader sizes storage from counts and lengths before reading,
// loops over a count past the end of the data and recurses once per level,
// so a damaged or crafted block could make it allocate gigabytes, spin for
// minutes or run out of stack.
//
// A block that ends early gives the tree read up to its end, with a value
// cut by the end as the framework reads it (text and binary data keep the
// bytes that are there, a cut number reads as 0). A tree nested deeper than
// maxDepth levels (trees and arrays) or the property after the first
// maxPropertiesPerTree of one tree is where the readable data ends: what
// came before it is kept, nothing after it is read.
struct TreeBlockReader
{
    static constexpr int maxDepth = 64;
    static constexpr int maxPropertiesPerTree = 256;

    // An invalid tree when no tree can be read.
    static juce::ValueTree read (const void* data, size_t size);
};
