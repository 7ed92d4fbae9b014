// Reading a whole file that must be an ordinary one of bounded size: a device, a FIFO or a
// folder is refused without blocking, and the size is checked before a byte is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zv {

enum class FileProblem { None, Missing, NotRegular, TooLarge, Unreadable };

struct FileText {
    std::optional<std::string> bytes;  // set on success
    FileProblem problem = FileProblem::None;
    std::string error;  // names the file and the fault
};

FileText ReadRegularFile(const std::filesystem::path& path, size_t maxBytes);
// The same, into `bytes`, reusing its storage (for callers that read many files); `error` names
// the file and the fault. `bytes` is unspecified after a failure.
FileProblem ReadRegularFileInto(const std::filesystem::path& path, size_t maxBytes,
                                std::vector<uint8_t>& bytes, std::string& error);

}  // namespace zv
