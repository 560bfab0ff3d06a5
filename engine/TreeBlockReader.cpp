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
        const auto numProperties = readCompressedInt();
        if (numProperties < 0)
            return tree;

        readProperties (tree, numProperties, depth);

        // A child that cannot be read (an empty type, the end of the data)
        // ends the list, as in the framework's reader; each child read takes
        // at least one byte, so a huge count costs nothing.
        const auto numChildren = readCompressedInt();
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

    // The framework's own decoder negates INT_MIN for the size byte 0x84
    // followed by 00 00 00 80; this one wraps in unsigned arithmetic and
    // gives the same value as it for every other input.
    int readCompressedInt()
    {
        const auto sizeByte = (juce::uint8) input.readByte();
        const int numBytes = sizeByte & 0x7f;
        juce::uint8 bytes[4] = {};
        if (numBytes == 0 || numBytes > 4 || input.read (bytes, numBytes) != numBytes)
            return 0;

        const auto magnitude = juce::ByteOrder::littleEndianInt (bytes);
        return (int) ((sizeByte & 0x80) != 0 ? 0u - magnitude : magnitude);
    }

    // Setting a name that is already there makes the framework compare the
    // old value with the new one, and it compares two empty binary values
    // through null pointers. A name repeats only in a crafted block; the
    // last value wins, as in the framework's reader.
    static void setWithoutComparing (juce::ValueTree& tree, const juce::Identifier& name, const juce::var& value)
    {
        tree.removeProperty (name, nullptr);
        tree.setProperty (name, value, nullptr);
    }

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
                setWithoutComparing (tree, name, readValue (depth + 1));
        }
    }

    juce::var readValue (int depth)
    {
        const int numBytes = readCompressedInt();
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
        for (int i = readCompressedInt(); i > 0 && ! exhausted(); --i)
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
