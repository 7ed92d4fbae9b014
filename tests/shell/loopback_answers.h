// A loopback HTTP peer for the shell's tests: plain sockets, one answer per request.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace zv::testing {

// Answers each request on a loopback port with the next of `bodies` (404 once they run out),
// keeping the request lines.
class LoopbackAnswers {
  public:
    explicit LoopbackAnswers(std::vector<std::string> bodies) : bodies_(std::move(bodies)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port was left at zero, so the system picks a free one at bind and getsockname writes
        // it back into the address. ADD_FAILURE is used because a fatal assertion cannot return
        // from a constructor.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no loopback socket";
        port_ = ntohs(a.sin_port);
        // One thread serves one connection at a time, so the n-th accepted connection gets the
        // n-th body.
        thread_ = std::thread([this] {
            for (size_t n = 0;; ++n) {
                // Fails once the destructor shuts the socket down, which is how the loop ends.
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0)
                    return;
                char buf[2048];
                std::string request;
                // Reads up to the blank line that ends the headers; a peer that closes early still
                // uses up an answer.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    ssize_t got = read(c, buf, sizeof buf);
                    if (got <= 0)
                        break;
                    request.append(buf, size_t(got));
                }
                // Stored before the reply is written, so a client that has its answer finds its
                // line already kept.
                lines.push_back(request.substr(0, request.find("\r\n")));
                const bool have = n < bodies_.size();
                const std::string body = have ? bodies_[n] : "";
                const std::string answer = std::string("HTTP/1.1 ") +
                                           (have ? "200 OK" : "404 Not Found") +
                                           "\r\nContent-Length: " + std::to_string(body.size()) +
                                           "\r\nConnection: close\r\n\r\n" + body;
                (void)!write(c, answer.data(), answer.size());
                close(c);
            }
        });
    }
    // The thread must be joined before the members it uses are destroyed; destroying it unjoined
    // would end the process.
    ~LoopbackAnswers() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    // The path needs its leading slash, as it is put straight after the port.
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> lines;

  private:
    std::vector<std::string> bodies_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace zv::testing
