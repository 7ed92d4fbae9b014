/*
 * Runs an HTTPS server with a certificate made on the spot and checks that the client accepts it
 * only when told to. The same server and URL serve two clients in turn: the first has no knowledge
 * of the certificate and must fail, the second names it as its CA file and must get the page. The
 * server loops on its own thread while the test steps engine frames until each task is done.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/net/http.h"
#include "platform/os/settings.h"
#include "tests/support/temp_dir.h"

namespace zv::net {
namespace {

// A self-signed certificate for 127.0.0.1, made fresh for the test.
struct SelfSigned {
    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // The version field counts from zero, so 2 means X.509 version 3, the one that allows
        // extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago until an hour from now, so a start time rounded to seconds
        // cannot lie in the future.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Subject and issuer are the same name, and the key that signs is the certificate's own:
        // that makes it self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // The alternative name is what the address in the URL is matched against; CA:TRUE lets the
        // same certificate stand as the authority in the CA file.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers the fields and extensions set above.
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    void WritePem(const std::filesystem::path& file) const {
        std::FILE* f = std::fopen(file.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

TEST(HttpTls, AnUntrustedCertificateIsAConnectionErrorAndATrustedOneWorks) {
    SelfSigned id;
    testing::TempDir dir;
    id.WritePem(dir / "ca.pem");
    httplib::SSLServer server(id.cert, id.key);
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    std::string url = "https://127.0.0.1:" + std::to_string(port) + "/hello";

    Settings::Reset();
    Engine engine;
    {
        HttpClient http(engine);
        Task<HttpResponse> t = http.Get(url);
        ASSERT_TRUE(engine.RunUntil([&] { return t.IsDone(); }, 50'000'000));
        EXPECT_EQ(t.Result().result, HttpResult::ConnectionError)
            << "verification must refuse a self-signed peer";
    }
    {
        HttpOptions trusting = HttpOptions::FromSettings();
        trusting.caFile = (dir / "ca.pem").string();
        HttpClient http(engine, trusting);
        Task<HttpResponse> t = http.Get(url);
        ASSERT_TRUE(engine.RunUntil([&] { return t.IsDone(); }, 50'000'000));
        EXPECT_EQ(t.Result().result, HttpResult::Success) << t.Result().error;
        EXPECT_EQ(t.Result().body, "secure");
    }
    // Stopping makes listen_after_bind return, without which the join would not end.
    server.stop();
    thread.join();
}

}  // namespace
}  // namespace zv::net
