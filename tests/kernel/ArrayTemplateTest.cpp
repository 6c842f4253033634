#include <gtest/gtest.h>

#include "kernel/ArrayTemplate.h"

namespace {

TEST(ArrayTemplate, GrowsByCountOverEightWithinFourAndOneThousandTwentyFour) {
    CArrayTemplate<int> a;
    a.Add(1);
    EXPECT_EQ(a.GetMaxCount(), 1 + 4);  // count 0 -> grow-by clamped up to 4
    a.SetSize(80);                      // count 1 at growth: needed 80 + 4
    EXPECT_EQ(a.GetMaxCount(), 84);
    a.Add(2);  // 81 > 84? no growth
    EXPECT_EQ(a.GetMaxCount(), 84);
    a.SetSize(100);  // count 81 -> grow-by 10
    EXPECT_EQ(a.GetMaxCount(), 110);
    a.SetSize(20000);       // count 100 -> 12
    a.SetSize(20001 + 12);  // count 20000 -> clamped to 1024
    EXPECT_EQ(a.GetMaxCount(), 20013 + 1024);

    CArrayTemplate<int> fixed;
    fixed.SetGrowBy(2);
    fixed.Add(7);
    EXPECT_EQ(fixed.GetMaxCount(), 3);
}

TEST(ArrayTemplate, SetAtGrowRemoveAtRemoveAll) {
    CArrayTemplate<int> a;
    a.SetAtGrow(3, 9);
    ASSERT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[3], 9);
    a[1] = 5;
    a.RemoveAt(0, 2);
    ASSERT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 9);
    int capacity = a.GetMaxCount();
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetMaxCount(), capacity);
    a.SetSize(2);
    EXPECT_EQ(a[1], 0) << "storage kept after RemoveAll is zeroed";
}

TEST(ArrayTemplate, RefusesBadIndexesAndSelfAppend) {
    CArrayTemplate<int> a;
    EXPECT_THROW(a.ElementAt(0), CKernelError);
    a.Add(1);
    EXPECT_THROW(a.ElementAt(1), CKernelError);
    EXPECT_THROW(a.ElementAt(-1), CKernelError);
    EXPECT_THROW(a.RemoveAt(0, 2), CKernelError);
    EXPECT_THROW(a.Append(a), CKernelError);
    CArrayTemplate<int> b;
    b.Add(2);
    b.Append(a);
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b[1], 1);
    b.InsertAt(1, 5);
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(b[2], 1);
}

TEST(ArrayTemplate, ElementsTakenFromTheArrayItselfSurviveItsGrowthAndShifts) {
    CArrayTemplate<int> a;
    a.Add(10);
    a.Add(20);
    a.Add(30);
    // The gap opened for the insertion moves the element the argument refers to.
    a.InsertAt(0, a[1]);
    ASSERT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a[0], 20);
    EXPECT_EQ(a[2], 20);

    // Filled to capacity before each step, so each step moves the storage the argument lives in.
    CArrayTemplate<int> b;
    b.SetGrowBy(1);
    auto fill = [&b] {
        while (b.GetCount() < b.GetMaxCount())
            b.Add(0);
    };
    b.Add(7);
    fill();
    b.Add(b[0]);
    fill();
    b.SetAtGrow(5, b[2]);
    fill();
    b.InsertAt(1, b[5], 2);
    fill();
    b.Append(b.GetData(), 3);
    const int expected[] = {7, 7, 7, 0, 7, 0, 0, 7, 0, 0, 7, 7, 7};
    ASSERT_EQ(b.GetCount(), static_cast<INT>(CountArray(expected)));
    for (INT i = 0; i < b.GetCount(); ++i)
        EXPECT_EQ(b[i], expected[i]) << i;
}

}  // namespace
