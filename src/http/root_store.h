#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <openssl/x509_vfy.h>

namespace kobaro::http {

struct X509StoreDeleter {
  void operator()(X509_STORE* store) const noexcept { X509_STORE_free(store); }
};
using X509StorePtr = std::unique_ptr<X509_STORE, X509StoreDeleter>;

// How many certificates of the built-in bundle were parsed (each one once per process).
std::size_t built_in_root_count();

// The certificate store a client verifies servers against: the built-in roots, plus the
// certificates of `extra_ca_file` when one is given. The operating system's store is never part
// of it. Null when the store cannot be made (the bundle or the extra file unreadable).
X509StorePtr make_trust_store(const std::optional<std::string>& extra_ca_file);

}  // namespace kobaro::http
