/*
 * Tests SliceList, whose contents are read as shared snapshots. Each edit installs a new vector,
 * an out-of-range edit installs nothing, and a snapshot taken earlier keeps its values. The last
 * test races a reader thread against 2000 replacements to check that no reader ever sees a
 * half-built list.
 */
#include "SliceList.h"
#include "SliceEquality.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Each test slice lasts one second and is told apart by its start.
Slice sliceFrom (float start)
{
    Slice slice;
    slice.start = start;
    slice.end = start + 1.0f;
    return slice;
}

std::vector<float> startsOf (const SliceList& list)
{
    std::vector<float> starts;
    for (const auto& slice : *list.snapshot())
        starts.push_back (slice.start);
    return starts;
}
} // namespace

TEST (SliceList, NewListIsEmptyButNeverNull)
{
    SliceList list;
    ASSERT_NE (list.snapshot(), nullptr);
    EXPECT_TRUE (list.snapshot()->empty());
    EXPECT_EQ (list.size(), 0);
}

TEST (SliceList, AddAppendsAndReturnsTheNewIndex)
{
    SliceList list;
    EXPECT_EQ (list.add (sliceFrom (0.0f)), 0);
    EXPECT_EQ (list.add (sliceFrom (1.0f)), 1);
    EXPECT_EQ (list.add (sliceFrom (2.0f)), 2);
    EXPECT_EQ (startsOf (list), (std::vector<float> { 0.0f, 1.0f, 2.0f }));
}

TEST (SliceList, RemoveKeepsTheOrderOfTheRest)
{
    SliceList list;
    for (float start : { 0.0f, 1.0f, 2.0f })
        list.add (sliceFrom (start));

    list.remove (0);
    EXPECT_EQ (startsOf (list), (std::vector<float> { 1.0f, 2.0f }));
}

TEST (SliceList, IndicesOutOfRangeLeaveTheVerySameVectorInstalled)
{
    SliceList list;
    list.add (sliceFrom (0.0f));
    list.add (sliceFrom (1.0f));

    // -1, 2 and 1000 all lie outside the two-element list. The snapshot pointer itself must not
    // change, and the edit callback must never run.
    for (int index : { -1, 2, 1000 })
    {
        const auto before = list.snapshot();
        bool editCalled = false;
        list.remove (index);
        list.update (index, [&] (Slice&) { editCalled = true; });
        EXPECT_EQ (list.snapshot(), before) << "index " << index;
        EXPECT_FALSE (editCalled) << "index " << index;
    }
}

TEST (SliceList, UpdateInstallsANewVectorAndOldSnapshotsKeepTheirValues)
{
    SliceList list;
    list.add (sliceFrom (0.0f));

    const auto before = list.snapshot();
    list.update (0, [] (Slice& s) { s.pitch = 2.0f; });
    const auto after = list.snapshot();

    // 1.0 is the default pitch, so the earlier snapshot did not see the edit.
    EXPECT_EQ ((*before)[0].pitch, 1.0f);
    EXPECT_EQ ((*after)[0].pitch, 2.0f);

    // An edit that changes nothing still installs a fresh vector: the pointer differs while the
    // contents are equal.
    list.update (0, [] (Slice&) {});
    const auto unchanged = list.snapshot();
    EXPECT_NE (unchanged, after);
    EXPECT_EQ (*unchanged, *after);
}

TEST (SliceList, ReplaceAllAndAssignInstallTheWholeList)
{
    SliceList list;
    list.add (sliceFrom (5.0f));

    list.replaceAll ({ sliceFrom (1.0f), sliceFrom (2.0f) });
    EXPECT_EQ (startsOf (list), (std::vector<float> { 1.0f, 2.0f }));

    list.assign ({ sliceFrom (3.0f) });
    EXPECT_EQ (startsOf (list), (std::vector<float> { 3.0f }));

    list.assign ({});
    EXPECT_EQ (list.size(), 0);
}

TEST (SliceList, ReadersNeverSeeAListInTheMiddleOfAnEdit)
{
    // Every installed list holds n slices that all start at n, so a torn
    // list would show up as a size and a start that disagree.
    SliceList list;
    std::atomic<bool> done { false };
    std::atomic<int> tornLists { 0 };

    std::thread reader (
        [&]
        {
            // Reads as fast as it can, with no pacing, until the writer has finished.
            while (! done)
            {
                const auto snapshot = list.snapshot();
                for (const auto& slice : *snapshot)
                    if (slice.start != (float) snapshot->size())
                        ++tornLists;
            }
        });

    // n % 16 + 1 gives sizes 1 to 16. For example, n = 17 installs 2 slices starting at 2.0, so
    // size and start disagree only in a torn list.
    for (int n = 1; n <= 2000; ++n)
        list.replaceAll (std::vector<Slice> ((size_t) (n % 16 + 1), sliceFrom ((float) (n % 16 + 1))));

    done = true;
    reader.join();
    EXPECT_EQ (tornLists, 0);
}
