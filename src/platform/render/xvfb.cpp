/*
 * Runs an Xvfb child process and learns its display number through a pipe. Start forks and execs
 * the server, waits for the number, then sets the environment variables that X11, SDL and Mesa
 * read, so it must run before a window is opened. The returned object owns the child, and
 * destroying it stops the server.
 */
#include "platform/render/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zv {

std::unique_ptr<XvfbDisplay> XvfbDisplay::Start(std::string* why, int width, int height) {
    auto fail = [&](const std::string& reason) -> std::unique_ptr<XvfbDisplay> {
        if (why)
            *why = reason;
        return nullptr;
    };
    int fds[2];
    if (pipe(fds) != 0)
        return fail("no pipe for Xvfb");
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(fds[1]);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return fail("cannot fork for Xvfb");
    }
    if (pid == 0) {
        close(fds[0]);
        // Quiet: Xvfb's start-up chatter is not the test's output.
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // -displayfd picks a free display and writes its number to the pipe once ready.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", "+extension", "GLX", static_cast<char*>(nullptr));
        // Reached when exec failed. _exit skips the exit handlers and stdio buffers copied from
        // the parent; the 127 is what the wait loop tests for.
        _exit(127);
    }
    // The parent must drop its write end, or read would never report end of file after the child
    // dies.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads until the newline after the number, for at most 15 s in all.
    for (int waited = 0; waited < 15000;) {
        // Every round counts as a full 250 ms, even when a byte is ready at once, so 15000 allows
        // 60 rounds; the answer "12" and its newline use three.
        int r = poll(&p, 1, 250);
        waited += 250;
        if (r < 0)
            break;
        if (r == 0) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                close(fds[0]);
                return fail(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                ? "Xvfb is not installed (package xvfb)"
                                : "Xvfb exited at start");
            }
            continue;
        }
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0)
            break;
        if (c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return fail("Xvfb did not report a display in time");
    }
    std::string name = ":" + number;
    // A last argument of 1 replaces an existing value; the 0 on the two Mesa variables keeps one
    // the caller has set.
    setenv("DISPLAY", name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // Mesa's llvmpipe gives OpenGL 3.3 core without a GPU.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return std::unique_ptr<XvfbDisplay>(new XvfbDisplay(pid, name));
}

XvfbDisplay::~XvfbDisplay() {
    kill(pid_t(pid_), SIGTERM);
    // Reaps the child, which would otherwise stay behind as a zombie.
    waitpid(pid_t(pid_), nullptr, 0);
}

}  // namespace zv
