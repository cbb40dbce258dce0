#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/http_environment.h"
#include "support/child_process.h"

namespace kobaro::testing {

// One request as it reached the mock.
struct RecordedRequest {
  std::string method;
  std::string path;
  int local_port = 0;
  std::string servername;
  std::string tls_protocol;
  std::string http_version;
  std::vector<std::pair<std::string, std::string>> headers;
  // The request line and headers exactly as sent, in Latin-1.
  std::string raw_head;
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// The loopback mock of the Messaging API (tests/support/mock-line-api.mjs) with certificates
// made for this process. The first use starts it; it ends with the process.
class MockLineApi {
 public:
  static MockLineApi& instance();
  ~MockLineApi();

  // Both hosts lead to the mock's main port; its test authority is trusted.
  HttpEnvironment environment() const;
  // The API host leads to `api_port`, the data host to `data_port`.
  HttpEnvironment environment(int api_port, int data_port) const;

  int port() const { return port_; }
  int untrusted_port() const { return untrusted_port_; }
  int wrong_host_port() const { return wrong_host_port_; }
  int control_port() const { return control_port_; }
  std::string ca_file() const { return (certs_ / "ca.pem").string(); }

  // Clears scripted answers, records and rich menus; `tokens` replaces the valid tokens.
  void reset(const nlohmann::json& tokens = nullptr);
  // Queues scripted answers: {method?, host?, path?, pathPrefix?, barrier?, answers: [...]}.
  void script(const nlohmann::json& plan);
  std::vector<RecordedRequest> requests();
  // The targets of the CONNECT requests that reached the mock's proxy.
  std::vector<std::string> proxy_connects();
  nlohmann::json menus();
  // Changes the account that /v2/bot/info describes until the next reset (null removes a
  // member); answers the whole account.
  nlohmann::json set_account(const nlohmann::json& changes);
  // Sets the account's default rich menu as the test's own control call (null clears it).
  void set_default_menu(const nlohmann::json& rich_menu_id);
  // Replaces the statistics of a menu the mock has: {richMenuId, withheld?, days?: [{date,
  // impression?: {count, uniqueUsers}, clicks?: [{count, uniqueUsers}, ...]}]} (see
  // tests/support/mock/insight.mjs).
  void set_menu_figures(const nlohmann::json& figures);
  // Replaces the users who are friends of the account (none after a reset).
  void set_friends(const std::vector<std::string>& user_ids);
  // Links a menu to a user behind the tool's back (null unlinks).
  void set_user_link(const std::string& user_id, const nlohmann::json& rich_menu_id);
  // {userId: richMenuId} of every user with a linked menu.
  nlohmann::json user_links();
  bool wait_for_requests(size_t count, std::chrono::milliseconds timeout);

 private:
  MockLineApi();
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

  std::filesystem::path certs_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
  int untrusted_port_ = 0;
  int wrong_host_port_ = 0;
  int control_port_ = 0;
};

// A loopback port that refuses every connection while the object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// A loopback port that takes every connection and never sends a byte while the object lives.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace kobaro::testing
