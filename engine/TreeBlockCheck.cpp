#include "TreeBlockCheck.h"

#include <juce_core/juce_core.h>

#include <vector>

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

// Walks the block the way the framework's reader will, consuming the same
// bytes, but without recursion and without trusting any count.
class TreeScanner
{
public:
    TreeScanner (const void* data, size_t size) : next (static_cast<const juce::uint8*> (data)), end (next + size) {}

    bool scan()
    {
        if (next == nullptr)
            return false;

        levels.push_back ({ Level::trees, 1 });

        while (! levels.empty())
        {
            auto& level = levels.back();

            if (level.left == 0)
            {
                const auto finished = levels.back().kind;
                levels.pop_back();

                // A tree's children follow its properties.
                if (finished == Level::properties && ! enter (Level::trees))
                    return false;

                continue;
            }

            --level.left;

            if (! readItem (level.kind))
                return false;
        }

        return true;
    }

private:
    struct Level
    {
        enum Kind
        {
            trees,
            properties,
            elements
        };

        Kind kind;
        int left;
    };

    bool readItem (Level::Kind kind)
    {
        switch (kind)
        {
        case Level::trees:
            return skipName() && enter (Level::properties, TreeBlockCheck::maxPropertiesPerTree);
        case Level::properties:
            return skipName() && skipValue();
        case Level::elements:
            return skipValue();
        }

        return false;
    }

    size_t bytesLeft() const { return (size_t) (end - next); }

    bool skip (size_t numBytes)
    {
        if (numBytes > bytesLeft())
            return false;

        next += numBytes;
        return true;
    }

    // A count or length as the framework writes it: a size byte, then up to
    // four little-endian bytes. Negative values are never written.
    bool readCount (int& count)
    {
        if (bytesLeft() == 0)
            return false;

        const auto sizeByte = *next++;
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if ((sizeByte & 0x80) != 0 || numBytes > 4 || numBytes > bytesLeft())
            return false;

        juce::uint32 value = 0;
        for (size_t i = 0; i < numBytes; ++i)
            value |= (juce::uint32) next[i] << (8 * i);

        next += numBytes;

        // Every item counted takes at least one byte, so no honest count
        // exceeds what is left of the block.
        if (value > (juce::uint32) std::numeric_limits<int>::max() || value > bytesLeft())
            return false;

        count = (int) value;
        return true;
    }

    bool enter (Level::Kind kind, int maxCount = std::numeric_limits<int>::max())
    {
        int count = 0;
        if (! readCount (count) || count > maxCount || (int) levels.size() > TreeBlockCheck::maxDepth)
            return false;

        levels.push_back ({ kind, count });
        return true;
    }

    // A type or property name: text up to a zero byte, which the reader
    // must not see as empty.
    bool skipName()
    {
        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (next, 0, bytesLeft()));
        if (terminator == nullptr)
            return false;

        const juce::String name (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (next)),
                                 juce::CharPointer_UTF8 (reinterpret_cast<const char*> (terminator + 1)));
        next = terminator + 1;
        return name.isNotEmpty();
    }

    bool skipValue()
    {
        int numBytes = 0;
        if (! readCount (numBytes))
            return false;

        if (numBytes == 0)
            return true;

        const auto marker = *next++;
        const auto payload = (size_t) numBytes - 1;

        switch (marker)
        {
        case intMarker:
            return skip (4);
        case int64Marker:
        case doubleMarker:
            return skip (8);
        case boolTrueMarker:
        case boolFalseMarker:
            return true;
        case arrayMarker:
            return enter (Level::elements);
        case stringMarker:
        case binaryMarker:
        default:
            return skip (payload);
        }
    }

    const juce::uint8* next;
    const juce::uint8* end;
    std::vector<Level> levels;
};
} // namespace

bool TreeBlockCheck::isReadable (const void* data, size_t size) { return TreeScanner (data, size).scan(); }
