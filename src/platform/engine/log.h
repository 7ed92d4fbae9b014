// Levelled log lines to stderr and to a log file in the data folder. Tests add a
// sink to read what was logged.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zv::log {

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };

using Sink = std::function<void(Level, std::string_view)>;

void Write(Level level, std::string_view message);
inline void Debug(std::string_view m) {
    Write(Level::Debug, m);
}
inline void Info(std::string_view m) {
    Write(Level::Info, m);
}
inline void Warning(std::string_view m) {
    Write(Level::Warning, m);
}
inline void Error(std::string_view m) {
    Write(Level::Error, m);
}

// Lines below this level are dropped everywhere.
void SetLevel(Level level);
// Stderr output on or off (tests keep it quiet); the file and sinks still get lines.
void SetStderr(bool on);
// Lines below this level skip stderr only (the terminal gets warnings, the file everything).
void SetStderrLevel(Level level);
// Appends to this file from now on; an empty path closes it.
void SetFile(const std::filesystem::path& file);

// Returns a handle for RemoveSink.
int AddSink(Sink sink);
void RemoveSink(int handle);

const char* LevelName(Level level);

// Captures every line while alive; for tests.
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::string& text() const { return text_; }
    bool Contains(std::string_view s) const { return text_.find(s) != std::string::npos; }
    void Clear() { text_.clear(); }

  private:
    int handle_;
    std::string text_;
};

}  // namespace zv::log
