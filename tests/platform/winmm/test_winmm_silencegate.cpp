#include "winmm/backends/SilenceGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr int Block = 128;
constexpr int HoldBlocks = Rate / 2 / Block + 1; // the default hold, rounded up to whole blocks

// A block's output as the gate sees it.
struct TBlock
{
    float Peak;
    bool Voices;
};

// Feeds the blocks in turn; the index of the block after which the gate first closed, or -1.
int ClosesAfter(TSilenceGate& gate, const std::vector<TBlock>& blocks)
{
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        gate.Rendered(Block, blocks[i].Peak, blocks[i].Voices);
        if (gate.Idle())
            return static_cast<int>(i);
    }
    return -1;
}

// A tail that falls by 60 dB a second from full scale, voices off from the start: how reverb
// dies away once the last note has ended.
std::vector<TBlock> DecayingTail(double seconds)
{
    std::vector<TBlock> blocks;
    for (int i = 0; i < seconds * Rate / Block; ++i)
        blocks.push_back({static_cast<float>(std::pow(10.0, -3.0 * i * Block / Rate)), false});
    return blocks;
}

int FirstBlockBelow(const std::vector<TBlock>& blocks, float threshold)
{
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].Peak < threshold)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(SilenceGate, ATailKeepsTheGateOpenUntilItHasStayedBelowTheThresholdForTheHoldTime)
{
    TSilenceGate gate(Rate);
    const std::vector<TBlock> tail = DecayingTail(3.0);
    const int quietFrom = FirstBlockBelow(tail, TSilenceGate::DefaultThreshold);
    ASSERT_GT(quietFrom, 0);
    EXPECT_EQ(ClosesAfter(gate, tail), quietFrom + HoldBlocks - 1);
}

TEST(SilenceGate, WhatKeepsItOpen)
{
    const std::vector<TBlock> quiet(HoldBlocks - 1, {0.0f, false});
    const struct
    {
        const char* What;
        TBlock Last; // after hold - 1 quiet blocks
        bool Closes;
    } cases[] = {
        {"one more quiet block", {0.0f, false}, true},
        {"a voice that does not sound yet (its attack is delayed)", {0.0f, true}, false},
        {"a block at the threshold", {TSilenceGate::DefaultThreshold, false}, false},
        {"a loud block", {0.5f, false}, false},
        {"a block that is not a number", {std::nanf(""), false}, false},
    };
    for (const auto& c : cases) {
        TSilenceGate gate(Rate);
        std::vector<TBlock> blocks = quiet;
        blocks.push_back(c.Last);
        EXPECT_EQ(ClosesAfter(gate, blocks) >= 0, c.Closes) << c.What;
    }
}

TEST(SilenceGate, ASoundWithinTheHoldStartsItAgain)
{
    TSilenceGate gate(Rate);
    std::vector<TBlock> blocks(HoldBlocks - 1, {0.0f, false});
    blocks.push_back({0.1f, false});
    blocks.insert(blocks.end(), HoldBlocks, {0.0f, false});
    EXPECT_EQ(ClosesAfter(gate, blocks), 2 * HoldBlocks - 1);
}

TEST(SilenceGate, AMessageOpensAClosedGateAtOnceAndItClosesOnlyAfterAFullHoldAgain)
{
    TSilenceGate gate(Rate);
    ASSERT_GE(ClosesAfter(gate, std::vector<TBlock>(HoldBlocks, {0.0f, false})), 0);
    gate.Wake();
    EXPECT_FALSE(gate.Idle());
    // A message that does not sound (a controller, say) still renders for a whole hold.
    EXPECT_EQ(ClosesAfter(gate, std::vector<TBlock>(HoldBlocks, {0.0f, false})), HoldBlocks - 1);
}

TEST(SilenceGate, PeakIsTheLoudestSampleOfEitherChannel)
{
    const struct
    {
        std::vector<float> Left, Right;
        float Peak;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
        {{0.1f, -0.3f, 0.2f}, {0.0f, 0.0f, 0.0f}, 0.3f},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -0.7f}, 0.7f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSilenceGate::Peak(c.Left.data(), c.Right.data(), 3), c.Peak);
}
