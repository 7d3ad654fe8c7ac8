/*
 * Keeps a local certificate authority and a localhost server certificate in one directory,
 * replacing whichever fails its checks. The authority is settled first, because the leaf is
 * checked against it and signed with its key, so a new authority also forces a new leaf. Stored
 * PEM files are loaded and tested; what is missing or unusable is built in memory, signed, and
 * written out through a temporary file. Errors raised through fail() reach the caller as
 * std::runtime_error.
 */
#include "tls_material.h"

#include "crypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vxgo::service {
namespace {

namespace fs = std::filesystem;

// One deleter for several OpenSSL types: the pointer's type picks the overload, and so the
// matching free function.
struct Free {
  void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
  void operator()(X509 *p) const { X509_free(p); }
  void operator()(BIO *p) const { BIO_free(p); }
  void operator()(BIGNUM *p) const { BN_free(p); }
  void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

[[noreturn]] void fail(const std::string &what) {
  throw std::runtime_error("TLS material: " + what);
}

constexpr long kCaDays = 3650;
constexpr long kLeafDays = 397;
// A certificate with 14 days or less left counts as unusable, so a 397-day leaf is replaced at the
// first call from about day 383.
constexpr long kRenewBeforeDays = 14;

Key new_key() {
  // P-256: quick to generate, so a first start stays fast.
  Key key(EVP_EC_gen("P-256"));
  if (!key) fail("could not generate an EC key");
  return key;
}

void set_name(X509_NAME *name, const char *common_name) {
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char *>("Vorlantix GO local"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char *>(common_name), -1, -1, 0);
}

// The context lets OpenSSL derive values: "hash" is computed from the subject's public key, and
// "keyid" is read from the issuer's subject key identifier. Both must be set before the extension
// that needs them. X509_add_ext stores a copy, so ext is still freed here.
void add_ext(X509 *cert, X509 *issuer, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) {
    fail(std::string("could not add extension ") + OBJ_nid2sn(nid));
  }
}

// The result has no issuer and no signature yet. The caller sets the issuer name and adds the
// extensions before signing, since the signature covers them all.
Cert new_cert(EVP_PKEY *subject_key, const char *common_name, long days) {
  Cert cert(X509_new());
  if (!cert) fail("X509_new failed");
  // X.509 versions count from zero: 2 means v3, which extensions require.
  X509_set_version(cert.get(), 2);
  // Random positive serial, so a renewed certificate never repeats one.
  std::string serial = random_bytes(16);
  // Clears the top bit, so a first byte of 0xff becomes 0x7f and the DER integer fits 16 bytes
  // without a leading zero byte.
  serial[0] = static_cast<char>(serial[0] & 0x7f);
  std::unique_ptr<BIGNUM, Free> bn(
      BN_bin2bn(reinterpret_cast<const unsigned char *>(serial.data()), 16, nullptr));
  if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()))) {
    fail("could not set the serial number");
  }
  // An hour of slack for clocks slightly behind ours.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // Counted from now, not from notBefore, so the whole validity span is an hour longer than
  // `days`.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  X509_set_pubkey(cert.get(), subject_key);
  set_name(X509_get_subject_name(cert.get()), common_name);
  return cert;
}

std::string pem_of(const std::function<int(BIO *)> &write) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1) fail("could not encode PEM");
  char *data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the BIO, so it is copied before the BIO is freed on return.
  return std::string(data, static_cast<std::size_t>(n));
}

// Written to a temporary file first, so a crash never leaves half a key.
void write_file(const fs::path &path, const std::string &content, mode_t mode) {
  const fs::path tmp = path.string() + ".tmp";
  // The mode given to open is narrowed by the umask and ignored if the temporary file already
  // exists; fchmod then sets it exactly.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) fail("cannot write " + tmp.string());
  ::fchmod(fd, mode);
  std::size_t done = 0;
  // write may accept only part of the data, so the loop continues from the first unwritten byte.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) {
      ::close(fd);
      fail("cannot write " + tmp.string());
    }
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  fs::rename(tmp, path);
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A missing or unparsable file gives null, which the usability checks treat like an expired
// certificate: a new one is made.
Cert load_cert(const fs::path &path) {
  if (!fs::exists(path)) return nullptr;
  const std::string pem = read_file(path);
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Key load_key(const fs::path &path) {
  if (!fs::exists(path)) return nullptr;
  const std::string pem = read_file(path);
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool valid_for_days(X509 *cert, long days) {
  std::time_t when = std::time(nullptr) + days * 24 * 3600;
  // X509_cmp_time returns 0 on error, so an unreadable expiry date counts as expired.
  return X509_cmp_time(X509_get0_notAfter(cert), &when) > 0;
}

bool ca_usable(X509 *ca, EVP_PKEY *ca_key) {
  return ca && ca_key && X509_check_private_key(ca, ca_key) == 1 &&
         X509_check_ca(ca) == 1 && valid_for_days(ca, kRenewBeforeDays);
}

// The authority must already have passed ca_usable, as its pointers are not tested here. The
// signature check catches a leaf signed by an earlier authority key, even when the issuer name is
// the same.
bool leaf_usable(X509 *leaf, EVP_PKEY *leaf_key, X509 *ca, EVP_PKEY *ca_key) {
  return leaf && leaf_key && X509_check_private_key(leaf, leaf_key) == 1 &&
         X509_verify(leaf, ca_key) == 1 &&
         X509_check_issued(ca, leaf) == X509_V_OK &&
         valid_for_days(leaf, kRenewBeforeDays) &&
         X509_check_host(leaf, "localhost", 0, 0, nullptr) == 1 &&
         X509_check_ip_asc(leaf, "127.0.0.1", 0) == 1;
}

}  // namespace

TlsFiles ensure_tls_material(const fs::path &dir) {
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  TlsFiles files{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
  const fs::path ca_key_path = dir / "ca-key.pem";

  Cert ca = load_cert(files.ca_cert);
  Key ca_key = load_key(ca_key_path);
  if (!ca_usable(ca.get(), ca_key.get())) {
    ca_key = new_key();
    ca = new_cert(ca_key.get(), "Vorlantix GO local CA", kCaDays);
    // Self-signed: the issuer is the certificate's own subject.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    // pathlen:0 lets this authority sign leaf certificates but no further authorities below it.
    add_ext(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    add_ext(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) fail("could not sign the CA");
    // The key goes first. If the process stops before the certificate is written, the new key does
    // not match the old certificate, and the next call replaces both.
    write_file(ca_key_path, pem_of([&](BIO *b) {
                 return PEM_write_bio_PrivateKey(b, ca_key.get(), nullptr, nullptr, 0, nullptr,
                                                 nullptr);
               }),
               0600);
    write_file(files.ca_cert, pem_of([&](BIO *b) { return PEM_write_bio_X509(b, ca.get()); }),
               0644);
  }

  Cert leaf = load_cert(files.server_cert);
  Key leaf_key = load_key(files.server_key);
  if (!leaf_usable(leaf.get(), leaf_key.get(), ca.get(), ca_key.get())) {
    leaf_key = new_key();
    leaf = new_cert(leaf_key.get(), "localhost", kLeafDays);
    X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
    add_ext(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_ext(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    add_ext(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    // Clients match the address they connect to against these entries, so each form of the local
    // host is listed.
    add_ext(leaf.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    add_ext(leaf.get(), ca.get(), NID_subject_key_identifier, "hash");
    add_ext(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    if (X509_sign(leaf.get(), ca_key.get(), EVP_sha256()) == 0) fail("could not sign the leaf");
    write_file(files.server_key, pem_of([&](BIO *b) {
                 return PEM_write_bio_PrivateKey(b, leaf_key.get(), nullptr, nullptr, 0, nullptr,
                                                 nullptr);
               }),
               0600);
    write_file(files.server_cert,
               pem_of([&](BIO *b) { return PEM_write_bio_X509(b, leaf.get()); }), 0644);
  }
  return files;
}

}  // namespace vxgo::service
