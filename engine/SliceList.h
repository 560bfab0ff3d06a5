#pragma once

#include "Slice.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// Copy-on-write list of slices shared between the message thread (every
// writer) and the audio thread (snapshots only). The lock is held only to
// copy or swap the pointer, so the audio thread never waits for a copy.
class SliceList
{
public:
    using Snapshot = std::shared_ptr<const std::vector<Slice>>;

    SliceList();
    ~SliceList() = default;

    Snapshot snapshot() const;
    int size() const;

    int add (const Slice& slice);
    void remove (int index);
    void update (int index, const std::function<void (Slice&)>& edit);
    void replaceAll (std::vector<Slice> slices);
    void assign (std::vector<Slice> slices);

    // A list made ready before it is swapped in, so that the swap allocates
    // nothing; the previous list comes back to be released by the caller.
    static Snapshot share (std::vector<Slice> slices);
    Snapshot exchange (Snapshot replacement);

private:
    std::vector<Slice> copyCurrent() const;

    mutable juce::SpinLock lock;
    Snapshot current;

    JUCE_DECLARE_NON_COPYABLE (SliceList)
};
