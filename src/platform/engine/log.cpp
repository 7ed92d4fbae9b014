/*
 * Sends each accepted message to stderr, to an open file and to the registered sinks, using one
 * shared state behind one mutex. Write holds that mutex while the sinks run, so a sink must not
 * log, change settings or add and remove sinks itself: the mutex is not recursive.
 */
#include "platform/engine/log.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

namespace zv::log {
namespace {

struct State {
    std::mutex mutex;  // platform threads (HTTP, audio) log too
    Level level = Level::Info;
    bool toStderr = true;
    Level stderrLevel = Level::Debug;
    std::ofstream file;
    std::map<int, Sink> sinks;
    int nextHandle = 1;
};

State& state() {
    // Built on first use, so logging also works from the constructors of other static objects.
    static State s;
    return s;
}

}  // namespace

const char* LevelName(Level level) {
    switch (level) {
        case Level::Debug:
            return "debug";
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "?";
}

void Write(Level level, std::string_view message) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (level < s.level)
        return;
    // The length is passed explicitly because a string_view need not end in a zero byte.
    if (s.toStderr && level >= s.stderrLevel)
        std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), int(message.size()), message.data());
    if (s.file.is_open()) {
        s.file << '[' << LevelName(level) << "] " << message << '\n';
        // Flushing each line keeps the file current if the program stops abruptly.
        s.file.flush();
    }
    for (auto& [_, sink] : s.sinks)
        sink(level, message);
}

void SetLevel(Level level) {
    std::lock_guard lock(state().mutex);
    state().level = level;
}

void SetStderr(bool on) {
    std::lock_guard lock(state().mutex);
    state().toStderr = on;
}

void SetStderrLevel(Level level) {
    std::lock_guard lock(state().mutex);
    state().stderrLevel = level;
}

void SetFile(const std::filesystem::path& file) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open())
        s.file.close();
    if (file.empty())
        return;
    // With an error code a failure here does not throw. If the file then cannot be opened, Write
    // skips it and the other outputs go on.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    s.file.open(file, std::ios::app);
}

int AddSink(Sink sink) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Handles are not reused, so removing an old one cannot take away a newer sink.
    int h = s.nextHandle++;
    s.sinks.emplace(h, std::move(sink));
    return h;
}

void RemoveSink(int handle) {
    std::lock_guard lock(state().mutex);
    state().sinks.erase(handle);
}

Capture::Capture()
    : handle_(AddSink([this](Level l, std::string_view m) {
          text_ += LevelName(l);
          text_ += ": ";
          text_ += m;
          text_ += '\n';
      })) {}

// RemoveSink waits for a Write in progress, so no sink call can reach `text_` once it is
// destroyed.
Capture::~Capture() {
    RemoveSink(handle_);
}

}  // namespace zv::log
