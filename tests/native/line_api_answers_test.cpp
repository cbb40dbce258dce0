// How the rich menu commands judge LINE's answers: statuses, bodies, the richMenuId of a
// creation, and a whole round through the mock's service.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "commands/line_api.h"
#include "support/mock_line_api.h"
#include "support/rich_menu_calls.h"

namespace kobaro {
namespace {

using testing::expected_call;
using testing::kRichMenuCommands;
using testing::MockLineApi;
using testing::RichMenuCommand;
using testing::run;

// Runs the rich menu commands against a mock of LINE's service and checks the Outcome each one
// returns. Most tests script an answer first with answer_next and then call run with the mock's
// environment, so the status and body being judged are exactly those in the test. The tests that
// call the commands by name script nothing and let the mock's service answer from the menus and
// the account it holds. The mock is one instance shared by the tests, which is why SetUp resets it
// and why an answer must be scripted before the command runs.
class LineApiAnswers : public ::testing::Test {
 protected:
  // Menus, account changes and unused answers live in the shared instance, so without this reset
  // one test's leftovers would reach the next.
  void SetUp() override { mock().reset(); }
  static MockLineApi& mock() { return MockLineApi::instance(); }

  // Every request to either host under the bot's paths gets this answer once.
  static void answer_next(const nlohmann::json& answer) {
    // The answers member is a list, and the braces around answer make it a list of one; a test
    // that runs several commands has to script again before each.
    mock().script({{"pathPrefix", "/v2/bot/"}, {"answers", {answer}}});
  }
};

// One row of the status table. The label becomes part of a test name, so it must be unique and
// hold only letters, digits and underscores.
struct StatusCase {
  const char* label;
  int status;
  std::string body;
};

// Line breaks, indentation and the newline at the end are deliberate: trimming the body or writing
// the JSON out again would change the text and fail the comparison. It must stay defined above
// kStatusCases, whose initialiser copies it.
const std::string kLineRefusal =
    "{\n  \"message\": \"The request body has 1 error(s)\",\n  \"details\": [\n    "
    "{\"message\": \"invalid uri\", \"property\": \"areas[0].action.uri\"}\n  ]\n}\n";

// 299 and 300 sit on either side of the upper limit of success. A row with a success status needs
// a JSON body with a richMenuId, because the test parses the body and looks that member up for
// creation and for the user's menu.
const StatusCase kStatusCases[] = {
    {"ok", 200, R"({"richMenuId":"richmenu-0123abcd","richmenus":[]})"},
    {"last_success", 299, R"({"richMenuId":"richmenu-299","richmenus":[{"name":"x"}]})"},
    {"multiple_choices_without_location", 300, "choose one"},
    {"not_modified", 304, ""},
    {"bad_request_with_line_breaks", 400, kLineRefusal},
    {"unauthorised", 401,
     R"({"message":"Authentication failed due to the following reason: invalid token. Confirm that the access token in the authorization header is valid."})"},
    {"not_found_empty", 404, ""},
    {"too_many_requests", 429, R"({"message":"Too Many Requests"})"},
    {"server_error", 500, "Internal Server Error\r\n"},
};

// The parameter is a pair, so each of the nine status rows is tried with each command.
class StatusTable : public LineApiAnswers,
                    public ::testing::WithParamInterface<std::tuple<StatusCase, RichMenuCommand>> {
};

TEST_P(StatusTable, SuccessOnlyFrom200To299AndRefusalsCarryTheBodyUnchanged) {
  const auto& [c, command] = GetParam();
  answer_next({{"status", c.status}, {"body", c.body}});
  const Outcome outcome = run(command, mock().environment());
  // This exception has to come before the general range check, which would expect an error for
  // 404. For the other commands the empty 404 body gives "LINE API error 404: " with nothing after
  // the colon and space.
  if (command == RichMenuCommand::kUserMenu && c.status == 404) {
    // No menu is linked to the user: not an error.
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome.value().is_null());
    return;
  }
  if (c.status < 200 || c.status > 299) {
    ASSERT_FALSE(outcome.ok());
    // The body follows the status byte for byte: the 500 row must still end in "\r\n" here.
    EXPECT_EQ(outcome.error(), "LINE API error " + std::to_string(c.status) + ": " + c.body);
    return;
  }
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const auto document = nlohmann::json::parse(c.body);
  switch (command) {
    // Two commands pick one member out of the body, others hand over the parsed document. With the
    // 299 row, creation gives "richmenu-299" while the list gives the object with its richmenus
    // array too.
    case RichMenuCommand::kCreate:
    case RichMenuCommand::kUserMenu:
      EXPECT_EQ(outcome.value(), document.at("richMenuId"));
      break;
    case RichMenuCommand::kList:
    case RichMenuCommand::kBotInfo:
    case RichMenuCommand::kStatsSummary:
    case RichMenuCommand::kStatsDaily:
      EXPECT_EQ(outcome.value(), document);
      break;
    default:  // the body of a successful upload, deletion, validation, link or unlink is not read
      EXPECT_TRUE(outcome.value().is_null());
  }
}

INSTANTIATE_TEST_SUITE_P(AllCommands, StatusTable,
                         ::testing::Combine(::testing::ValuesIn(kStatusCases),
                                            ::testing::ValuesIn(kRichMenuCommands)),
                         [](const auto& info) {
                           // The std::string is needed because label is a char pointer, and adding
                           // a literal to it directly would not compile.
                           return std::get<0>(info.param).label + std::string("_") +
                                  expected_call(std::get<1>(info.param)).name;
                         });

TEST_F(LineApiAnswers, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // "bad \xff\xfe end \xe3\x81": two stray bytes and a sequence cut short at the end.
  const std::string replaced = "bad \uFFFD\uFFFD end \uFFFD";
  // Each of the two stray bytes becomes its own U+FFFD, but the two bytes of the cut sequence
  // share one, which makes three in the expected text.
  for (const RichMenuCommand command : kRichMenuCommands) {
    // Base64 carries the body because a JSON string in the script cannot hold bytes that are not
    // UTF-8.
    answer_next({{"status", 400}, {"bodyBase64", "YmFkIP/+IGVuZCDjgQ=="}});
    const Outcome outcome = run(command, mock().environment());
    ASSERT_FALSE(outcome.ok()) << expected_call(command).name;
    EXPECT_EQ(outcome.error(), "LINE API error 400: " + replaced) << expected_call(command).name;
  }
  // In a success body too: {"richMenuId":"a\xffb"}
  answer_next({{"status", 200}, {"bodyBase64", "eyJyaWNoTWVudUlkIjoiYf9iIn0="}});
  // The replacement has to happen before the body is parsed, since the JSON reader rejects invalid
  // UTF-8 inside a string.
  const Outcome created = run(RichMenuCommand::kCreate, mock().environment());
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created.value(), "a\uFFFDb");
}

TEST_F(LineApiAnswers, ASuccessBodyThatIsNotJsonGivesTheReadersTextWithItsPosition) {
  // Lines and columns count from 1 and name the character where reading fails. In "not json" the n
  // could begin null, so the o in column 2 is the first wrong one. In the last row the object
  // fills columns 1 to 27 and a space column 28, so the stray x is at 29.
  const struct {
    std::string body;
    std::string position;
  } cases[] = {
      {"not json", " at line 1 column 2"},
      {"{\n  \"richMenuId\": \"richmenu-1\",\n  oops\n}", " at line 3 column 3"},
      {"", " at line 1 column 1"},
      {"{\"richMenuId\":\"richmenu-1\"} x", " at line 1 column 29"},
  };
  for (const RichMenuCommand command :
       {RichMenuCommand::kCreate, RichMenuCommand::kList, RichMenuCommand::kStatsDaily}) {
    for (const auto& c : cases) {
      answer_next({{"status", 200}, {"body", c.body}});
      const Outcome outcome = run(command, mock().environment());
      ASSERT_FALSE(outcome.ok()) << c.body;
      const std::string& text = outcome.error();
      // Only the end of the text is fixed; the wording before it may vary as long as there is some
      // and the library's own exception prefix is gone.
      EXPECT_TRUE(text.ends_with(c.position)) << text;
      EXPECT_GT(text.size(), c.position.size()) << "a description comes first: " << text;
      EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
    }
  }
}

TEST_F(LineApiAnswers, CreationNeedsATextRichMenuId) {
  // The type of richMenuId decides, not its content: an empty string passes, while null, a number,
  // an array or an object does not. The name is matched with its case, so richmenuid counts as
  // absent. The id field is not read when ok is false.
  const struct {
    std::string body;
    bool ok;
    std::string id;
  } cases[] = {
      {R"({"richMenuId":"richmenu-7f","extra":{"a":1}})", true, "richmenu-7f"},
      {R"({"richMenuId":""})", true, ""},
      {R"({})", false, ""},
      {R"({"richMenuId":null})", false, ""},
      {R"({"richMenuId":42})", false, ""},
      {R"({"richMenuId":["richmenu-1"]})", false, ""},
      {R"({"richMenuId":{"id":"richmenu-1"}})", false, ""},
      {R"({"richmenuid":"richmenu-1"})", false, ""},
      {R"(["richmenu-1"])", false, ""},
      {R"("richmenu-1")", false, ""},
  };
  for (const auto& c : cases) {
    answer_next({{"status", 200}, {"body", c.body}});
    const Outcome outcome = run(RichMenuCommand::kCreate, mock().environment());
    if (c.ok) {
      ASSERT_TRUE(outcome.ok()) << c.body << ": " << outcome.error();
      EXPECT_EQ(outcome.value(), c.id);
    } else {
      ASSERT_FALSE(outcome.ok()) << c.body;
      // An answer that is an array or a bare string at the top gives this same message, not an
      // error about looking up a member in a non-object.
      EXPECT_EQ(outcome.error(), "richMenuId was not returned") << c.body;
    }
  }
}

TEST_F(LineApiAnswers, TheListAnswerIsHandedOnWhole) {
  // The shape is not checked: an object without richmenus and even an array pass through.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, and -9223372036854775808 is the
  // smallest 64-bit integer.
  const std::string cases[] = {
      R"({"richmenus":[]})",
      R"({})",
      R"({"richmenus":[{"richMenuId":"richmenu-1","name":"メニュー","size":{"width":2500,"height":1686}}],"next":"token"})",
      R"({"big":9007199254740993,"negative":-9223372036854775808,"fraction":1.5})",
      R"([1,"two",null])",
  };
  for (const std::string& body : cases) {
    answer_next({{"status", 200}, {"body", body}});
    const Outcome outcome = run(RichMenuCommand::kList, mock().environment());
    ASSERT_TRUE(outcome.ok()) << body << ": " << outcome.error();
    EXPECT_EQ(outcome.value(), nlohmann::json::parse(body));
    // Equality alone would miss a rounded number, because the library converts an integer to
    // double when comparing it with a float. The written text shows the difference.
    EXPECT_EQ(outcome.value().dump(), nlohmann::json::parse(body).dump());
  }
}

// A PNG header is all the service reads of a picture.
std::vector<std::uint8_t> png_of_size(std::uint32_t width, std::uint32_t height) {
  // The eight signature bytes, then the IHDR chunk's length of 13 and its name.
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (const std::uint32_t v : {width, height}) {
    // PNG stores numbers with the highest byte first: 2500 is 0x09C4 and becomes 00 00 09 C4.
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  // Five bytes complete the 13 of IHDR after width and height: bit depth 8, colour type 6, then
  // compression, filter and interlace 0. The last four fill the place of the chunk's checksum.
  png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return png;
}

// The steps depend on each other: the id from the creation is used by the upload, the list and the
// deletion. Upload and deletion are each repeated to see the service refuse the second one.
TEST_F(LineApiAnswers, ARoundThroughTheServiceCreatesUploadsListsAndDeletes) {
  const HttpEnvironment env = mock().environment();
  const auto menu = nlohmann::json::parse(R"({
    "size": {"width": 2500, "height": 1686}, "selected": false, "name": "kobaro-20250101000000-1",
    "chatBarText": "営業中", "areas": [{"bounds": {"x": 0, "y": 0, "width": 833, "height": 843},
    "action": {"type": "message", "label": "予約", "text": "予約したい"}}]})");
  const Outcome created = create_rich_menu(env, "test-token", menu);
  ASSERT_TRUE(created.ok()) << created.error();
  const std::string id = created.value();
  EXPECT_TRUE(std::regex_match(id, std::regex("richmenu-[0-9a-f]{32}"))) << id;

  const std::vector<std::uint8_t> picture = png_of_size(2500, 1686);
  const Outcome uploaded = upload_rich_menu_image(env, "test-token", id, picture, "image/png");
  ASSERT_TRUE(uploaded.ok()) << uploaded.error();
  const Outcome again = upload_rich_menu_image(env, "test-token", id, picture, "image/png");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(
      again.error(),
      R"(LINE API error 400: {"message":"An image has already been uploaded to the richmenu"})");
  const nlohmann::json stored = mock().menus();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("content").at("contentType"), "image/png");

  const Outcome listed = list_rich_menus(env, "test-token");
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed.value().at("richmenus").size(), 1u);
  EXPECT_EQ(listed.value().at("richmenus")[0].at("richMenuId"), id);
  EXPECT_EQ(listed.value().at("richmenus")[0].at("chatBarText"), "営業中");

  EXPECT_TRUE(delete_rich_menu(env, "test-token", id).ok());
  // Here a 404 is an error, unlike the lookup of a user's menu, where it means that none is
  // linked.
  const Outcome gone = delete_rich_menu(env, "test-token", id);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), R"(LINE API error 404: {"message":"Not found"})");

  const Outcome refused = list_rich_menus(env, "not-a-valid-token");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "LINE API error 401: {\"message\":\"Authentication failed due to the following "
            "reason: invalid token. Confirm that the access token in the authorization header is "
            "valid.\"}");
}

TEST_F(LineApiAnswers, TheAccountIsAnsweredAsTheServiceDescribesIt) {
  const HttpEnvironment env = mock().environment();
  const Outcome standard = get_bot_info(env, "test-token");
  ASSERT_TRUE(standard.ok()) << standard.error();
  // JSON objects compare by members and values, so the order in which the service writes them does
  // not matter.
  EXPECT_EQ(standard.value(), nlohmann::json::parse(R"({"userId":"U4af4980629cd7c2c9e3d2b1a0f6e5d4c",
    "basicId":"@216ru5ga","displayName":"コバロ テスト店","chatMode":"chat","markAsReadMode":"manual"})"));

  // Optional members come along when LINE sends them, and members it adds later too.
  const nlohmann::json changed = mock().set_account(
      {{"displayName", "カフェ \"こばろ\" 2号店"}, {"premiumId", "kobaro"},
       {"pictureUrl", "https://profile.line-scdn.net/abc"}, {"chatMode", "bot"},
       {"markAsReadMode", nullptr}, {"newMember", {{"nested", true}}}});
  const Outcome described = get_bot_info(env, "test-token");
  ASSERT_TRUE(described.ok()) << described.error();
  // set_account returns the account after the change, so comparing it whole also covers newMember,
  // which must arrive with its nested object.
  EXPECT_EQ(described.value(), changed);
  EXPECT_EQ(described.value().at("displayName"), "カフェ \"こばろ\" 2号店");
  // A null given to set_account takes the member out of the account instead of sending it as null.
  EXPECT_FALSE(described.value().contains("markAsReadMode"));

  const Outcome refused = get_bot_info(env, "another-shops-token");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "LINE API error 401: {\"message\":\"Authentication failed due to the following "
            "reason: invalid token. Confirm that the access token in the authorization header is "
            "valid.\"}");
}

TEST_F(LineApiAnswers, ValidationJudgesLikeCreationButCreatesNothing) {
  const HttpEnvironment env = mock().environment();
  // The first area is valid in each case and the action under test goes into the second, which is
  // why the refusals name areas[1].
  const auto menu_with = [](const nlohmann::json& action) {
    return nlohmann::json{
        {"size", {{"width", 2500}, {"height", 1686}}}, {"selected", true},
        {"name", "kobaro-20250131001502-4"}, {"chatBarText", "Menu"},
        {"areas",
         {{{"bounds", {{"x", 0}, {"y", 0}, {"width", 833}, {"height", 843}}},
           {"action", {{"type", "message"}, {"label", "A"}, {"text", "こんにちは"}}}},
          {{"bounds", {{"x", 833}, {"y", 0}, {"width", 834}, {"height", 843}}},
           {"action", action}}}}};
  };
  // The long label has 21 characters, one over the limit of 20. Its tel: address draws no
  // complaint, so the label is the single error reported.
  const struct {
    const char* label;
    nlohmann::json action;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"accepted", {{"type", "uri"}, {"label", "B"}, {"uri", "https://example.com/"}}, ""},
      {"bad uri",
       {{"type", "uri"}, {"label", "B"}, {"uri", "ftp://example.com/"}},
       R"j({"message":"The request body has 1 error(s)","details":[{"message":"invalid uri","property":"areas[1].action.uri"}]})j"},
      {"long label",
       {{"type", "uri"}, {"label", "123456789012345678901"}, {"uri", "tel:0312345678"}},
       R"j({"message":"The request body has 1 error(s)","details":[{"message":"length must be between 0 and 20","property":"areas[1].action.label"}]})j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The count of menus at the end of the loop needs an empty start; the menu created by the
    // accepted case would otherwise be counted in the next one.
    mock().reset();
    const nlohmann::json menu = menu_with(c.action);
    const Outcome validated = validate_rich_menu(env, "test-token", menu);
    const Outcome created = create_rich_menu(env, "test-token", menu);
    if (c.refusal.empty()) {
      ASSERT_TRUE(validated.ok()) << validated.error();
      EXPECT_TRUE(validated.value().is_null());
      ASSERT_TRUE(created.ok()) << created.error();
    } else {
      ASSERT_FALSE(validated.ok());
      EXPECT_EQ(validated.error(), "LINE API error 400: " + c.refusal);
      ASSERT_FALSE(created.ok());
      // Both calls send the same menu, so the refusal must be the same text, not merely the same
      // status.
      EXPECT_EQ(created.error(), validated.error());
    }
    // Only the creation, when accepted, left a menu behind.
    EXPECT_EQ(mock().menus().size(), c.refusal.empty() ? 1u : 0u);
  }
}

TEST_F(LineApiAnswers, ARateLimitIsAnsweredWithLinesBody) {
  for (const RichMenuCommand command : kRichMenuCommands) {
    // The braces nest a list of answers, one answer object and its single member. The script gives
    // no body, so the text expected below is the mock's own for a rate limit.
    mock().script({{"pathPrefix", "/v2/bot/"}, {"answers", {{{"rateLimited", true}}}}});
    const Outcome outcome = run(command, mock().environment());
    ASSERT_FALSE(outcome.ok()) << expected_call(command).name;
    EXPECT_EQ(outcome.error(), R"(LINE API error 429: {"message":"Too Many Requests"})")
        << expected_call(command).name;
  }
}

}  // namespace
}  // namespace kobaro
