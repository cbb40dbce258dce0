// The Messaging API client's pure helpers: identifiers in paths, header values that may be
// sent, proxy variables, and the built-in roots.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "assets/embedded_file.h"
#include "http/http_request.h"
#include "http/proxy_settings.h"
#include "http/root_store.h"
#include "http/url_segment.h"

namespace kobaro {
// Declared by hand so the RootStore test can read the raw bundle bytes and count certificates
// independently of the code that parses them.
extern const EmbeddedFileTable kRootCertificates;
}  // namespace kobaro

namespace kobaro::http {
namespace {

TEST(PathSegment, KeepsUnreservedAndEncodesEveryOtherByte) {
  // Encoding works per byte with uppercase hex, so "メ" (E3 83 A1 in UTF-8) becomes three triplets.
  // Dots are unreserved, which is why ".." comes back unchanged. The explicit length 3 keeps the
  // leading NUL, which would otherwise end the view at zero bytes.
  const struct {
    std::string_view text;
    std::string_view segment;
  } cases[] = {
      {"richmenu-8c1f0a9e2b", "richmenu-8c1f0a9e2b"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a/b", "a%2Fb"},
      {"a?b", "a%3Fb"},
      {"a#b", "a%23b"},
      {"50% off", "50%25%20off"},
      {"..", ".."},
      {"メ", "%E3%83%A1"},
      {std::string_view("\x00\x7f\xff", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_segment(c.text), c.segment) << c.text;
}

TEST(HeaderValue, RefusesControlCharactersOtherThanTabAndDel) {
  // DEL is refused along with the controls below 0x20; tab alone is let through. Bytes from 0x80
  // up must pass, so a comparison on signed char would wrongly reject the UTF-8 row.
  const struct {
    std::string_view value;
    bool sendable;
  } cases[] = {
      {"Bearer abc.DEF-123", true}, {"", true},           {"  spaced  ", true},
      {"tab\there", true},          {"ünïcödé メ", true}, {"line\nbreak", false},
      {"carriage\rreturn", false},  {"del\x7f", false},   {std::string_view("nul\0", 4), false},
      {"escape\x1b", false},        {"\x1f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_sendable_header_value(c.value), c.sendable) << c.value;
}

TEST(ProxySettings, ReadsHttpsAllAndNoProxyInEitherCase) {
  using Variables = std::map<std::string, std::string>;
  // The rows fix the precedence: lowercase beats uppercase, and the HTTPS variables beat the ALL
  // ones. An empty value counts as unset, so https_proxy="" falls through to ALL_PROXY. HTTP_PROXY
  // is ignored in both cases.
  const struct {
    Variables variables;
    std::string proxy;
    std::string no_proxy;
  } cases[] = {
      {{}, "", ""},
      {{{"HTTPS_PROXY", "http://upper:1"}}, "http://upper:1", ""},
      {{{"https_proxy", "http://lower:1"}}, "http://lower:1", ""},
      {{{"https_proxy", "http://lower:1"}, {"HTTPS_PROXY", "http://upper:1"}},
       "http://lower:1",
       ""},
      {{{"ALL_PROXY", "socks5://all:1"}}, "socks5://all:1", ""},
      {{{"all_proxy", "http://all:1"}}, "http://all:1", ""},
      {{{"HTTPS_PROXY", "http://https:1"}, {"ALL_PROXY", "http://all:1"}}, "http://https:1", ""},
      {{{"https_proxy", ""}, {"ALL_PROXY", "http://all:1"}}, "http://all:1", ""},
      {{{"HTTP_PROXY", "http://plain:1"}, {"http_proxy", "http://plain:1"}}, "", ""},
      {{{"NO_PROXY", "api.line.me"}}, "", "api.line.me"},
      {{{"no_proxy", ".line.me"}, {"NO_PROXY", "*"}}, "", ".line.me"},
  };
  for (const auto& c : cases) {
    // Looking names up in the row's map keeps the result independent of the real process
    // environment. A missing name gives nullopt, distinct from a variable set to "".
    const ProxySettings settings = proxy_settings_from([&](const char* name) {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    EXPECT_EQ(settings.proxy, c.proxy);
    EXPECT_EQ(settings.no_proxy, c.no_proxy);
  }
}

TEST(RootStore, ParsesEveryCertificateOfTheBuiltInBundle) {
  // Fatal, because entries[0] is read next.
  ASSERT_EQ(kRootCertificates.count, 1u);
  const std::string_view bundle(reinterpret_cast<const char*>(kRootCertificates.entries[0].data),
                                kRootCertificates.entries[0].size);
  size_t in_bundle = 0;
  for (size_t at = bundle.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = bundle.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++in_bundle;
  }
  // Without this floor, an empty bundle would satisfy the equality below as 0 == 0.
  EXPECT_GT(in_bundle, 100u);
  EXPECT_EQ(built_in_root_count(), in_bundle);
  EXPECT_NE(make_trust_store(std::nullopt), nullptr);
}

TEST(RootStore, AnExtraFileWithoutCertificatesMakesNoStore) {
  const std::string empty_file = ::testing::TempDir() + "/no-certificates.pem";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // store is built.
  std::ofstream(empty_file) << "not a certificate\n";
  EXPECT_EQ(make_trust_store(empty_file), nullptr);
  // An unreadable extra file also yields null, not a store holding just the built-in roots.
  EXPECT_EQ(make_trust_store(::testing::TempDir() + "/missing.pem"), nullptr);
  std::remove(empty_file.c_str());
}

}  // namespace
}  // namespace kobaro::http
