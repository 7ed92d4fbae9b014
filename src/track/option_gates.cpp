/*
 * Builds the left/right choices of the option gates and picks the notes that carry them.
 * RehashOperations draws one row of option kinds and turns each kind into a pair of operations,
 * while GenerateOptionsEvents separately selects the gate notes. PairOf joins the two by position,
 * so the k-th selected note gets the k-th pair. GetOperationResult then applies an operation to a
 * whole number.
 */
#include "track/option_gates.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zv {

// A type with no name yields an empty string, not null.
const char* OperationTypeName(OperationType type) {
    return NameOf(type).value_or("").data();
}

namespace {

using O = OptionType;

// The tolerance grows with the larger magnitude; the tiny floor lets two zeros compare equal under
// the strict less-than.
bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), FLT_MIN * 8);
}

template <size_t N>
Operation Draw(OperationType type, const float (&amounts)[N], Random& random) {
    // Relies on Range leaving out its upper bound, since index N would be past the array.
    return {type, amounts[size_t(random.Range(0, int(N)))]};
}

bool Heads(Random& random) {
    return random.Value() > 0.5;
}

}  // namespace

const std::array<std::array<OptionType, MathOperation::kGatesPerLevel>, 5>
    MathOperation::optionVariations = {{
        {O::HNHP, O::LNLP, O::LNLP, O::HNLP},
        {O::HNLP, O::LNLP, O::HNLP, O::HNLP},
        {O::LNLP, O::HNHP, O::HNLP, O::HNLP},
        {O::LNHP, O::LNLP, O::HNLP, O::HNLP},
        {O::LNLP, O::HNHP, O::LNLP, O::HNHP},
    }};

// Replaces both lists together so that options[k] stays the kind from which operations[k] was
// drawn.
void MathOperation::RehashOperations(Random& random) {
    const auto& row = optionVariations[size_t(random.Range(0, int(optionVariations.size())))];
    options.assign(row.begin(), row.end());
    operations.clear();
    for (OptionType kind : options)
        operations.push_back(GetRandomOperation(kind, random));
}

OperationPair MathOperation::GetRandomOperation(OptionType type, Random& random) {
    std::string_view a = "LP", b = "LP";
    switch (type) {
        case O::LNHP:
            a = "LN", b = "HP";
            break;
        case O::LNLP:
            a = "LN", b = "LP";
            break;
        case O::HNHP:
            a = "HN", b = "HP";
            break;
        case O::HNLP:
            a = "HN", b = "LP";
            break;
    }
    const Operation first = GetOperation(a, random);
    Operation second = GetOperation(b, random);
    // The four listed kinds pair a loss with a gain, so their types already differ. Only the LP/LP
    // fallback can draw the same operation twice, which would leave nothing to choose.
    while (second.type == first.type && Approximately(second.amount, first.amount))
        second = GetOperation(b, random);
    // Swaps the sides at random so that the gain can't be told by its position.
    if (Heads(random))
        return {first, second};
    return {second, first};
}

Operation MathOperation::GetOperation(std::string_view className, Random& random) {
    static constexpr float kLowSteps[] = {2, 3, 5, 8, 10};
    static constexpr float kLowFactors[] = {1.2f, 1.3f};
    static constexpr float kHighSteps[] = {12, 15, 20};
    static constexpr float kHighFactors[] = {1.4f, 1.5f, 1.6f, 1.8f, 2};
    using T = OperationType;
    if (className == "LP")
        return Heads(random) ? Draw(T::Add, kLowSteps, random)
                             : Draw(T::Multiply, kLowFactors, random);
    if (className == "HP")
        return Heads(random) ? Draw(T::Add, kHighSteps, random)
                             : Draw(T::Multiply, kHighFactors, random);
    if (className == "LN")
        return Heads(random) ? Draw(T::Subtract, kLowSteps, random)
                             : Draw(T::Divide, kLowFactors, random);
    if (className == "HN")
        return Heads(random) ? Draw(T::Subtract, kHighSteps, random)
                             : Draw(T::Divide, kHighFactors, random);
    return Draw(T::Add, kLowSteps, random);
}

void MathOperation::Reset() {
    options.clear();
    operations.clear();
}

std::optional<OperationPair> MathOperation::PairOf(const std::vector<midi::NoteEvent>& optionNotes,
                                                   int32_t index) {
    for (size_t k = 0; k < optionNotes.size(); ++k)
        if (optionNotes[k].Index == index) {
            // With more notes than drawn pairs, the surplus notes get no operation.
            if (k < operations.size())
                return operations[k];
            return std::nullopt;
        }
    return std::nullopt;
}

// Fractions are cut off, not rounded: 10 divided by 1.2 gives 8, and 3 times 1.3 stays 3.
// Subtraction stops at zero, so 12 minus 20 gives 0.
int32_t GetOperationResult(int32_t value, const Operation& op) {
    switch (op.type) {
        case OperationType::Add:
            return value + int32_t(op.amount);
        case OperationType::Subtract:
            return std::max(value - int32_t(op.amount), 0);
        case OperationType::Divide:
            return int32_t(float(value) / op.amount);
        case OperationType::Multiply:
            return int32_t(op.amount * float(value));
    }
    return value;
}

void GenerateOptionsEvents(const std::vector<NoteTriple>& triples, size_t count, double durationMs,
                           std::vector<midi::NoteEvent>& optionNoteEvents) {
    std::vector<const NoteTriple*> late;
    for (const NoteTriple& t : triples)
        if (double(t.note.RealTime) > durationMs / 2)
            late.push_back(&t);
    // The room around a note: a gate needs time to read and time to choose.
    auto room = [](const NoteTriple* t) {
        // The product favours even gaps: 500 ms on both sides scores 250000, but 900 and 100 only
        // 90000.
        return (t->next.RealTime - t->note.RealTime) * (t->note.RealTime - t->previous.RealTime);
    };
    std::stable_sort(late.begin(), late.end(),
                     [&](const NoteTriple* a, const NoteTriple* b) { return room(a) > room(b); });
    for (const NoteTriple* t : late) {
        if (optionNoteEvents.size() >= count)
            break;
        // Roomier notes were taken first, so they win over close neighbours; the result may hold
        // fewer than count. Notes exactly 2000 ms apart are both allowed.
        const bool crowded = std::any_of(
            optionNoteEvents.begin(), optionNoteEvents.end(),
            [&](const auto& g) { return std::fabs(g.RealTime - t->note.RealTime) < 2000.f; });
        if (!crowded)
            optionNoteEvents.push_back(t->note);
    }
    // Selection went by room, so song order is restored here for PairOf's matching by position.
    std::sort(optionNoteEvents.begin(), optionNoteEvents.end(),
              [](const auto& a, const auto& b) { return a.Index < b.Index; });
}

}  // namespace zv
