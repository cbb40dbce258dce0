// A menu's statistics from the page's call to LINE's answer, against the loopback mock: the two
// reports' requests, the figures seeded at the mock coming back whole, the answer LINE withholds,
// and LINE's refusals of a period, of a menu it does not have and of a token.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "commands/line_api.h"
#include "support/fake_platform.h"
#include "support/japan_day.h"
#include "support/mock_line_api.h"
#include "support/page_call.h"

namespace kobaro {
namespace {

using nlohmann::json;
using testing::japan_day;
using testing::MockLineApi;
using testing::RecordedRequest;

// The three areas tile the 2500 x 1686 menu made in `created_menu`: two of 1250 x 843 side by
// side, then one of 2500 x 843 below. Their order matters, since the click figures are seeded by
// position and the expected reports pair them with `bounds` by the same index.
const json kAreas = json::parse(R"([
  {"bounds": {"x": 0, "y": 0, "width": 1250, "height": 843}, "action": {"type": "message", "text": "A"}},
  {"bounds": {"x": 1250, "y": 0, "width": 1250, "height": 843}, "action": {"type": "message", "text": "B"}},
  {"bounds": {"x": 0, "y": 843, "width": 2500, "height": 843}, "action": {"type": "uri", "uri": "https://example.com/"}}
])");

// Menus are created by calling the command directly, while `report` takes the page's way through a
// `Dispatcher`. In this namespace `testing` is the project's own support namespace, so
// googletest's has to be written `::testing`.
class LineApiStats : public ::testing::Test {
 protected:
  // The mock is one instance for the whole process, so each test starts by resetting it. A menu
  // has to be created after this point, inside the test body.
  void SetUp() override { mock().reset(); }
  static MockLineApi& mock() { return MockLineApi::instance(); }

  // Answers the new menu's id. It throws instead of using an ASSERT, which needs a function
  // returning void; googletest turns the exception into a failure of the running test, so no test
  // goes on with an empty id.
  static std::string created_menu() {
    const json menu = {{"size", {{"width", 2500}, {"height", 1686}}},
                       {"selected", false},
                       {"name", "kobaro-20260801090000-1"},
                       {"chatBarText", "Menu"},
                       {"areas", kAreas}};
    const Outcome created = create_rich_menu(mock().environment(), "test-token", menu);
    if (!created.ok()) throw std::runtime_error(created.error());
    return created.value();
  }

  // The page's call through the bridge with the real commands, decoded.
  json page_call(const std::string& command, const json& args) {
    // A new dispatcher serves each call. The last argument runs a job at once on the thread that
    // hands it over, so no event loop is needed for the answer to arrive.
    Dispatcher dispatcher(CommandContext{mock().environment(), &platform_}, pool_,
                          [](std::function<void()> job) { job(); });
    // The decoded answer is an object with one member: `ok` holding LINE's document, or `error`
    // holding a text. The tests compare the whole object, so an extra member would fail them too.
    return json::parse(testing::page_call(dispatcher, command, args));
  }

  // Both reports take the same four arguments, so one helper serves them and the command's name
  // picks the report. The token has a default because just the refusal cases need another one.
  json report(const std::string& command, const std::string& id, const std::string& from,
              const std::string& to, const std::string& token = "test-token") {
    return page_call(command, {{"token", token}, {"richMenuId", id}, {"from", from}, {"to", to}});
  }

  // The dispatcher is handed this object's address, so it lives in the fixture and outlasts the
  // short-lived dispatchers of `page_call`.
  testing::FakePlatform platform_;
  WorkerPool pool_;
};

// For the rules that hold alike for both reports. The names also go into the bridge's expected
// error texts, which quote the command.
const char* const kReports[] = {"get_rich_menu_stats_summary", "get_rich_menu_stats_daily"};

// One row of the daily report. The summary's totals have no date and are built with `figure`,
// which also serves to seed the mock.
json day_figure(const std::string& date, int count, int unique_users) {
  return {{"date", date}, {"count", count}, {"uniqueUsers", unique_users}};
}

json figure(int count, int unique_users) { return {{"count", count}, {"uniqueUsers", unique_users}}; }

TEST_F(LineApiStats, EachReportIsOneGetOfItsPathWithThePeriodAsQuery) {
  const std::string id = created_menu();
  // Drops the creation's own request from the record, so that the two reports are requests 0 and
  // 1. Their answers are not looked at here; this test is about what was sent.
  mock().reset();
  const std::string from = japan_day(-30), to = japan_day(-1);
  report("get_rich_menu_stats_summary", id, from, to);
  report("get_rich_menu_stats_daily", id, from, to);
  const std::vector<RecordedRequest> requests = mock().requests();
  // An ASSERT, because the lines below index into the vector and must not run on a shorter one.
  ASSERT_EQ(requests.size(), 2u);
  const std::string query = "?from=" + from + "&to=" + to;
  // The head is cut at its first line break, which leaves the request line. Comparing it whole
  // checks method, path, order of the query values and HTTP version together.
  EXPECT_EQ(requests[0].raw_head.substr(0, requests[0].raw_head.find("\r\n")),
            "GET /v2/bot/insight/richmenu/" + id + "/summary" + query + " HTTP/1.1");
  EXPECT_EQ(requests[1].raw_head.substr(0, requests[1].raw_head.find("\r\n")),
            "GET /v2/bot/insight/richmenu/" + id + "/daily" + query + " HTTP/1.1");
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(request.servername, "api.line.me");
    EXPECT_EQ(request.header("Authorization"), "Bearer test-token");
    EXPECT_EQ(request.body, "");
  }
}

// The command escapes what it puts into the URL, so that a caller's text stays in its place
// (the bridge lets only eight digits through as dates; LINE judges the rest).
TEST_F(LineApiStats, TheIdentifierIsOnePathSegmentAndTheDatesStayTheirOwnValues) {
  // Called directly, since the bridge would stop these dates. Unescaped, the `&to=1` inside `from`
  // would become a second `to` value, the `/` and `?` of the identifier would change the path, and
  // the `#` would cut the URL off.
  const Outcome outcome = get_rich_menu_stats_daily(mock().environment(), "test-token", "a/b?c",
                                                    "20260801&to=1", "2026 08#31");
  ASSERT_FALSE(outcome.ok());
  // Just the start of the text is compared: the refusal shows that the request arrived and was
  // judged there, and its wording does not matter here.
  EXPECT_TRUE(outcome.error().starts_with("LINE API error 400: ")) << outcome.error();
  const std::vector<RecordedRequest> requests = mock().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path,
            "/v2/bot/insight/richmenu/a%2Fb%3Fc/daily?from=20260801%26to%3D1&to=2026%2008%2331");
}

TEST_F(LineApiStats, TheSeededFiguresComeBackAsLinesWholeDocuments) {
  const std::string id = created_menu();
  const std::string first = japan_day(-3), second = japan_day(-2), third = japan_day(-1);
  // The figures leave gaps on purpose. The second day is not seeded at all, and the third has
  // clicks for the first area alone; both reports must treat what is absent as zero.
  mock().set_menu_figures(
      {{"richMenuId", id},
       {"days",
        {{{"date", first},
          {"impression", figure(120, 80)},
          {"clicks", {figure(30, 21), figure(4, 4), figure(1, 1)}}},
         {{"date", third}, {"impression", figure(60, 41)}, {"clicks", {figure(9, 7)}}},
         // The day after the period does not count.
         {{"date", japan_day(0)}, {"impression", figure(5000, 5000)}}}}});
  const json bounds = json::array({kAreas[0]["bounds"], kAreas[1]["bounds"], kAreas[2]["bounds"]});

  const json summary = report("get_rich_menu_stats_summary", id, first, third);
  // Days are added up, unique users included: impressions are 120 + 60 = 180 and 80 + 41 = 121,
  // the first area's clicks 30 + 9 = 39 and 21 + 7 = 28. The other two areas keep the first day's
  // figures. Had the 5000 of the day after been counted, the impressions would show it.
  EXPECT_EQ(summary, json({{"ok",
                            {{"richMenuId", id},
                             {"metricsFrom", first},
                             {"metricsTo", third},
                             {"impression", {{"metrics", figure(180, 121)}}},
                             {"clicks",
                              {{{"bounds", bounds[0]}, {"metrics", figure(39, 28)}},
                               {{"bounds", bounds[1]}, {"metrics", figure(4, 4)}},
                               {{"bounds", bounds[2]}, {"metrics", figure(1, 1)}}}}}}}));

  const json daily = report("get_rich_menu_stats_daily", id, first, third);
  // The daily report has a row for each day of the period in each list, so the unseeded second day
  // appears as 0 and 0 instead of being left out.
  EXPECT_EQ(
      daily,
      json({{"ok",
             {{"richMenuId", id},
              {"metricsFrom", first},
              {"metricsTo", third},
              {"impression",
               {{"metrics",
                 {day_figure(first, 120, 80), day_figure(second, 0, 0), day_figure(third, 60, 41)}}}},
              {"clicks",
               {{{"bounds", bounds[0]},
                 {"metrics",
                  {day_figure(first, 30, 21), day_figure(second, 0, 0), day_figure(third, 9, 7)}}},
                {{"bounds", bounds[1]},
                 {"metrics",
                  {day_figure(first, 4, 4), day_figure(second, 0, 0), day_figure(third, 0, 0)}}},
                {{"bounds", bounds[2]},
                 {"metrics",
                  {day_figure(first, 1, 1), day_figure(second, 0, 0),
                   day_figure(third, 0, 0)}}}}}}}}));
}

// A withheld answer has neither period nor impressions nor clicks, though the mock holds figures
// for the day. It still comes back as `ok`, so a caller must expect those members to be absent.
TEST_F(LineApiStats, BelowThePrivacyThresholdTheAnswerIsOnlyTheIdentifier) {
  const std::string id = created_menu();
  mock().set_menu_figures(
      {{"richMenuId", id},
       {"withheld", true},
       {"days", {{{"date", japan_day(-1)}, {"impression", figure(3, 2)}}}}});
  for (const char* command : kReports) {
    EXPECT_EQ(report(command, id, japan_day(-7), japan_day(-1)), json({{"ok", {{"richMenuId", id}}}}))
        << command;
  }
}

TEST_F(LineApiStats, LinesRefusalsAreTheCommandsErrorTextsWithLinesBodies) {
  const std::string id = created_menu();
  const std::string invalid_token =
      "LINE API error 401: {\"message\":\"Authentication failed due to the following reason: "
      "invalid token. Confirm that the access token in the authorization header is valid.\"}";
  // Dates are counted from the current day so that the cases do not age. Each period is one day
  // too long: from -398 to -1 is 397 days, from -101 to -1 is 100. The third case is two days
  // long, so its length is fine, but it starts 1100 days back, beyond three years even with a leap
  // day.
  const struct {
    const char* command;
    std::string id;
    std::string from;
    std::string to;
    std::string token;
    std::string error;
  } cases[] = {
      // The longest periods are 396 and 99 days after `from`.
      {"get_rich_menu_stats_summary", id, japan_day(-398), japan_day(-1), "test-token",
       R"(LINE API error 400: {"message":"'to' must be within 396 days after 'from'"})"},
      {"get_rich_menu_stats_daily", id, japan_day(-101), japan_day(-1), "test-token",
       R"(LINE API error 400: {"message":"'to' must be within 99 days after 'from'"})"},
      {"get_rich_menu_stats_summary", id, japan_day(-3 * 366 - 2), japan_day(-3 * 366),
       "test-token", R"(LINE API error 400: {"message":"'from' must be within the last 3 years"})"},
      {"get_rich_menu_stats_daily", "richmenu-deleted", japan_day(-7), japan_day(-1), "test-token",
       R"(LINE API error 404: {"message":"Not found"})"},
      {"get_rich_menu_stats_summary", id, japan_day(-7), japan_day(-1), "other-token",
       invalid_token},
      // An empty token leaves "Bearer" alone, which LINE takes for no authorisation at all.
      {"get_rich_menu_stats_daily", id, japan_day(-7), japan_day(-1), "",
       "LINE API error 401: {\"message\":\"Authorization header required. Must follow the "
       "scheme, 'Authorization: Bearer <ACCESS TOKEN>'\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report(c.command, c.id, c.from, c.to, c.token), json({{"error", c.error}}))
        << c.command << " " << c.from << "-" << c.to;
  }
  // What the bridge does not see, LINE still refuses: a period LINE cannot read, sent straight.
  const Outcome backwards =
      get_rich_menu_stats_summary(mock().environment(), "test-token", id, "20260802", "20260801");
  ASSERT_FALSE(backwards.ok());
  EXPECT_EQ(backwards.error(), R"(LINE API error 400: {"message":"'from' must not be after 'to'"})");
}

TEST_F(LineApiStats, TheBridgeRefusesABadPeriodBeforeAnythingIsSent) {
  const std::string id = created_menu();
  mock().reset();
  for (const char* command : kReports) {
    // Eight digits are not enough: 30 February is no day of the calendar. The error names `from`,
    // the argument at fault, although `to` is a valid date.
    const json refused = report(command, id, "20260230", "20260301");
    EXPECT_EQ(refused, json({{"error", std::string("invalid args `from` for command `") + command +
                                           "`: expected a date `yyyyMMdd`, found `20260230`"}}));
    // Here both dates exist and just their order is wrong. The bridge blames `to` and quotes
    // `from` as the earliest day it would take.
    EXPECT_EQ(report(command, id, "20260802", "20260801"),
              json({{"error", std::string("invalid args `to` for command `") + command +
                                  "`: expected a date `yyyyMMdd` not before `20260802` (`from`), "
                                  "found `20260801`"}}));
  }
  // Four calls were refused and nothing reached the mock. This holds because the reset above came
  // after the menu's creation, which is itself a request.
  EXPECT_TRUE(mock().requests().empty());
}

}  // namespace
}  // namespace kobaro
