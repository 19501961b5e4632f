// The web client against an HTTPS server with a certificate made for the test: the peer must be
// trusted (through the configured CA file) and must carry the name of the host that was asked for.

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/WebClient.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using platform::http::Outcome;
using platform::http::Response;
using platform::http::WebClient;
using platform::http::WebClientOptions;

// unique_ptr calls these deleters on each way out of make(), so the early returns release the
// OpenSSL objects too.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose, which
// must not be given null. Closing also flushes the PEM text, before the server or client opens the
// files by path.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Adds one v3 extension given in the configuration syntax ("subjectAltName", "IP:127.0.0.1").
bool add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    // With no configuration database attached, the value has to be complete in itself and cannot
    // refer to a named section.
    X509V3_set_ctx_nodb(&context);
    // The same certificate stands as issuer and subject because it signs itself.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    // X509_add_ext stores a copy, -1 meaning at the end, so the local extension is freed whether
    // or not the call succeeded.
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A scratch folder holding a self-signed certificate for the address 127.0.0.1 only, and its key.
class TestCertificate {
  public:
    // make() writes into dir_, so dir_ must stay declared ahead of ok_: members are built in order
    // of declaration, not in the order of this list.
    TestCertificate() : ok_(make()) {}
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] std::filesystem::path cert_file() const { return dir_.path() / "cert.pem"; }
    [[nodiscard]] std::filesystem::path key_file() const { return dir_.path() / "key.pem"; }

  private:
    // Reports failure by its result instead of throwing, so that the test can assert on ok()
    // before anything uses the files.
    bool make() const {
        std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
        std::unique_ptr<X509, CertFree> cert(X509_new());
        if (!key || !cert) {
            return false;
        }
        // The version field counts from zero: 2 means v3, the version that may carry extensions.
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        // Validity begins an hour in the past, so the certificate already counts as valid when the
        // first handshake checks it.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_set_pubkey(cert.get(), key.get());
        // This pointer belongs to the certificate and must not be freed here.
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("delvora test"), -1, -1,
                                   0);
        // Copying the subject into the issuer makes the certificate self-issued.
        X509_set_issuer_name(cert.get(), name);
        // The signature covers the extensions, so both are added before X509_sign, which returns
        // the signature size, or 0 on failure.
        if (!add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
            !add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1") ||
            X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
            return false;
        }
        std::unique_ptr<std::FILE, FileClose> cert_out(std::fopen(cert_file().c_str(), "w"));
        std::unique_ptr<std::FILE, FileClose> key_out(std::fopen(key_file().c_str(), "w"));
        // The key is written with no cipher and no passphrase, so the server can load it
        // unattended.
        return cert_out && key_out && PEM_write_X509(cert_out.get(), cert.get()) == 1 &&
               PEM_write_PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                    nullptr) == 1;
    }

    platform::testing::TempDir dir_{"delvora-tls"};
    bool ok_ = false;
};

// An HTTPS server on 127.0.0.1 at a port the system picks, for the length of a test.
class LoopbackHttpsServer {
  public:
    // The certificate files must exist already, since SSLServer loads them as it is constructed.
    // The route is registered before the thread starts, so no request can arrive ahead of it.
    explicit LoopbackHttpsServer(const TestCertificate& certificate)
        : server_(certificate.cert_file().c_str(), certificate.key_file().c_str()) {
        server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("response:secure", "text/plain");
        });
        if (server_.is_valid()) {
            // Binding here, not in the thread, makes the port known when the constructor returns.
            // On failure port_ is not positive, ok() is false and no thread is started.
            port_ = server_.bind_to_any_port("127.0.0.1");
        }
        if (port_ > 0) {
            thread_ = std::thread([this] { server_.listen_after_bind(); });
        }
    }
    ~LoopbackHttpsServer() {
        if (thread_.joinable()) {
            // stop() has no effect on a server that is not running yet, and join() would then wait
            // for ever, as when a test ends right after construction.
            while (!server_.is_running()) {
                std::this_thread::yield();
            }
            server_.stop();
            thread_.join();
        }
    }
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    [[nodiscard]] bool ok() const { return port_ > 0; }
    [[nodiscard]] int port() const { return port_; }

  private:
    httplib::SSLServer server_;
    int port_ = -1;
    std::thread thread_;
};

// Drives the client by hand until the request is done. If each wait lasts its full 20 ms, 10,000
// turns make 200 s, far beyond the 10 s total timeout set below, so nullopt means a request that
// never completed.
std::optional<Response> get(WebClient& web, const std::string& url) {
    auto pending = web.get(url);
    for (int i = 0; i < 10'000 && !pending.completion->done(); ++i) {
        web.wait(20ms);
    }
    if (!pending.completion->done()) {
        return std::nullopt;
    }
    return pending.completion->take();
}

TEST(WebClientTls, TrustsOnlyAKnownPeerCarryingTheHostName) {
    TestCertificate certificate;
    ASSERT_TRUE(certificate.ok());
    LoopbackHttpsServer server(certificate);
    ASSERT_TRUE(server.ok());
    const std::string port = std::to_string(server.port());

    struct Case {
        const char* what;
        bool with_ca_file;
        std::string url;
        Outcome outcome;
    };
    const std::vector<Case> cases{
        {"the peer is trusted through the CA file and named for the address", true,
         "https://127.0.0.1:" + port + "/ok", Outcome::Success},
        {"without the CA file the peer is unknown", false, "https://127.0.0.1:" + port + "/ok",
         Outcome::ConnectionError},
        {"a trusted peer whose certificate names another host", true,
         "https://localhost:" + port + "/ok", Outcome::ConnectionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WebClientOptions options;
        options.connect_timeout = 5s;
        options.total_timeout = 10s;
        if (c.with_ca_file) {
            options.ca_file = certificate.cert_file();
        }
        // A new client for each case keeps connections and trust settings from carrying over to
        // the next one.
        WebClient web(options);
        const auto reply = get(web, c.url);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->outcome, c.outcome) << reply->error;
        if (c.outcome == Outcome::Success) {
            EXPECT_EQ(reply->body, "response:secure");
        } else {
            // Refused for the certificate, not for want of a connection.
            EXPECT_NE(reply->error.find("SSL"), std::string::npos) << reply->error;
            EXPECT_TRUE(reply->body.empty());
        }
    }
}

}  // namespace
