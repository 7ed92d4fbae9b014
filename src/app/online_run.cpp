/*
 * Lets a command wait on the network without a window: the engine is stepped by polling, and
 * messages go to stderr while a StderrMessages lives.
 */
#include "app/online_run.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/engine/time.h"

namespace zv::app {

StderrMessages::StderrMessages() : previous_(GetMessageDialog()) {
    SetMessageDialog(this);
}

// Instances must end in reverse order of creation, or an already dead dialog is reinstalled.
StderrMessages::~StderrMessages() {
    SetMessageDialog(previous_);
}

void StderrMessages::ShowMessage(const std::string& text) {
    last = text;
    std::fprintf(stderr, "%s\n", text.c_str());
}

OnlineRun::OnlineRun()
    : engine(std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60.0), 1)),
      http(std::make_unique<net::HttpClient>(*engine)) {}

OnlineRun::~OnlineRun() {
    // Done here because `messages`, declared last, would otherwise go before the client.
    http.reset();
}

bool AwaitWallClock(Engine& engine, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        engine.Step();
        // The answers come from the network: no need to spin the fixed clock meanwhile.
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zv::app
