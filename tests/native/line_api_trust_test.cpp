// The client trusts its built-in roots (and the test seam's file), never the authorities that
// the operating system's default certificate paths lead to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <openssl/ssl.h>

#include "commands/line_api.h"
#include "http/curl_handle.h"
#include "support/mock_line_api.h"
#include "support/rich_menu_calls.h"

namespace kobaro {
namespace {

using testing::expected_call;
using testing::kRichMenuCommands;
using testing::MockLineApi;
using testing::RichMenuCommand;
using testing::run;

CURLcode use_default_paths(CURL*, void* ssl_ctx, void*) {
  return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ssl_ctx)) == 1
             ? CURLE_OK
             : CURLE_SSL_CERTPROBLEM;
}

// A client that consults the default paths, as a careless set-up would.
CURLcode fetch_with_default_paths(const HttpEnvironment& env) {
  http::CurlEasy handle = http::new_curl_easy();
  http::CurlSlist connect_to;
  for (const std::string& entry : env.connect_to) http::append(connect_to, entry.c_str());
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, "https://api.line.me/v2/bot/richmenu/list");
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
  curl_easy_setopt(h, CURLOPT_CAINFO, static_cast<char*>(nullptr));
  curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &use_default_paths);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 10L);
  return curl_easy_perform(h);
}

TEST(BuiltInRoots, AnAuthorityReachableOnlyThroughTheSystemPathsIsNotTrusted) {
  MockLineApi& mock = MockLineApi::instance();
  mock.reset();
  // The system's default file and folder now hold the mock's authority and nothing else.
  const std::filesystem::path certs = std::filesystem::path(mock.ca_file()).parent_path();
  setenv("SSL_CERT_FILE", mock.ca_file().c_str(), 1);
  setenv("SSL_CERT_DIR", certs.c_str(), 1);
  HttpEnvironment system_only = mock.environment();
  system_only.extra_ca_file.reset();
  ASSERT_EQ(fetch_with_default_paths(system_only), CURLE_OK)
      << "the default paths must lead to the mock's authority for this test to mean anything";
  mock.reset();

  for (const RichMenuCommand command : kRichMenuCommands) {
    const Outcome outcome = run(command, system_only);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(),
              "error sending request for url (" + expected_call(command).url() + ")");
  }
  const Outcome check = check_line_connectivity(system_only);
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.error(),
            "error sending request for url (https://api.line.me/v2/bot/richmenu/list)");
  EXPECT_TRUE(mock.requests().empty());

  // The same authority given through the test seam is trusted.
  const Outcome seam = check_line_connectivity(mock.environment());
  EXPECT_TRUE(seam.ok()) << seam.error();
}

}  // namespace
}  // namespace kobaro
