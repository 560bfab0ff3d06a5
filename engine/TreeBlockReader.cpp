#include "TreeBlockReader.h"

namespace
{
// The framework's markers for the kinds of a property's value.
enum ValueMarker
{
    intMarker = 1,
    boolTrueMarker = 2,
    boolFalseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8
};

// Follows the framework's reader step by step and uses the stream's own
// reads, which stop at the end of the block; only the counts and lengths
// taken from the block are bounded here.
class BoundedTreeReader
{
public:
    BoundedTreeReader (const void* data, size_t size) : input (data, size, false) {}

    juce::ValueTree readTree (int depth)
    {
        if (depth > TreeBlockReader::maxDepth)
        {
            endOfReadableData();
            return {};
        }

        const auto type = input.readString();
        if (type.isEmpty())
            return {};

        juce::ValueTree tree { juce::Identifier (type) };
        const auto numProperties = input.readCompressedInt();
        if (numProperties < 0)
            return tree;

        readProperties (tree, numProperties, depth);

        // A child that cannot be read (an empty type, the end of the data)
        // ends the list, as in the framework's reader; each child read takes
        // at least one byte, so a huge count costs nothing.
        const auto numChildren = input.readCompressedInt();
        for (int i = 0; i < numChildren; ++i)
        {
            auto child = readTree (depth + 1);
            if (! child.isValid())
                break;

            tree.appendChild (child, nullptr);
        }

        return tree;
    }

private:
    bool exhausted() { return input.getNumBytesRemaining() <= 0; }

    int bytesLeft() { return (int) juce::jmin (input.getNumBytesRemaining(), (juce::int64) 0x7fffffff); }

    void endOfReadableData() { input.setPosition (input.getTotalLength()); }

    void readProperties (juce::ValueTree& tree, int count, int depth)
    {
        for (int i = 0; i < count && ! exhausted(); ++i)
        {
            if (i == TreeBlockReader::maxPropertiesPerTree)
                return endOfReadableData();

            // The framework skips an empty name and reads the next bytes as
            // the next name.
            const auto name = input.readString();
            if (name.isNotEmpty())
                tree.setProperty (name, readValue (depth + 1), nullptr);
        }
    }

    juce::var readValue (int depth)
    {
        const int numBytes = input.readCompressedInt();
        if (numBytes <= 0)
            return {};

        switch (input.readByte())
        {
        case intMarker:
            return input.readInt();
        case int64Marker:
            return input.readInt64();
        case boolTrueMarker:
            return true;
        case boolFalseMarker:
            return false;
        case doubleMarker:
            return input.readDouble();
        case stringMarker:
            return readText (numBytes - 1);
        case binaryMarker:
            return readBinary (numBytes - 1);
        case arrayMarker:
            return readArray (depth);
        default:
            input.skipNextBytes (juce::jmin (numBytes - 1, bytesLeft()));
            return {};
        }
    }

    juce::var readText (int length)
    {
        juce::MemoryOutputStream text;
        text.writeFromInputStream (input, juce::jmin (length, bytesLeft()));
        return text.toUTF8();
    }

    juce::var readBinary (int length)
    {
        juce::MemoryBlock bytes ((size_t) juce::jmin (length, bytesLeft()));
        bytes.setSize ((size_t) juce::jmax (0, input.read (bytes.getData(), (int) bytes.getSize())));
        return bytes;
    }

    // Unlike the framework's reader, which fills an array cut by the end of
    // the data with empty values up to its count, this one keeps only the
    // elements that were there.
    juce::var readArray (int depth)
    {
        if (depth > TreeBlockReader::maxDepth)
        {
            endOfReadableData();
            return {};
        }

        juce::Array<juce::var> elements;
        for (int i = input.readCompressedInt(); --i >= 0 && ! exhausted();)
            elements.add (readValue (depth + 1));
        return elements;
    }

    juce::MemoryInputStream input;
};
} // namespace

juce::ValueTree TreeBlockReader::read (const void* data, size_t size)
{
    if (data == nullptr)
        return {};

    return BoundedTreeReader (data, size).readTree (1);
}
