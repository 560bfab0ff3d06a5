/*
 * Counts heap allocations and frees made on a watched thread. It uses this to show that
 * processBlock allocates nothing under heavy use, and that reading a crafted saved state never
 * requests a large block. The C allocation functions are replaced and forward to glibc's __libc_
 * entry points. Plain and nothrow new and every delete reach them through malloc and free; aligned
 * new counts its size itself before calling aligned_alloc. A thread_local flag enables counting
 * only around the code under test, and atomic totals plus the largest request size are read once
 * the flag is off.
 */
#include "CraftedTreeBlocks.h"
#include "TeskAudioProcessor.h"
#include "TestSignals.h"
#include "TreeBlockReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

// This program replaces the global allocation functions, and glibc's malloc
// family (which JUCE's own buffers use), to count every heap allocation and
// free that happens on a thread while it is watched, and to note the largest.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
// Per thread, so allocations made by other threads during a watched section are not counted.
thread_local bool watching = false;
// Totals persist across tests; tests that count on purpose reset them afterwards so later checks
// start from zero.
std::atomic<int> allocations { 0 };
std::atomic<int> frees { 0 };
// Only the saved-state test reads this, and it resets the value before each case.
std::atomic<std::size_t> largestAllocation { 0 };

void noteAllocation (std::size_t size)
{
    if (! watching)
        return;

    ++allocations;
    // Lock-free maximum: a failed compare-exchange reloads largest, and the loop ends once largest
    // is at least size.
    auto largest = largestAllocation.load();
    while (size > largest && ! largestAllocation.compare_exchange_weak (largest, size))
    {
    }
}

// Counted by malloc and free below.
void* allocate (std::size_t size)
{
    // A zero-byte request still gets a distinct pointer, as operator new requires. The counting
    // happens inside the replaced malloc, not here.
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    const auto align = (std::size_t) alignment;
    // aligned_alloc takes a size that is a multiple of the alignment, so size is rounded up: 20
    // bytes at alignment 16 becomes 32.
    if (void* memory = std::aligned_alloc (align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

void release (void* memory) { std::free (memory); }
} // namespace

extern "C" void* malloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation (count * size);
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* memory, std::size_t size)
{
    // realloc is counted as an allocation even when it shrinks or keeps the block.
    noteAllocation (size);
    return __libc_realloc (memory, size);
}

extern "C" void free (void* memory)
{
    // free(nullptr) does nothing, so it is not counted.
    if (memory != nullptr && watching)
        ++frees;
    __libc_free (memory);
}

// The plain forms throw bad_alloc on failure.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms turn that bad_alloc into nullptr.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
// Every delete form ends in the replaced free, which counts the release.
void operator delete (void* memory) noexcept { release (memory); }
void operator delete[] (void* memory) noexcept { release (memory); }
void operator delete (void* memory, std::size_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { release (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }

namespace
{
void setParameter (TeskAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Counts the slots whose isActive reports true.
int soundingVoices (const VoiceBank& bank)
{
    int count = 0;
    for (const auto& voice : bank.voices)
        count += voice.isActive() ? 1 : 0;
    return count;
}
} // namespace

TEST (RealtimeRendering, BlocksAllocateAndFreeNothing)
{
    // Forty slices, with note 60 + block % 40 reaching each one in Trigger mode, give enough
    // starts to fill the bank, as the mostVoices check demands.
    constexpr int numSlices = 40;
    constexpr int blockSize = 256;

    TeskAudioProcessor processor;
    processor.sampleBuffer = TestSignals::wobble (2, 44100);
    processor.sampleSourceRate = 44100.0;
    processor.prepareToPlay (48000.0, blockSize);
    for (int i = 0; i < numSlices; ++i)
    {
        Slice looped = TestSignals::slice (0.02f * (float) i, 0.02f * (float) i + 0.1f, 1.0f, 5.0f);
        // Alternates modes 0 and 1 so slices of both modes render.
        looped.mode = i % 2;
        processor.slices.add (looped);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int mostVoices = 0;

    for (int block = 0; block < 400; ++block)
    {
        // Everything a host and the editor do between blocks, off the count.
        midi.clear();
        const int note = 60 + block % numSlices;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 61 + block % 30, (juce::uint8) 90), 7);
        midi.addEvent (juce::MidiMessage::noteOff (1, note - 5), 30);
        // Controller 123 is MIDI's all-notes-off message; with events at several positions it
        // exercises the whole event loop.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 40);
        processor.playSlice (block % numSlices);
        processor.stopSlice ((block + 3) % numSlices);
        // Each block also queues a sliceChanged notice and flips midiMode every 50 blocks, so
        // every command kind and both modes run while watched.
        processor.updateSlice (
            block % numSlices, [] (Slice& s) { s.pitch *= 1.01f; }, true);
        setParameter (processor, "midiMode", (float) ((block / 50) % 2));
        setParameter (processor, "masterVolume", 0.5f + 0.001f * (float) block);
        processor.selectedSlice = block % numSlices;

        // The lock is taken before watching starts, so any allocation made while locking is not
        // counted.
        const juce::ScopedLock hostGuard (processor.getCallbackLock());
        watching = true;
        processor.processBlock (buffer, midi);
        watching = false;

        mostVoices = std::max (mostVoices, soundingVoices (processor.voiceBank));
    }

    EXPECT_EQ (mostVoices, VoiceBank::numVoices);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
}

// Shows that the hooks fire at all, so the zero counts above cannot come from a counter that never
// runs. exchange then resets the totals for later tests.
TEST (RealtimeRendering, TheCounterSeesAnAllocation)
{
    watching = true;
    auto* probe = new juce::String ("counted");
    delete probe;
    watching = false;

    EXPECT_GE (allocations.exchange (0), 1);
    EXPECT_GE (frees.exchange (0), 1);
}

// A damaged or crafted saved state may announce any count or length; reading
// it must not allocate for more than the block holds.
TEST (SavedStateReading, NoAnnouncedCountOrLengthAllocatesBeyondTheBlock)
{
    // Lengths as long as an int goes; counts such that storage for them
    // (16 bytes an element) would not overflow an int's arithmetic.
    using namespace CraftedTreeBlocks;
    // A length of the largest int, and a count of 2^27 elements.
    constexpr int hugeLength = std::numeric_limits<int>::max();
    constexpr int hugeCount = 1 << 27;
    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "binary data", announcedValue (hugeLength, binaryMarker, "") },
        { "text", announcedValue (hugeLength, textMarker, "") },
        { "children", announcedChildren (hugeCount) },
        { "properties and array elements", announcedPropertiesAndElements (hugeCount) },
    };

    for (const auto& c : cases)
    {
        // Each case resets the maximum, so the 4096-byte limit applies to the largest single
        // request made during that one read.
        largestAllocation = 0;
        watching = true;
        const auto tree = TreeBlockReader::read (c.block.getData(), c.block.getSize());
        watching = false;

        // The tree is still expected to come back valid despite the announced sizes.
        EXPECT_TRUE (tree.isValid()) << c.what;
        // The framework's own small objects (names, tree nodes, text buffers).
        EXPECT_LE (largestAllocation.load(), 4096u) << c.what;
    }
    // Clears the count the reads left behind so no later check sees it.
    allocations = 0;
}
