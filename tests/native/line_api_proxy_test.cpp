// The proxy variables, in either case, decide whether requests go through a proxy. The mock's
// control port doubles as an HTTP CONNECT proxy that records every tunnel it opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "commands/line_api.h"
#include "support/mock_line_api.h"
#include "support/rich_menu_calls.h"

namespace kobaro {
namespace {

using testing::MockLineApi;
using testing::RefusingPort;
using testing::RichMenuCommand;
using testing::run;

// Sets proxy variables in the process environment, runs commands against the mock and reads from
// its list of tunnels which route they took. ProxyVariables holds the variables for one scope, so
// it must be alive while the command runs and gone before the next case. The environment belongs
// to the whole process, which is why the names to clear are kept in one list.
const char* const kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                       "no_proxy",    "NO_PROXY",    "http_proxy", "HTTP_PROXY"};

// Sets the variables for one case and clears all proxy variables afterwards.
class ProxyVariables {
 public:
  explicit ProxyVariables(const std::map<std::string, std::string>& variables) {
    for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
  }
  // Clears the whole list, whichever names this case had set, so nothing carries over into the
  // next one.
  ~ProxyVariables() {
    for (const char* name : kProxyVariables) unsetenv(name);
  }
};

TEST(ProxyEnvironment, TheVariablesInEitherCaseChooseTheRoute) {
  MockLineApi& mock = MockLineApi::instance();
  const RefusingPort refusing;
  const std::string proxy = "http://127.0.0.1:" + std::to_string(mock.control_port());
  const std::string dead = "http://127.0.0.1:" + std::to_string(refusing.port());
  const std::string tunnel = "127.0.0.1:" + std::to_string(mock.port());
  // A dead proxy shows which variable won. With https_proxy working and HTTPS_PROXY dead the call
  // succeeds, so the lower case name goes first; HTTPS_PROXY likewise goes before ALL_PROXY. Where
  // the proxy is dead but LINE is reached, the no_proxy entry bypassed it, or, in the last row,
  // the variables were for plain http only.
  const struct {
    std::map<std::string, std::string> variables;
    bool reaches_line;
    bool through_proxy;
  } cases[] = {
      {{}, true, false},
      {{{"https_proxy", proxy}}, true, true},
      {{{"HTTPS_PROXY", proxy}}, true, true},
      {{{"all_proxy", proxy}}, true, true},
      {{{"ALL_PROXY", proxy}}, true, true},
      {{{"https_proxy", proxy}, {"HTTPS_PROXY", dead}}, true, true},
      {{{"HTTPS_PROXY", proxy}, {"ALL_PROXY", dead}}, true, true},
      {{{"HTTPS_PROXY", dead}}, false, false},
      {{{"all_proxy", dead}}, false, false},
      {{{"HTTPS_PROXY", dead}, {"NO_PROXY", "api.line.me"}}, true, false},
      {{{"https_proxy", dead}, {"no_proxy", "line.me"}}, true, false},
      {{{"ALL_PROXY", dead}, {"no_proxy", "*"}}, true, false},
      {{{"HTTP_PROXY", dead}, {"http_proxy", dead}}, true, false},
  };
  for (const auto& c : cases) {
    mock.reset();
    // Lives until the end of the loop body, so the variables are still set during the run below.
    const ProxyVariables set(c.variables);
    const Outcome outcome = run(RichMenuCommand::kList, mock.environment());
    std::string label;
    for (const auto& [name, value] : c.variables) label += name + "=" + value + " ";
    SCOPED_TRACE(label);
    if (c.reaches_line) {
      EXPECT_TRUE(outcome.ok()) << outcome.error();
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(),
                "error sending request for url (https://api.line.me/v2/bot/richmenu/list)");
    }
    // A successful call alone does not prove the route, so the tunnels are compared as well:
    // exactly one to the mock's TLS port, or none. A dead proxy leaves no record either, as it is
    // not the mock.
    EXPECT_EQ(mock.proxy_connects(),
              c.through_proxy ? std::vector<std::string>{tunnel} : std::vector<std::string>{});
  }
}

TEST(ProxyEnvironment, BothConnectivityProbesGoThroughTheProxy) {
  MockLineApi& mock = MockLineApi::instance();
  mock.reset();
  const ProxyVariables set(
      {{"HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(mock.control_port())}});
  const Outcome outcome = check_line_connectivity(mock.environment());
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome.value(), "api.line.me=401, api-data.line.me=401");
  // The probes go to two different hosts, and each needs a tunnel of its own.
  EXPECT_EQ(mock.proxy_connects().size(), 2u);
}

}  // namespace
}  // namespace kobaro
