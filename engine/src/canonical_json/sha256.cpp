#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "canonical_json/canonical_json.h"
#include "platform/platform.h"

namespace quorvane {

namespace {

std::string hex_of_digest(const unsigned char* digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (unsigned int i = 0; i < 32; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

EVP_MD_CTX* context_of(void* context) { return static_cast<EVP_MD_CTX*>(context); }

// The digest algorithm, looked up once: with EVP_sha256() libcrypto looks the
// implementation up again on every start, which costs more than hashing a
// short record. A fetched algorithm may be shared by threads.
//
// This is libcrypto's first use in the process, and it starts libcrypto
// without its configuration file. Otherwise libcrypto would read the system's
// openssl.cnf, or the file that OPENSSL_CONF names, and load the provider
// modules and default properties set there; one that asks for a provider
// which is not installed leaves no SHA-256 at all. The program takes no
// configuration: its SHA-256 is always the built-in default provider's.
const EVP_MD* sha256_algorithm() {
  static const EVP_MD* const algorithm = [] {
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
      abnormal_stop("libcrypto could not be initialised");
    }
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) abnormal_stop("SHA-256 is not available in libcrypto");
    return fetched;
  }();
  return algorithm;
}

void start_digest(void* context) {
  if (context == nullptr ||
      EVP_DigestInit_ex(context_of(context), sha256_algorithm(), nullptr) != 1) {
    abnormal_stop("SHA-256 digest could not be started in libcrypto");
  }
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, sha256_algorithm(), nullptr) != 1 ||
      length != 32) {
    abnormal_stop("SHA-256 digest failed in libcrypto");
  }
  return hex_of_digest(digest);
}

Sha256Stream::Sha256Stream() {
  // Looking the algorithm up starts libcrypto; that comes before any other call.
  sha256_algorithm();
  context_ = EVP_MD_CTX_new();
  start_digest(context_);
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(context_of(context_)); }

void Sha256Stream::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_of(context_), bytes.data(), bytes.size()) != 1) {
    abnormal_stop("SHA-256 digest update failed in libcrypto");
  }
}

std::string Sha256Stream::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_of(context_), digest, &length) != 1 || length != 32) {
    abnormal_stop("SHA-256 digest failed in libcrypto");
  }
  // Starting again on the same context spares a new context per text.
  start_digest(context_);
  return hex_of_digest(digest);
}

}  // namespace quorvane
