// Heap use of a benchmark: every operator new of the process is counted, with the
// bytes it holds now and the most it has held since the last ResetPeak.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zv::bench {

uint64_t Allocations();
size_t LiveBytes();
size_t PeakBytes();
void ResetPeak();

}  // namespace zv::bench
