// Option gates: the split planes in the second half of a song where the player picks one of
// two arithmetic operations on the diamonds collected so far. Which notes become gates, what
// each gate offers, and what a choice does to a diamond count.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/random.h"
#include "platform/midi/event.h"
#include "track/gate_operation.h"
#include "track/track_layout.h"

namespace zv {

const char* OperationTypeName(OperationType type);

// A gate's kind names its two halves: one lowers the diamond count, one raises it.
enum class OptionType : int { LNHP = 0, LNLP = 1, HNHP = 2, HNLP = 3 };

// The gates of the level being played. Drawn afresh by every layout and read by that level's
// gate planes, so it is one shared table; Reset() brings it back to "never drawn".
class MathOperation {
  public:
    static constexpr size_t kGatesPerLevel = 4;
    static const std::array<std::array<OptionType, kGatesPerLevel>, 5> optionVariations;

    static inline std::vector<OptionType> options;
    static inline std::vector<OperationPair> operations;  // pair k: the k-th gate in song order

    // Picks the level's gate sequence and draws a pair for each gate.
    static void RehashOperations(Random& random);
    // Two different operations from the classes the kind names, in random order.
    static OperationPair GetRandomOperation(OptionType type, Random& random);
    // One operation of a class: "LP", "HP", "LN" or "HN"; any other name gives a small Add.
    static Operation GetOperation(std::string_view className, Random& random);
    static void Reset();

    // The pair of the gate on the note with `index`, by its place among `optionNotes` (sorted
    // by Index); none for a note that is not a gate or a gate beyond the drawn pairs.
    static std::optional<OperationPair> PairOf(const std::vector<midi::NoteEvent>& optionNotes,
                                               int32_t index);
};

// What `value` diamonds become under `op`; never negative for a subtraction.
int32_t GetOperationResult(int32_t value, const Operation& op);

// Chooses up to `count` gate notes among `triples`: in the second half of the song, on the
// notes with the most room around them, no two within 2 seconds. Appends them to
// `optionNoteEvents`, which ends sorted by Index.
void GenerateOptionsEvents(const std::vector<NoteTriple>& triples, size_t count, double durationMs,
                           std::vector<midi::NoteEvent>& optionNoteEvents);

}  // namespace zv
