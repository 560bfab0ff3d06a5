/*
 * Every edit copies the current vector, changes the copy and swaps a new shared pointer in under
 * the spin lock. A snapshot taken earlier therefore keeps its old, unchanged list alive until it
 * is released.
 */
#include "SliceList.h"

SliceList::SliceList() : current (std::make_shared<const std::vector<Slice>>()) {}

SliceList::Snapshot SliceList::snapshot() const
{
    const juce::SpinLock::ScopedLockType scope (lock);
    return current;
}

int SliceList::size() const { return (int) snapshot()->size(); }

std::vector<Slice> SliceList::copyCurrent() const { return *snapshot(); }

int SliceList::add (const Slice& slice)
{
    // The copy and the later swap take the lock separately, so edits rely on all coming from one
    // thread.
    auto copy = copyCurrent();
    copy.push_back (slice);
    const auto newIndex = (int) copy.size() - 1;
    replaceAll (std::move (copy));
    return newIndex;
}

void SliceList::remove (int index)
{
    auto copy = copyCurrent();
    // An out-of-range index leaves the list as it is and swaps nothing.
    if (index < 0 || index >= (int) copy.size())
        return;

    copy.erase (copy.begin() + index);
    replaceAll (std::move (copy));
}

void SliceList::update (int index, const std::function<void (Slice&)>& edit)
{
    auto copy = copyCurrent();
    if (index < 0 || index >= (int) copy.size())
        return;

    edit (copy[(size_t) index]);
    replaceAll (std::move (copy));
}

void SliceList::replaceAll (std::vector<Slice> slices) { exchange (share (std::move (slices))); }

SliceList::Snapshot SliceList::share (std::vector<Slice> slices)
{
    return std::make_shared<const std::vector<Slice>> (std::move (slices));
}

SliceList::Snapshot SliceList::exchange (Snapshot replacement)
{
    const juce::SpinLock::ScopedLockType scope (lock);
    // The old pointer leaves through the return value, so its release, and any freeing of the
    // vector, happens outside the lock.
    std::swap (current, replacement);
    return replacement;
}

void SliceList::assign (std::vector<Slice> slices) { replaceAll (std::move (slices)); }
