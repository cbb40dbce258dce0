#include "http/root_store.h"

#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "assets/embedded_file.h"

namespace kobaro {
// Mozilla's root set as PEM, compiled in at build time.
extern const EmbeddedFileTable kRootCertificates;
}  // namespace kobaro

namespace kobaro::http {
namespace {

struct X509Deleter {
  void operator()(X509* cert) const noexcept { X509_free(cert); }
};
struct BioDeleter {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Every certificate of a PEM source, in order. Empty when none can be read.
std::vector<X509Ptr> read_certificates(BIO* source) {
  std::vector<X509Ptr> certs;
  while (X509* cert = PEM_read_bio_X509(source, nullptr, nullptr, nullptr))
    certs.emplace_back(cert);
  // The loop ends on "no start line" at the end of the input; that is not an error to keep.
  ERR_clear_error();
  return certs;
}

bool add_all(X509_STORE* store, const std::vector<X509Ptr>& certs) {
  for (const X509Ptr& cert : certs) {
    if (X509_STORE_add_cert(store, cert.get()) != 1) return false;
  }
  return true;
}

// The bundle and the store made from it, built once: parsing the whole bundle costs tens of
// milliseconds, which every Messaging API call would otherwise pay again. Neither changes after
// construction, so clients on any thread may share them.
struct BuiltInRoots {
  std::vector<X509Ptr> certs;
  X509StorePtr store;

  BuiltInRoots() {
    if (kRootCertificates.count != 1) return;
    const EmbeddedFile& bundle = kRootCertificates.entries[0];
    BioPtr source(BIO_new_mem_buf(bundle.data, static_cast<int>(bundle.size)));
    if (!source) return;
    certs = read_certificates(source.get());
    X509StorePtr made(X509_STORE_new());
    if (!certs.empty() && made && add_all(made.get(), certs)) store = std::move(made);
  }
};

const BuiltInRoots& built_in_roots() {
  static const BuiltInRoots roots;
  return roots;
}

}  // namespace

std::size_t built_in_root_count() { return built_in_roots().certs.size(); }

X509StorePtr make_trust_store(const std::optional<std::string>& extra_ca_file) {
  const BuiltInRoots& roots = built_in_roots();
  if (!roots.store) return nullptr;
  if (!extra_ca_file) {
    if (X509_STORE_up_ref(roots.store.get()) != 1) return nullptr;
    return X509StorePtr(roots.store.get());
  }
  BioPtr source(BIO_new_file(extra_ca_file->c_str(), "r"));
  if (!source) {
    ERR_clear_error();
    return nullptr;
  }
  const std::vector<X509Ptr> extra = read_certificates(source.get());
  X509StorePtr store(X509_STORE_new());
  if (extra.empty() || !store || !add_all(store.get(), roots.certs) ||
      !add_all(store.get(), extra)) {
    return nullptr;
  }
  return store;
}

}  // namespace kobaro::http
