// The dissolve vote of one room, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include "backend/game/DissolveVote.h"

using backend::CDissolveVote;
using backend::DissolveOutcome;

namespace {

constexpr std::uint64_t kStart = 1'000'000;
constexpr DWORD kThreeChairs = 0b111;

TEST(DissolveVote, EveryVoterAgreeing_Dissolves) {
    CDissolveVote vote(3, 300);
    ASSERT_TRUE(vote.Apply(1, kThreeChairs, kStart));
    EXPECT_TRUE(vote.InProgress());
    EXPECT_EQ(vote.GetState(0), backend::DISSOLVE_STATE_WAITING);
    EXPECT_EQ(vote.GetState(1), backend::DISSOLVE_STATE_APPLIED);
    EXPECT_EQ(vote.GetState(2), backend::DISSOLVE_STATE_WAITING);
    EXPECT_EQ(vote.GetSecondsLeft(kStart), 300);
    EXPECT_EQ(vote.GetSecondsLeft(kStart + 1), 300);  // a started second still shows
    EXPECT_EQ(vote.GetSecondsLeft(kStart + 1000), 299);

    EXPECT_TRUE(vote.Answer(0, true, kStart + 10));
    EXPECT_EQ(vote.Check(kStart + 10), DissolveOutcome::Pending);
    EXPECT_FALSE(vote.Answer(0, false, kStart + 20)) << "a chair answers once";
    EXPECT_FALSE(vote.Answer(1, true, kStart + 20)) << "the applicant has agreed already";
    EXPECT_TRUE(vote.Answer(2, true, kStart + 30));
    EXPECT_EQ(vote.Check(kStart + 30), DissolveOutcome::Dissolved);
    EXPECT_FALSE(vote.InProgress());
    EXPECT_EQ(vote.GetSecondsLeft(kStart + 30), 0);
    EXPECT_EQ(vote.GetState(2), backend::DISSOLVE_STATE_AGREED) << "answers stay for the result record";
    EXPECT_EQ(vote.Check(kStart + 40), DissolveOutcome::None);
}

TEST(DissolveVote, OneRefusal_EndsTheVoteAndAllowsANewOne) {
    CDissolveVote vote(4, 300);
    ASSERT_TRUE(vote.Apply(0, 0b1111, kStart));
    EXPECT_FALSE(vote.Apply(2, 0b1111, kStart)) << "one vote at a time";
    EXPECT_TRUE(vote.Answer(1, true, kStart + 5));
    EXPECT_TRUE(vote.Answer(3, false, kStart + 6));
    EXPECT_EQ(vote.GetState(3), backend::DISSOLVE_STATE_REFUSED);
    EXPECT_EQ(vote.Check(kStart + 6), DissolveOutcome::Refused);
    EXPECT_FALSE(vote.InProgress());
    EXPECT_FALSE(vote.Answer(2, true, kStart + 7)) << "no vote runs";

    ASSERT_TRUE(vote.Apply(2, 0b1111, kStart + 100));
    EXPECT_EQ(vote.GetState(3), backend::DISSOLVE_STATE_WAITING) << "a new vote starts from nothing";
    EXPECT_EQ(vote.GetState(2), backend::DISSOLVE_STATE_APPLIED);
}

TEST(DissolveVote, TimeLimit_SilenceCountsAsAgreement) {
    CDissolveVote vote(3, 60);
    ASSERT_TRUE(vote.Apply(2, kThreeChairs, kStart));
    ASSERT_TRUE(vote.Answer(0, true, kStart + 1000));
    EXPECT_EQ(vote.Check(kStart + 59'999), DissolveOutcome::Pending);
    EXPECT_EQ(vote.GetSecondsLeft(kStart + 59'999), 1);
    EXPECT_FALSE(vote.Answer(1, false, kStart + 60'000)) << "too late to refuse";
    EXPECT_EQ(vote.GetSecondsLeft(kStart + 70'000), 0) << "never negative";
    EXPECT_EQ(vote.Check(kStart + 60'000), DissolveOutcome::Dissolved);
}

TEST(DissolveVote, ApplicantMustBeAVoter_AndOnlyVotersAreAsked) {
    CDissolveVote vote(4, 300);
    // Three players at a table of four: the empty chair is no voter.
    EXPECT_FALSE(vote.Apply(3, 0b0111, kStart));
    EXPECT_FALSE(vote.Apply(7, 0b0111, kStart)) << "a chair past the table";
    EXPECT_FALSE(vote.Answer(0, true, kStart)) << "no vote runs";
    ASSERT_TRUE(vote.Apply(0, 0b0111, kStart));
    EXPECT_EQ(vote.GetState(3), backend::DISSOLVE_STATE_NONE);
    EXPECT_FALSE(vote.Answer(3, true, kStart));
    EXPECT_EQ(vote.GetState(9), backend::DISSOLVE_STATE_NONE);
    ASSERT_TRUE(vote.Answer(1, true, kStart));
    ASSERT_TRUE(vote.Answer(2, true, kStart));
    EXPECT_EQ(vote.Check(kStart), DissolveOutcome::Dissolved);

    ASSERT_TRUE(vote.Apply(1, 0b0111, kStart));
    vote.Clear();
    EXPECT_FALSE(vote.InProgress());
    EXPECT_EQ(vote.GetState(1), backend::DISSOLVE_STATE_NONE);
    EXPECT_EQ(vote.Check(kStart), DissolveOutcome::None);
}

}  // namespace
