/*
 * Tests TreeBlockReader::read, a reader for the framework's binary ValueTree format, against
 * juce::ValueTree::readFromData and against hand-built blocks from CraftedTreeBlocks. Well-formed
 * data, and every truncated prefix of a real save, must read exactly as the framework reads it.
 * Malformed data must yield a partial tree holding only what the bytes really contain. Such data
 * includes huge announced counts or lengths, values cut short, nesting deeper than maxDepth, more
 * than maxPropertiesPerTree properties, negated minimum counts and repeated names. Trees are
 * compared through the bytes the framework writes for them.
 */
#include "CraftedTreeBlocks.h"
#include "StateTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace stateTest;
using namespace CraftedTreeBlocks;

namespace
{
juce::ValueTree readPrefix (const juce::MemoryBlock& block, size_t numBytes)
{
    // Passes the block's own storage with a possibly shorter size, so the reader must stop at
    // numBytes even though more bytes follow in memory.
    return TreeBlockReader::read (block.getData(), numBytes);
}

juce::MemoryBlock savedSmallProject()
{
    TeskAudioProcessor source;
    // Two channels of 300 frames at 48 kHz, so the save includes a FLAC image along with three
    // slices and a changed parameter.
    giveSample (source, rampSample (2, 300), 48000.0, "kit.wav");
    source.slices.assign ({ unusualSlice(), makeSlice (0.001f, 0.002f, 0), makeSlice (0.002f, 0.006f, 1) });
    source.selectedSlice = 2;
    setParameter (source, "masterVolume", 0.5f);
    return save (source);
}

// A chain of `depth` trees, each the only child of the one before, the root
// holding "name" and a child "After" behind the chain.
juce::MemoryBlock chainBlock (int depth)
{
    juce::MemoryOutputStream out;
    for (int level = 0; level < depth; ++level)
    {
        // Every level is a tree of type "n"; only the root has a property.
        out.writeString ("n");
        out.writeCompressedInt (level == 0 ? 1 : 0);
        if (level == 0)
        {
            out.writeString ("name");
            juce::var ("deep").writeToStream (out);
        }
        // The root announces two children (the chain and "After"), middle levels announce one, and
        // the last level none. For depth 3: root, one middle level, one leaf, then "After" as the
        // root's second child.
        out.writeCompressedInt (level == 0 ? 2 : level + 1 < depth ? 1 : 0);
    }
    // "After" can be read only if the whole chain before it was read.
    out.writeString ("After");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

int depthOf (const juce::ValueTree& tree)
{
    int depth = 0;
    // Follows first children down until getChild returns an invalid tree, counting each level.
    for (auto level = tree; level.isValid(); level = level.getChild (0))
        ++depth;
    return depth;
}

// A tree of `count` properties "p0", "p1", ... followed by one child.
juce::MemoryBlock propertiesBlock (int count)
{
    juce::ValueTree root ("Root");
    for (int i = 0; i < count; ++i)
        root.setProperty ("p" + juce::String (i), i, nullptr);
    root.appendChild (juce::ValueTree ("Child"), nullptr);
    return toBlock (root);
}

// Trees and values compared by the bytes the framework writes for them: its
// own comparison hands memcmp null pointers for two empty binary values.
juce::MemoryBlock bytesOf (const juce::var& value)
{
    juce::MemoryOutputStream out;
    value.writeToStream (out);
    return out.getMemoryBlock();
}

bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b) { return toBlock (a) == toBlock (b); }

} // namespace

TEST (TreeBlockReader, ReadsEveryPrefixOfASavedProjectAsTheFrameworksReaderDoes)
{
    const auto block = savedSmallProject();
    // Every length from 0 through the full size is tried, so cuts fall inside names, counts,
    // values and the FLAC image.
    for (size_t numBytes = 0; numBytes <= block.getSize(); ++numBytes)
    {
        // Both read the whole block's storage, bounded by the size given.
        const auto expected = juce::ValueTree::readFromData (block.getData(), numBytes);
        const auto tree = readPrefix (block, numBytes);
        ASSERT_TRUE (sameTree (tree, expected)) << numBytes << " of " << block.getSize() << " bytes";
    }
}

TEST (TreeBlockReader, ReadsEveryKindOfValueAsTheFrameworksReaderDoes)
{
    juce::MemoryBlock binary (5, true);
    // One nonzero byte inside an otherwise zero binary value.
    binary[2] = 7;
    juce::Array<juce::var> inner { 1, "two" };
    // The array nests another array and holds a void element.
    juce::Array<juce::var> outer { 3.5, juce::var (inner), juce::var() };
    juce::ValueTree root ("Root");
    root.setProperty ("int", 42, nullptr)
        .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
        .setProperty ("yes", true, nullptr)
        .setProperty ("no", false, nullptr)
        .setProperty ("double", -0.25, nullptr)
        .setProperty ("text", juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f"), nullptr)
        .setProperty ("binary", binary, nullptr)
        .setProperty ("array", outer, nullptr)
        .setProperty ("void", juce::var(), nullptr);
    root.appendChild (juce::ValueTree ("A").setProperty ("x", 1, nullptr), nullptr);
    root.getChild (0).appendChild (juce::ValueTree ("B"), nullptr);
    root.appendChild (juce::ValueTree ("C"), nullptr);
    const auto block = toBlock (root);

    // The written tree must come back unchanged and equal to what the framework reads from the
    // same bytes.
    EXPECT_TRUE (sameTree (readPrefix (block, block.getSize()), root));
    EXPECT_TRUE (sameTree (readPrefix (block, block.getSize()), toTree (block)));
}

TEST (TreeBlockReader, AValueCutByTheEndKeepsWhatIsThere)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        juce::var expected;
    };
    juce::MemoryBlock threeBytes ("abc", 3);
    juce::Array<juce::var> twoElements { 1, 2 };
    juce::ValueTree arrayRoot ("Root");
    arrayRoot.setProperty ("v", juce::Array<juce::var> { 1, 2, 3 }, nullptr);
    auto arrayBlock = toBlock (arrayRoot);
    arrayBlock.setSize (arrayBlock.getSize() - 8); // the third element (7 bytes) and the child count

    const Case cases[] = {
        { "text", announcedValue (1001, textMarker, "abc"), "abc" },
        { "binary", announcedValue (1001, binaryMarker, "abc"), threeBytes },
        { "int", announcedValue (5, 1, "abc"), 0 },
        { "double", announcedValue (9, 4, "abc"), 0.0 },
        { "array", arrayBlock, twoElements },
    };
    for (const auto& c : cases)
    {
        // Each block announces a value longer than the bytes that follow it. Text and binary keep
        // the three bytes present, the int and double cases come back as zero, and the cut array
        // keeps its two complete elements.
        const auto tree = readPrefix (c.block, c.block.getSize());
        ASSERT_TRUE (tree.hasProperty ("v")) << c.what;
        EXPECT_EQ (tree["v"], c.expected) << c.what;
    }
}

TEST (TreeBlockReader, NoCountOrLengthIsTrustedBeyondTheBytesLeft)
{
    constexpr int huge = std::numeric_limits<int>::max();
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        juce::var value;
        int numChildren;
    };
    juce::MemoryBlock noBytes;
    const Case cases[] = {
        { "two billion children announced", announcedChildren (huge), juce::var(), 1 },
        { "a two-gigabyte text announced", announcedValue (huge, textMarker, ""), "", 0 },
        { "a two-gigabyte binary announced", announcedValue (huge, binaryMarker, ""), noBytes, 0 },
        { "a two-gigabyte value of no known kind", announcedValue (huge, 99, "xyz"), juce::var(), 0 },
    };
    for (const auto& c : cases)
    {
        // The expected results hold only what the bytes contain: one child, an empty text or
        // binary value, or no value at all.
        const auto tree = readPrefix (c.block, c.block.getSize());
        ASSERT_EQ (tree.getType().toString(), "Root") << c.what;
        EXPECT_EQ (bytesOf (tree["v"]), bytesOf (c.value)) << c.what;
        EXPECT_EQ (tree.getNumChildren(), c.numChildren) << c.what;
    }

    // Two billion properties, then two billion array elements, announced in a few bytes.
    const auto counts = announcedPropertiesAndElements (huge);
    // Both announced counts meet only the bytes present, leaving a single property whose array is
    // empty.
    const auto tree = readPrefix (counts, counts.getSize());
    ASSERT_TRUE (tree["v"].isArray());
    EXPECT_EQ (tree["v"].size(), 0);
    EXPECT_EQ (tree.getNumProperties(), 1);
}

TEST (TreeBlockReader, NestingTooDeepOrTooManyPropertiesIsWhereTheReadableDataEnds)
{
    constexpr auto maxDepth = TreeBlockReader::maxDepth;
    constexpr auto maxProperties = TreeBlockReader::maxPropertiesPerTree;
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        int depth;
        int numProperties;
        int numChildren;
    };
    const Case cases[] = {
        { "three levels", chainBlock (3), 3, 1, 2 },
        { "the deepest allowed", chainBlock (maxDepth), maxDepth, 1, 2 },
        { "one level deeper: the chain is cut and nothing after it read", chainBlock (maxDepth + 1), maxDepth, 1, 1 },
        { "a million levels", chainBlock (1000000), maxDepth, 1, 1 },
        { "the most properties allowed", propertiesBlock (maxProperties), 2, maxProperties, 1 },
        { "one property more: it and the child are not read", propertiesBlock (maxProperties + 1), 1, maxProperties,
          0 },
    };
    for (const auto& c : cases)
    {
        // chainBlock (maxDepth + 1) keeps maxDepth levels and loses "After", leaving one child.
        // propertiesBlock (maxProperties + 1) keeps maxProperties properties and drops the rest
        // and the child, so its depth is 1.
        const auto tree = readPrefix (c.block, c.block.getSize());
        EXPECT_EQ (depthOf (tree), c.depth) << c.what;
        EXPECT_EQ (tree.getNumProperties(), c.numProperties) << c.what;
        EXPECT_EQ (tree.getNumChildren(), c.numChildren) << c.what;
    }

    // Arrays count as levels too.
    juce::var nested = 1;
    // Wraps the int in maxDepth + 10 arrays, more levels than the limit allows.
    for (int level = 0; level < maxDepth + 10; ++level)
        nested = juce::Array<juce::var> { nested };
    juce::ValueTree root ("Root");
    root.setProperty ("a", 1, nullptr).setProperty ("nested", nested, nullptr).setProperty ("z", 2, nullptr);
    const auto block = toBlock (root);
    const auto tree = readPrefix (block, block.getSize());
    EXPECT_EQ ((int) tree["a"], 1);
    // "a", written before the nested array, is read; "z", written after it, is not, so reading
    // stopped inside the array.
    EXPECT_FALSE (tree.hasProperty ("z"));
}

TEST (TreeBlockReader, CountsAndLengthsReadAsTheFrameworkWritesThem)
{
    // Lengths in each of the compressed int's one- to four-byte forms, and a
    // negative property count, which ends the tree.
    juce::ValueTree root ("Root");
    for (const int length : { 1, 300, 70000, 1 << 24 })
        root.setProperty ("b" + juce::String (length), juce::MemoryBlock ((size_t) length, true), nullptr);
    juce::MemoryOutputStream negativeCount;
    negativeCount.writeString ("Root");
    // A negative property count: the framework reads no properties, and neither reader takes the
    // "v" that follows.
    negativeCount.writeCompressedInt (-3);
    negativeCount.writeString ("v");

    for (const auto& block : { toBlock (root), negativeCount.getMemoryBlock() })
        EXPECT_TRUE (sameTree (readPrefix (block, block.getSize()), toTree (block)));
    // Confirms the framework's own result for the negative count: no properties.
    EXPECT_EQ (toTree (negativeCount.getMemoryBlock()).getNumProperties(), 0);
}

TEST (TreeBlockReader, ANegatedMinimumCountReadsAsANegativeOne)
{
    struct Case
    {
        const char* what;
        CountPlace place;
        bool hasValue;
        bool valueIsArray;
    };
    const Case cases[] = {
        { "property count: the tree ends there", CountPlace::properties, false, false },
        { "value length: no value", CountPlace::valueLength, true, false },
        { "array count: no elements", CountPlace::arrayElements, true, true },
        { "child count: no children", CountPlace::children, true, true },
    };
    for (const auto& c : cases)
    {
        // The block holds the negated minimum at the named place. A negative property count ends
        // the tree; at a value length, array count or child count it gives no value, no elements
        // or no children.
        const auto block = negatedMinimumAt (c.place);
        const auto tree = readPrefix (block, block.getSize());
        ASSERT_EQ (tree.getType().toString(), "Root") << c.what;
        EXPECT_EQ (tree.hasProperty ("v"), c.hasValue) << c.what;
        EXPECT_EQ (tree["v"].isArray(), c.valueIsArray) << c.what;
        EXPECT_EQ (tree["v"].size(), 0) << c.what;
        EXPECT_EQ (tree.getNumChildren(), 0) << c.what;
    }
}

TEST (TreeBlockReader, ANameSetTwiceKeepsItsLastValue)
{
    // Empty binary values, alone and inside one and two levels of arrays, are used as repeated
    // values.
    const juce::var emptyBinary { juce::MemoryBlock() };
    const juce::var inArray { juce::Array<juce::var> { 1, emptyBinary } };
    const juce::var twoDeep { juce::Array<juce::var> { inArray } };
    struct Case
    {
        const char* what;
        juce::var first, second;
    };
    const Case cases[] = {
        { "two numbers", 1, 2 },
        { "two empty binary values", emptyBinary, emptyBinary },
        { "arrays holding an empty binary value", inArray, inArray },
        { "the same, two levels deep", twoDeep, twoDeep },
    };
    for (const auto& c : cases)
    {
        const auto block = repeatedName (c.first, c.second);
        // The block sets the same name twice; exactly one property must remain, holding the second
        // value.
        const auto tree = readPrefix (block, block.getSize());
        EXPECT_EQ (tree.getNumProperties(), 1) << c.what;
        EXPECT_EQ (bytesOf (tree["v"]), bytesOf (c.second)) << c.what;
    }
}
