/*
 * Hands web addresses and shipped pages to the desktop's xdg-open, refusing what fails its checks
 * before any process starts. OpenPage picks the route: OpenUrl checks the text of an address,
 * while OpenAssetPage resolves a path on disk and turns it into a file address. Both end in one
 * replaceable launcher, which is Spawn until SetLauncher changes it.
 */
#include "platform/os/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"

extern char** environ;

namespace zv::os {
namespace {

// The char pointers borrow argv's strings, and argv must hold at least the program name. True
// means the process started; its exit status is dropped.
bool Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    // The opener returns quickly; reap it without holding up the frame.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

Launcher& launcher() {
    static Launcher l = Spawn;
    return l;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f)
            return false;
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    size_t rest;
    if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else
        return false;
    size_t end = url.find_first_of("/?#", rest);
    std::string authority =
        url.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
    size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host[0] != ':';
}

bool OpenUrl(const std::string& url) {
    if (!IsWebAddress(url)) {
        log::Warning("browser: not opening \"" + url +
                     "\": only http and https addresses are opened");
        return false;
    }
    if (!launcher()({"xdg-open", url})) {
        log::Error("browser: could not start xdg-open");
        return false;
    }
    return true;
}

bool OpenAssetPage(const std::string& relative) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(paths::AssetDir(), ec);
    const fs::path page = fs::weakly_canonical(paths::AssetDir() / relative, ec);
    // Compares whole path components, so root /g/assets rejects /g/assets2/a.html, which a text
    // prefix would let in. A `relative` that climbs out with ".." stops short of root.end().
    const auto [end, at] = std::mismatch(root.begin(), root.end(), page.begin(), page.end());
    if (ec || relative.empty() || end != root.end() || !fs::is_regular_file(page, ec)) {
        log::Warning("browser: no page \"" + relative + "\" in the game's files");
        return false;
    }
    // Every byte outside the unreserved set and "/" is escaped: the address stays one word.
    std::string url = "file://";
    // unsigned char keeps bytes from 0x80 up within two hex digits: a space becomes %20, a 0xC3
    // byte %C3.
    for (unsigned char c : page.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    if (!launcher()({"xdg-open", url})) {
        log::Error("browser: could not start xdg-open");
        return false;
    }
    return true;
}

// A non-empty address that is refused does not fall back to the shipped page.
bool OpenPage(const std::string& address, const std::string& shippedPage) {
    return address.empty() ? OpenAssetPage(shippedPage) : OpenUrl(address);
}

void SetLauncher(Launcher l) {
    // Never stores an empty function, so callers can invoke launcher() without a check.
    launcher() = l ? std::move(l) : Launcher(Spawn);
}

}  // namespace zv::os
