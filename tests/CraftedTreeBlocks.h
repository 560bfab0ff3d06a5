#pragma once

#include <juce_core/juce_core.h>

// Blocks in the framework's binary tree form that announce far more than
// they hold, rooted at a tree "Root".
namespace CraftedTreeBlocks
{
// The framework's markers for the kinds of a value.
enum Marker
{
    textMarker = 5,
    arrayMarker = 7,
    binaryMarker = 8
};

// One property "v" announcing a value of `length` bytes of the given kind;
// the block holds only the marker and the bytes given.
inline juce::MemoryBlock announcedValue (int length, int marker, const juce::String& bytesThere)
{
    juce::MemoryOutputStream out;
    out.writeString ("Root");
    out.writeCompressedInt (1);
    out.writeString ("v");
    out.writeCompressedInt (length);
    out.writeByte ((char) marker);
    out.write (bytesThere.toRawUTF8(), bytesThere.getNumBytesAsUTF8());
    return out.getMemoryBlock();
}

// `count` children announced, one there.
inline juce::MemoryBlock announcedChildren (int count)
{
    juce::MemoryOutputStream out;
    out.writeString ("Root");
    out.writeCompressedInt (0);
    out.writeCompressedInt (count);
    out.writeString ("Child");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

// `count` properties announced; the first, "v", an array announcing `count` elements.
inline juce::MemoryBlock announcedPropertiesAndElements (int count)
{
    juce::MemoryOutputStream out;
    out.writeString ("Root");
    out.writeCompressedInt (count);
    out.writeString ("v");
    out.writeCompressedInt (count);
    out.writeByte (arrayMarker);
    out.writeCompressedInt (count);
    return out.getMemoryBlock();
}
} // namespace CraftedTreeBlocks
