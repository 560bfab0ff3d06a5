#pragma once

#include <juce_core/juce_core.h>

// Blocks in the framework's binary tree form, rooted at a tree "Root", that
// no writer makes: counts and lengths announcing far more than the block
// holds, or read wrongly by a careless decoder, and a name set twice.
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

// The compressed form of INT_MIN: size byte 0x84, then 2^31 with the sign
// set. No writer makes it; the framework's own decoder negates INT_MIN on it.
inline void writeNegatedMinimum (juce::MemoryOutputStream& out)
{
    const char bytes[] = { (char) 0x84, 0, 0, 0, (char) 0x80 };
    out.write (bytes, sizeof (bytes));
}

// Where the negated minimum stands in for a count or a length.
enum class CountPlace
{
    properties,
    children,
    valueLength,
    arrayElements
};

inline juce::MemoryBlock negatedMinimumAt (CountPlace place)
{
    juce::MemoryOutputStream out;
    const auto count = [&] (CountPlace here, int usual)
    {
        if (place == here)
            writeNegatedMinimum (out);
        else
            out.writeCompressedInt (usual);
    };
    out.writeString ("Root");
    count (CountPlace::properties, 1);
    out.writeString ("v");
    count (CountPlace::valueLength, 2);
    out.writeByte (arrayMarker);
    count (CountPlace::arrayElements, 0);
    count (CountPlace::children, 0);
    return out.getMemoryBlock();
}

// One property name set twice, first to `first`, then to `second`.
inline juce::MemoryBlock repeatedName (const juce::var& first, const juce::var& second)
{
    juce::MemoryOutputStream out;
    out.writeString ("Root");
    out.writeCompressedInt (2);
    for (const auto* value : { &first, &second })
    {
        out.writeString ("v");
        value->writeToStream (out);
    }
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}
} // namespace CraftedTreeBlocks
