// The local CA and server certificate: made once, kept private, reused, and
// good enough for a verifying TLS client to accept for 127.0.0.1 and localhost.

#include "service_fixture.h"
#include "tls_material.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace vxgo::service::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that two results compare byte for byte; a file that cannot be opened
// gives an empty string.
std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mask drops the file type bits: a regular file with st_mode 0100600 gives 0600.
mode_t mode_of(const fs::path &p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// The caller owns the result and frees it with X509_free. Null means that the file was missing or
// held no PEM certificate.
X509 *load(const fs::path &p) {
  FILE *f = std::fopen(p.c_str(), "r");
  if (!f) return nullptr;
  X509 *x = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return x;
}

TEST(TlsMaterial, LeafChainsToCaForLoopbackNames) {
  TempDir dir;
  const TlsFiles files = ensure_tls_material(dir.path() / "tls");
  EXPECT_EQ(mode_of(files.server_key), 0600u);
  EXPECT_EQ(mode_of(dir.path() / "tls" / "ca-key.pem"), 0600u);

  X509 *ca = load(files.ca_cert);
  X509 *leaf = load(files.server_cert);
  ASSERT_TRUE(ca && leaf);
  X509_STORE *store = X509_STORE_new();
  // The store takes its own reference, so `ca` is still freed separately below.
  X509_STORE_add_cert(store, ca);
  X509_STORE_CTX *ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, nullptr);
  // With this purpose set, verification also fails for a leaf that may not act as a TLS server,
  // not only for a broken chain.
  X509_VERIFY_PARAM_set_purpose(X509_STORE_CTX_get0_param(ctx), X509_PURPOSE_SSL_SERVER);
  EXPECT_EQ(X509_verify_cert(ctx), 1) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
  EXPECT_EQ(X509_check_host(leaf, "localhost", 0, 0, nullptr), 1);
  // Addresses are matched against the certificate's IP entries, which the host name check above
  // does not cover.
  EXPECT_EQ(X509_check_ip_asc(leaf, "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_ip_asc(leaf, "::1", 0), 1);
  // No match is 0 and an internal error is negative, so anything but 1 counts as not accepted.
  EXPECT_NE(X509_check_host(leaf, "example.com", 0, 0, nullptr), 1);
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  X509_free(ca);
  X509_free(leaf);
}

TEST(TlsMaterial, ReusedOnLaterStartsAndLeafRenewedUnderTheSameCa) {
  TempDir dir;
  const TlsFiles first = ensure_tls_material(dir.path());
  // The contents are kept, not the paths, because later calls write to the same directory.
  const std::string ca = slurp(first.ca_cert);
  const std::string leaf = slurp(first.server_cert);

  const TlsFiles again = ensure_tls_material(dir.path());
  EXPECT_EQ(slurp(again.ca_cert), ca);
  EXPECT_EQ(slurp(again.server_cert), leaf);

  // A lost server key: a new leaf, the CA clients already trust stays.
  fs::remove(first.server_key);
  const TlsFiles renewed = ensure_tls_material(dir.path());
  EXPECT_EQ(slurp(renewed.ca_cert), ca);
  EXPECT_NE(slurp(renewed.server_cert), leaf);
}

class TlsClient : public ServiceFixture {};

TEST_F(TlsClient, VerifyingClientAcceptsOnlyWithTheServicesCa) {
  const Reply ok = get("/api/v1/brand?subdomain=brisano");
  EXPECT_EQ(ok.status, 200);

  // Another service's CA must not vouch for this one.
  TempDir other;
  const TlsFiles foreign = ensure_tls_material(other.path());
  httplib::Client c(service_->base_url());
  c.set_ca_cert_path(foreign.ca_cert.c_str());
  c.enable_server_certificate_verification(true);
  const auto r = c.Get("/api/v1/brand?subdomain=brisano");
  EXPECT_FALSE(r);
  // Checking the error kind keeps a refused connection or a timeout from passing as a rejected
  // certificate.
  EXPECT_EQ(r.error(), httplib::Error::SSLServerVerification);
}

}  // namespace
}  // namespace vxgo::service::testing
