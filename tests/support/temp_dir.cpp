/*
 * Gives tests a uniquely named folder that is removed with its owner, and finds and reads files.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zv::testing {

TempDir::TempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the unique name over the X's in place, so tmpl is the path only afterwards.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create a temp dir");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // A failed removal lands in the error code, since a destructor must not throw.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path SourceDir() {
    if (const char* s = std::getenv("ZORVANE_SOURCE_DIR"))
        return s;
    return std::filesystem::current_path();
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace zv::testing
