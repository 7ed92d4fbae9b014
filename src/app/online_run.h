// What the headless online commands share: a fixed-clock engine with the HTTP client, and a
// wait for the level service's answers.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "core/messages.h"
#include "platform/engine/engine.h"
#include "platform/net/http.h"

namespace zv::app {

// The player's messages of a headless command, on stderr.
class StderrMessages : public MessageDialog {
  public:
    StderrMessages();
    ~StderrMessages() override;
    void ShowMessage(const std::string& text) override;
    std::string last;

  private:
    MessageDialog* previous_;
};

// Steps `engine` until `done` holds or two minutes of wall time pass; false then.
bool AwaitWallClock(Engine& engine, const std::function<bool()>& done);

struct OnlineRun {
    OnlineRun();
    ~OnlineRun();
    std::unique_ptr<Engine> engine;
    std::unique_ptr<net::HttpClient> http;
    StderrMessages messages;

    bool Await(const std::function<bool()>& done) { return AwaitWallClock(*engine, done); }
};

}  // namespace zv::app
