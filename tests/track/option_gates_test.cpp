/*
 * Checks how a gate's arithmetic, its random pairs of operations and its choice of notes behave.
 * Random draws come from seeded generators, so the outcomes repeat from run to run. The current
 * gate table lives in statics of MathOperation, which RehashOperations fills and Reset empties, so
 * a test that needs an earlier table must copy it before the next draw. Notes for gates are judged
 * through triples that refer to a previous, a current and a next note held in a file-wide deque.
 */
#include "track/option_gates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>

namespace zv {
namespace {

using T = OperationType;

// Results are cut toward zero, not rounded: 7 / 1.3 = 5.38 gives 5, 4 + 2.9 = 6.9 gives 6 and 11 x
// 1.5 = 16.5 gives 16. A subtraction that would go below zero, 3 - 5, stops at 0.
TEST(GateArithmetic, ResultsTruncateAndNeverGoNegative) {
    struct Case {
        int32_t value;
        Operation op;
        int32_t expected;
    } cases[] = {
        {3, {T::Subtract, 5}, 0},  // more than the player has
        {7, {T::Divide, 1.3f}, 5},     {7, {T::Multiply, 1.3f}, 9}, {10, {T::Divide, 2}, 5},
        {4, {T::Add, 2.9f}, 6},        {10, {T::Subtract, 2}, 8},   {0, {T::Multiply, 2}, 0},
        {11, {T::Multiply, 1.5f}, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOperationResult(c.value, c.op), c.expected)
            << c.value << " " << OperationTypeName(c.op.type) << " " << c.op.amount;
}

bool Lowers(const Operation& o) {
    return o.type == T::Subtract || o.type == T::Divide;
}

// The loop runs through the four kinds in turn, 100 draws each. In each pair exactly one half must
// lower the count, and the kind decides from which set of amounts the loss and the gain are taken.
TEST(GatePairs, HalvesDifferAndEachKindOffersOneLossAndOneGain) {
    Random random(3);
    // Amounts are looked up by exact float equality, so these literals must have the same float
    // values as the table's. 2 belongs to both sets, so it fits a low and a high half alike.
    const std::set<float> low{2, 3, 5, 8, 10, 1.2f, 1.3f},
        high{12, 15, 20, 1.4f, 1.5f, 1.6f, 1.8f, 2};
    int swapped = 0;
    for (int i = 0; i < 400; ++i) {
        const OptionType kind = OptionType(i % 4);
        const auto [left, right] = MathOperation::GetRandomOperation(kind, random);
        // Fatal, because the two lines below name one half the loss and the other the gain, which
        // means nothing if both go the same way.
        ASSERT_NE(Lowers(left), Lowers(right));
        const Operation& loss = Lowers(left) ? left : right;
        const Operation& gain = Lowers(left) ? right : left;
        const bool highLoss = kind == OptionType::HNHP || kind == OptionType::HNLP;
        const bool highGain = kind == OptionType::LNHP || kind == OptionType::HNHP;
        EXPECT_TRUE((highLoss ? high : low).count(loss.amount)) << loss.amount;
        EXPECT_TRUE((highGain ? high : low).count(gain.amount)) << gain.amount;
        // Counts the pairs with the loss on the right. A fair toss gives about 200 of 400 with a
        // standard deviation of 10, so the bounds of 100 and 300 leave a wide margin.
        swapped += Lowers(right);
    }
    // The order is a coin toss, so both halves see losses.
    EXPECT_GT(swapped, 100);
    EXPECT_LT(swapped, 300);

    // A kind outside the table offers two small gains, never the same one twice.
    for (int i = 0; i < 200; ++i) {
        const auto [a, b] = MathOperation::GetRandomOperation(OptionType(9), random);
        EXPECT_FALSE(Lowers(a) || Lowers(b));
        EXPECT_FALSE(a.type == b.type && a.amount == b.amount);
    }
    // An unknown code falls back to an addition.
    EXPECT_EQ(MathOperation::GetOperation("??", random).type, T::Add);
}

TEST(GatePairs, ReshuffleTakesATableRowAndASeedRepeatsIt) {
    // Flattens the four static pairs into eight (type, amount) entries, left half first, so that
    // two draws can be compared as plain values.
    auto draw = [](uint64_t seed) {
        Random random(seed);
        MathOperation::RehashOperations(random);
        std::vector<std::pair<int, float>> out;
        for (const auto& [a, b] : MathOperation::operations)
            out.insert(out.end(), {{int(a.type), a.amount}, {int(b.type), b.amount}});
        return out;
    };
    const auto first = draw(5);
    // A copy, since the second draw below overwrites the static.
    const auto options = MathOperation::options;
    ASSERT_EQ(MathOperation::operations.size(), 4u);
    const auto& rows = MathOperation::optionVariations;
    // The four-iterator form of std::equal compares lengths as well, so the chosen options must be
    // one whole row of the table in the same order.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
        return std::equal(row.begin(), row.end(), options.begin(), options.end());
    }));
    EXPECT_EQ(draw(5), first);
    MathOperation::Reset();
    EXPECT_TRUE(MathOperation::operations.empty());
    EXPECT_TRUE(MathOperation::options.empty());
}

// The notes the triples below refer to; a deque keeps their addresses as it grows.
std::deque<midi::NoteEvent> tripleNotes;

// Builds the gaps that decide a note's room: the middle note gets the index the tests read back,
// while its neighbours matter just for their times. The triple refers to notes in the deque, which
// must therefore outlive it.
NoteTriple Triple(int32_t index, float previousMs, float ms, float nextMs) {
    midi::NoteEvent& previous = tripleNotes.emplace_back();
    previous.RealTime = previousMs;
    midi::NoteEvent& note = tripleNotes.emplace_back();
    note.RealTime = ms;
    note.Index = index;
    midi::NoteEvent& next = tripleNotes.emplace_back();
    next.RealTime = nextMs;
    return {previous, note, next};
}

std::vector<int32_t> Indices(const std::vector<midi::NoteEvent>& notes) {
    std::vector<int32_t> out;
    for (const auto& n : notes)
        out.push_back(n.Index);
    return out;
}

// Half of 40000 ms is 20000, so note 1 is out despite its room of 6000 x 20000. Notes 10 and 11
// come close, 500 x 1000 = 500000 against 499 x 1001 = 499499, which puts 10 first and lets it
// shut out 11. The chosen gates come back in song order, not in order of room.
TEST(GateNotes, TwoSecondsApartInTheSecondHalfWithTheMostRoomFirst) {
    const double duration = 40000;
    // Room (gap before x gap after) decides the order; 10 and 11 are 1999 ms apart, 12 and
    // 13 exactly 2000.
    const std::vector<NoteTriple> triples{
        Triple(1, 4000, 10000, 30000),  // first half: never a gate, however roomy
        Triple(10, 20500, 21000, 22000), Triple(11, 22500, 22999, 24000),
        Triple(12, 26000, 27000, 28000), Triple(13, 28500, 29000, 31000),
        Triple(14, 35000, 35100, 35200),
    };
    std::vector<midi::NoteEvent> gates;
    GenerateOptionsEvents(triples, 4, duration, gates);
    // By room: 12 and 13 (1e6 each, song order on the tie), 10, 11, 14; 11 is rejected
    // beside 10, 13 is not beside 12.
    EXPECT_EQ(Indices(gates), (std::vector<int32_t>{10, 12, 13, 14}));

    // With two gates wanted, the two roomiest notes take both places and 10 is no longer reached.
    gates.clear();
    GenerateOptionsEvents(triples, 2, duration, gates);
    EXPECT_EQ(Indices(gates), (std::vector<int32_t>{12, 13}));
}

}  // namespace
}  // namespace zv
