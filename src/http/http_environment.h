#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kobaro {

// Where the Messaging API commands send their requests. The shipped binary always uses the
// defaults; only the testable binary fills the two seams, so that the real host names reach a
// loopback mock that presents a certificate of a test authority.
struct HttpEnvironment {
  std::string api_host = "api.line.me";
  std::string data_host = "api-data.line.me";
  // libcurl connect-to entries, "HOST:PORT:CONNECT-HOST:CONNECT-PORT".
  std::vector<std::string> connect_to;
  // One PEM file whose certificates are trusted in addition to the built-in roots.
  std::optional<std::string> extra_ca_file;
  // A transfer that moves no byte in either direction for this long ends as a transfer failure,
  // so that a peer which stops answering cannot hold a call forever. Only tests shorten it.
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
};

}  // namespace kobaro
