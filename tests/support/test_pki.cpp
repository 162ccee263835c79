/*
 * Builds a small certificate chain in memory with OpenSSL and offers it both as PEM text and as
 * files in the temp directory. The first call to the accessor constructs a static holder, which
 * generates two EC keys, signs a CA with its own key, then has that CA sign two server
 * certificates over one shared server key. Failed checks surface as exceptions from that first
 * call. The holder's destructor deletes the files.
 */
#include "tests/support/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace vx::test_support {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// The extension is built from its text form, with ctx supplying the issuer and subject
// certificates that values such as "hash" and "keyid" are computed from. X509_add_ext stores a
// copy, so ext is still freed here.
void add_ext(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// issuer == null: a self-signed CA. Otherwise a server certificate for the names in `alt`.
X509* make_cert(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* cn, const char* alt,
                long serial) {
  X509* x = X509_new();
  // The field counts from zero, so 2 means X.509 v3, the version that permits extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  // Validity starts an hour in the past, so a slightly slow clock still accepts the certificate.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 2 * 86400);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  // Hashes the subject's public key, so the key must already be set.
  add_ext(x, &ctx, NID_subject_key_identifier, "hash");
  if (!issuer) {
    add_ext(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // Copies the issuer's subject key identifier, which is why the CA gets one too.
    add_ext(x, &ctx, NID_authority_key_identifier, "keyid:always");
    add_ext(x, &ctx, NID_basic_constraints, "CA:FALSE");
    add_ext(x, &ctx, NID_key_usage, "critical,digitalSignature");
    add_ext(x, &ctx, NID_ext_key_usage, "serverAuth");
    add_ext(x, &ctx, NID_subject_alt_name, alt);
  }
  // Signing comes last because the signature covers every field and extension set above.
  check(X509_sign(x, signer, EVP_sha256()) > 0, "sign");
  return x;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own buffer, so the text is copied before the BIO is freed.
  std::string out(data, size_t(len));
  BIO_free(bio);
  return out;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  return bio_text(bio);
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio);
}

std::string write_temp(const char* what, const std::string& text) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vx_test_" + std::string(what) + "_" + std::to_string(::getpid()) +
                             ".pem"))
                               .string();
  FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, what);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

struct PkiHolder {
  TestPki pki;
  PkiHolder() {
    EVP_PKEY* ca_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    EVP_PKEY* server_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    check(ca_key && server_key, "key generation");
    // Serials differ per process so parallel test programs never issue the same one.
    const long serial = long(::getpid()) * 16;
    X509* ca = make_cert(ca_key, ca_key, nullptr, "Loopback Test CA", nullptr, serial);
    // With pid 1000 the serials are 16000, 16001 and 16002; pid 1001 starts at 16016.
    X509* server = make_cert(server_key, ca_key, ca, "localhost", "DNS:localhost,IP:127.0.0.1",
                             serial + 1);
    X509* dns_only = make_cert(server_key, ca_key, ca, "localhost", "DNS:localhost", serial + 2);
    pki.cert_pem = pem_of(server);
    pki.key_pem = pem_of(server_key);
    pki.dns_only_cert_pem = pem_of(dns_only);
    const std::string ca_pem = pem_of(ca);
    X509_free(ca);
    X509_free(server);
    X509_free(dns_only);
    EVP_PKEY_free(ca_key);
    EVP_PKEY_free(server_key);

    pki.ca_file = write_temp("ca", ca_pem);
    pki.cert_file = write_temp("cert", pki.cert_pem);
    pki.key_file = write_temp("key", pki.key_pem);
  }
  ~PkiHolder() {
    std::remove(pki.ca_file.c_str());
    std::remove(pki.cert_file.c_str());
    std::remove(pki.key_file.c_str());
  }
};

}  // namespace

const TestPki& TestPki::get() {
  // Initialisation of a local static is thread-safe, and if the constructor throws, the next call
  // tries again.
  static PkiHolder holder;
  return holder.pki;
}

}  // namespace vx::test_support
