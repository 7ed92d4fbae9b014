// Fuzzes the level service's request parsing: the HTTP/1.1 parser with the service's limits,
// the target's decoding, and what is printed of it. A parsed request is handed on whole;
// nothing read may throw or print a control character.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/http_server.h"
#include "server/requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zv::server;
    HttpOptions options;
    options.maxBodyBytes = 4096;
    options.maxHeaderBytes = 2048;
    int status = 0;
    std::string why;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto req = ParseRequest(bytes, options, status, why);
    if (!req) {
        if (status != 400 && status != 413 && status != 431)
            std::abort();
        return 0;
    }
    if (req->body.size() > options.maxBodyBytes)
        std::abort();
    for (const std::string& text : {req->path, req->target, req->method}) {
        for (char c : Printable(text))
            if (static_cast<unsigned char>(c) < 0x20)
                std::abort();
    }
    for (const auto& [k, v] : req->params)
        (void)CheckLevelId(v);
    zv::ScoreInfo score;
    (void)ParseScore(req->body, score);
    std::string secret;
    (void)ReadUserSecret(req->body, secret);
    return 0;
}
