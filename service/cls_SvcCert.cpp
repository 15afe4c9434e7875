/*
 * Makes an elliptic-curve key and a certificate signed with that same key, and writes both as PEM
 * files. The host is checked first, the certificate is built in memory with OpenSSL, and the files
 * are replaced last, so a failure while building leaves older ones in place. Failed steps that are
 * checked end in an exception, and the owning pointers free the OpenSSL objects on the way out.
 */
#include "cls_SvcCert.h"

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "cls_SvcCrypto.h"

namespace SvcCert {

namespace {

// The free function is a template argument, so the owning pointers below carry no function pointer
// of their own.
template <class T, void (*F)(T*)>
struct TFree {
  void operator()(T* p) const { F(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TBio = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;

// The text completes the sentence "certificate: cannot ...", so callers pass a verb phrase.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate: cannot ") + what);
}

// Only whether the text parses matters; the buffer is scratch space, 16 bytes being the size of an
// IPv6 address.
bool IsIpAddress(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The host is later pasted into extension text, where a comma or colon has a meaning of its own,
// so just letters, digits, "-" and "." pass.
bool IsPlainHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.'))
      return false;
  return true;
}

// The certificate is both subject and issuer in the context. Its public key must already be set,
// because the "hash" key identifier is computed from it.
void AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "build an extension");
  const int ok = X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so ours is freed whether or not it worked, and before Check can
  // throw.
  X509_EXTENSION_free(ext);
  Check(ok == 1, "add an extension");
}

// Writes through a fresh file of the given mode, replacing an older one.
void WritePem(const std::string& path, mode_t mode, const std::function<int(BIO*)>& write) {
  ::unlink(path.c_str());
  // The mode takes effect only when a file is created, hence the unlink before and O_EXCL here: an
  // older file would keep its own permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  Check(fd >= 0, ("create " + path).c_str());
  FILE* f = ::fdopen(fd, "w");
  if (!f) {
    ::close(fd);
    Check(false, ("write " + path).c_str());
  }
  // BIO_CLOSE hands the FILE over, so it is closed with the BIO, also when writing throws.
  TBio bio(BIO_new_fp(f, BIO_CLOSE));
  Check(bio && write(bio.get()) == 1, ("write " + path).c_str());
}

}  // namespace

TCertFiles MakeSelfSigned(const std::string& host, const std::string& dir) {
  const bool ip = IsIpAddress(host);
  if (!ip && !IsPlainHostName(host))
    throw std::runtime_error("certificate: not an IP address or host name: " + host);
  std::error_code ec;
  // The error code is not looked at; the test on the next line decides, and a folder that already
  // exists is fine.
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) throw std::runtime_error("certificate: cannot create " + dir);

  TKey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "make a key");
  TCert cert(X509_new());
  Check(cert != nullptr, "make a certificate");
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  Check(X509_set_version(cert.get(), 2) == 1, "set the version");
  const auto serial = SvcCrypto::RandomBytes(16);
  // Sixteen bytes fill bits 0 to 127, so clearing bit 127 turns a first byte of 0x9A into 0x1A.
  BIGNUM* bn = BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr);
  BN_clear_bit(bn, 127);  // a positive serial number
  ASN1_INTEGER* asnSerial = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  Check(asnSerial != nullptr, "set the serial number");
  // Starting an hour back lets a client whose clock runs a little behind accept it at once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 24 * 3600);
  Check(X509_set_pubkey(cert.get(), key.get()) == 1, "set the public key");

  // Points into the certificate, so it is not freed here; the same name then serves as issuer.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("orvex-service test"), -1, -1, 0);
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0) == 1,
        "set the name");
  Check(X509_set_issuer_name(cert.get(), name) == 1, "set the issuer");

  // Its own trust anchor: a client trusts exactly this certificate.
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), NID_subject_key_identifier, "hash");
  // For the host localhost this is "DNS:localhost". The signature covers the extensions, so any
  // further one must be added before signing.
  AddExtension(cert.get(), NID_subject_alt_name, (ip ? "IP:" : "DNS:") + host);
  Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

  TCertFiles files{dir + "/cert.pem", dir + "/key.pem"};
  WritePem(files.KeyFile, 0600, [&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  WritePem(files.CertFile, 0644, [&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
  return files;
}

}  // namespace SvcCert
