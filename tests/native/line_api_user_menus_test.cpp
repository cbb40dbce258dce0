// A menu linked to one user, the trial on the owner's phone, against the loopback mock: linking,
// asking LINE which menu the user has, unlinking, what LINE answers for a user who is not a
// friend (200 and nothing linked), and LINE's refusals with the texts of the other commands.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "commands/line_api.h"
#include "support/fake_platform.h"
#include "support/mock_line_api.h"
#include "support/page_call.h"
#include "support/rich_menu_calls.h"

namespace kobaro {
namespace {

using nlohmann::json;
using testing::MockLineApi;
using testing::RecordedRequest;

// Both ids have LINE's form, a `U` and 32 hex digits. They differ in one thing: `SetUp` makes the
// first a friend of the account and leaves the second a stranger.
const std::string kOwner = "U0123456789abcdef0123456789abcdef";
const std::string kStranger = "Ufedcba9876543210fedcba9876543210";
const std::string kInvalidToken =
    "LINE API error 401: {\"message\":\"Authentication failed due to the following reason: "
    "invalid token. Confirm that the access token in the authorization header is valid.\"}";

// Most tests call the commands directly and then check twice: by asking through
// `get_user_rich_menu`, and by looking at the links the mock really holds. The bridge comes in
// where the page's encoded answer matters.
class LineApiUserMenus : public ::testing::Test {
 protected:
  // The friends are set after the reset, so each test starts from a known state with the owner as
  // a friend.
  void SetUp() override {
    mock().reset();
    mock().set_friends({kOwner});
  }
  static MockLineApi& mock() { return MockLineApi::instance(); }
  static HttpEnvironment env() { return mock().environment(); }

  // A menu at the mock, with its picture unless told otherwise.
  static std::string created_menu(bool with_picture = true) {
    const Outcome created =
        create_rich_menu(env(), "test-token", testing::one_area_menu("kobaro-20270105010203-3"));
    if (!created.ok()) throw std::runtime_error(created.error());
    const std::string id = created.value();
    if (with_picture) {
      const Outcome uploaded = upload_rich_menu_image(env(), "test-token", id, testing::menu_sized_png_head(), "image/png");
      if (!uploaded.ok()) throw std::runtime_error(uploaded.error());
    }
    return id;
  }

  // Answers the linked menu's id, or JSON null when the user has none. Any other failure throws,
  // so that an error cannot pass for "no menu".
  static json linked_to(const std::string& user_id) {
    const Outcome linked = get_user_rich_menu(env(), "test-token", user_id);
    if (!linked.ok()) throw std::runtime_error(linked.error());
    return linked.value();
  }

  // The page's call through the bridge with the real commands; answers the encoded answer.
  std::string page_call(const std::string& command, const json& args) {
    Dispatcher dispatcher(CommandContext{env(), &platform_}, pool_,
                          [](std::function<void()> job) { job(); });
    return testing::page_call(dispatcher, command, args);
  }

  // Handed to the dispatcher by address, so it has to outlast each call.
  testing::FakePlatform platform_;
  WorkerPool pool_;
};

TEST_F(LineApiUserMenus, AFriendIsLinkedSwitchedAndUnlinkedAndLineNamesTheMenuUntilThen) {
  const std::string third = created_menu();
  const std::string fifth = created_menu();
  // Nothing is linked yet: creating a menu and uploading its picture does not give it to anyone.
  EXPECT_TRUE(linked_to(kOwner).is_null());

  const Outcome linked = link_rich_menu_to_user(env(), "test-token", kOwner, third);
  ASSERT_TRUE(linked.ok()) << linked.error();
  // A successful link carries no value. Which menu the user has now must be asked separately, as
  // the next two lines do.
  EXPECT_TRUE(linked.value().is_null());
  EXPECT_EQ(linked_to(kOwner), third);
  EXPECT_EQ(mock().user_links(), json({{kOwner, third}}));

  // No unlink comes first: a second link replaces the one before it, and the user has one menu at
  // a time.
  ASSERT_TRUE(link_rich_menu_to_user(env(), "test-token", kOwner, fifth).ok());
  EXPECT_EQ(linked_to(kOwner), fifth);

  const Outcome unlinked = unlink_rich_menu_from_user(env(), "test-token", kOwner);
  ASSERT_TRUE(unlinked.ok()) << unlinked.error();
  EXPECT_TRUE(unlinked.value().is_null());
  EXPECT_TRUE(linked_to(kOwner).is_null());
  EXPECT_EQ(mock().user_links(), json::object());
  // Ending a trial that is already over is no error at LINE.
  EXPECT_TRUE(unlink_rich_menu_from_user(env(), "test-token", kOwner).ok());
}

// The trap the tool must not fall into: LINE says yes and links nothing.
TEST_F(LineApiUserMenus, AUserWhoIsNotAFriendIsAnsweredAsLinkedButHasNoMenu) {
  const std::string id = created_menu();
  const Outcome linked = link_rich_menu_to_user(env(), "test-token", kStranger, id);
  // The outcome is the same as for a friend, so a caller cannot tell from it whether the link took
  // effect. The question asked afterwards, which answers null, is what shows the difference.
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_TRUE(linked.value().is_null());
  EXPECT_TRUE(linked_to(kStranger).is_null());
  EXPECT_EQ(mock().user_links(), json::object());
}

TEST_F(LineApiUserMenus, ALinkOrUnlinkMadeElsewhereIsWhatLineAnswers) {
  const std::string id = created_menu();
  // Set at the mock behind the commands' back. Since the answer follows it, `get_user_rich_menu`
  // really asks LINE and does not rely on what was linked through this program.
  mock().set_user_link(kStranger, "richmenu-of-another-tool");
  EXPECT_EQ(linked_to(kStranger), "richmenu-of-another-tool");

  ASSERT_TRUE(link_rich_menu_to_user(env(), "test-token", kOwner, id).ok());
  // A null removes the link. The owner was linked by the command just before, so an answer
  // remembered from that call would show up here.
  mock().set_user_link(kOwner, nullptr);
  EXPECT_TRUE(linked_to(kOwner).is_null());
}

TEST_F(LineApiUserMenus, DeletingALinkedMenuLeavesTheUserWithout) {
  const std::string id = created_menu();
  ASSERT_TRUE(link_rich_menu_to_user(env(), "test-token", kOwner, id).ok());
  // No unlink is sent. The link ends with the menu, and asking afterwards is answered with null,
  // not with an error or the id of the deleted menu.
  ASSERT_TRUE(delete_rich_menu(env(), "test-token", id).ok());
  EXPECT_TRUE(linked_to(kOwner).is_null());
}

TEST_F(LineApiUserMenus, LinesRefusalsComeBackWithTheTextsOfTheOtherCommands) {
  // This menu exists but has no picture, which LINE refuses with a different text than a menu it
  // does not have.
  const std::string bare = created_menu(false);
  const std::string id = created_menu();
  // The calls are stored as functions and run in the loop, so each case sends its request just
  // before its own check. A token LINE does not accept gives the same text for all three commands.
  const struct {
    const char* label;
    std::function<Outcome()> call;
    std::string error;
  } cases[] = {
      {"a menu LINE does not have",
       [] {
         return link_rich_menu_to_user(env(), "test-token", kOwner,
                                       "richmenu-00000000000000000000000000000000");
       },
       R"(LINE API error 400: {"message":"the rich menu doesn't exist"})"},
      {"a menu without its picture",
       [&] { return link_rich_menu_to_user(env(), "test-token", kOwner, bare); },
       R"(LINE API error 400: {"message":"must upload richmenu image before applying it to user"})"},
      {"link with another shop's token",
       [&] { return link_rich_menu_to_user(env(), "other-token", kOwner, id); }, kInvalidToken},
      {"ask with another shop's token",
       [] { return get_user_rich_menu(env(), "other-token", kOwner); }, kInvalidToken},
      {"unlink with another shop's token",
       [] { return unlink_rich_menu_from_user(env(), "other-token", kOwner); }, kInvalidToken},
  };
  for (const auto& c : cases) {
    const Outcome outcome = c.call();
    ASSERT_FALSE(outcome.ok()) << c.label;
    EXPECT_EQ(outcome.error(), c.error) << c.label;
  }
  // None of the refused calls has left a link behind.
  EXPECT_EQ(mock().user_links(), json::object());
}

// Null is reserved for the status 404. A 200 without an id, or with a null one, is an error,
// because treating it as "no menu" would hide an answer that cannot be understood. Unknown members
// beside the id do no harm.
TEST_F(LineApiUserMenus, TheLinkedMenuIsItsIdNullOn404AndOtherwiseAnError) {
  const struct {
    int status;
    std::string body;
    bool ok;
    // Holds the id as a string or null, so one comparison serves both kinds of success.
    json value;  // when ok
    std::string error;
  } cases[] = {
      {200, R"({"richMenuId":"richmenu-5"})", true, "richmenu-5", ""},
      {200, R"({"richMenuId":"richmenu-5","unknownMember":[1]})", true, "richmenu-5", ""},
      // Whatever LINE's text of a 404, no menu is linked.
      {404, R"({"message":"the user has no richmenu"})", true, nullptr, ""},
      {404, "", true, nullptr, ""},
      {200, "{}", false, nullptr, "richMenuId was not returned"},
      {200, R"({"richMenuId":null})", false, nullptr, "richMenuId was not returned"},
      {400, R"({"message":"The value for the 'userId' parameter is invalid"})", false, nullptr,
       R"(LINE API error 400: {"message":"The value for the 'userId' parameter is invalid"})"},
      {503, "busy", false, nullptr, "LINE API error 503: busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The script answers for the owner's exact path, so status and body are what the case says,
    // whatever the mock has stored.
    mock().script({{"path", "/v2/bot/user/" + kOwner + "/richmenu"},
                   {"answers", {{{"status", c.status}, {"body", c.body}}}}});
    const Outcome outcome = get_user_rich_menu(env(), "test-token", kOwner);
    ASSERT_EQ(outcome.ok(), c.ok) << (outcome.ok() ? outcome.value().dump() : outcome.error());
    if (c.ok) EXPECT_EQ(outcome.value(), c.value);
    else EXPECT_EQ(outcome.error(), c.error);
  }
}

TEST_F(LineApiUserMenus, ThePageGetsNullTheIdOrLinesText) {
  const std::string id = created_menu();
  // Asking and unlinking take the same two arguments; linking adds `richMenuId`.
  const json owner = {{"token", "test-token"}, {"userId", kOwner}};
  EXPECT_EQ(page_call("get_user_rich_menu", owner), R"({"ok":null})");
  EXPECT_EQ(page_call("link_rich_menu_to_user",
                      {{"token", "test-token"}, {"userId", kOwner}, {"richMenuId", id}}),
            R"({"ok":null})");
  // The id differs from run to run, so the expected text is built with the same JSON library
  // instead of being written out.
  EXPECT_EQ(page_call("get_user_rich_menu", owner), json({{"ok", id}}).dump());
  EXPECT_EQ(page_call("unlink_rich_menu_from_user", owner), R"({"ok":null})");
  EXPECT_EQ(page_call("get_user_rich_menu", owner), R"({"ok":null})");
  EXPECT_EQ(page_call("link_rich_menu_to_user",
                      {{"token", "test-token"}, {"userId", kOwner}, {"richMenuId", "richmenu-gone"}}),
            json({{"error", R"(LINE API error 400: {"message":"the rich menu doesn't exist"})"}}).dump());

  // In the order the page sent them, each to the user's own path, a link's menu after it.
  const std::vector<RecordedRequest> requests = mock().requests();
  // Creation and upload are two requests and the page's calls six, the last of them refused by
  // LINE and not by the bridge. The loop below skips the first two with `i + 2`.
  ASSERT_EQ(requests.size(), 8u);  // create and upload first
  const std::string user_path = "/v2/bot/user/" + kOwner + "/richmenu";
  const std::pair<std::string, std::string> expected[] = {
      {"GET", user_path},    {"POST", user_path + "/" + id}, {"GET", user_path},
      {"DELETE", user_path}, {"GET", user_path},             {"POST", user_path + "/richmenu-gone"}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    const RecordedRequest& request = requests[i + 2];
    EXPECT_EQ(request.method, expected[i].first) << i;
    EXPECT_EQ(request.path, expected[i].second) << i;
    EXPECT_EQ(request.servername, "api.line.me") << i;
    EXPECT_EQ(request.header("Authorization"), "Bearer test-token") << i;
    // The link is a POST without a body, and it must not claim a content type. curl adds one of
    // its own to a plain POST unless told otherwise.
    EXPECT_EQ(request.header("Content-Type"), std::nullopt) << i;
    EXPECT_EQ(request.body, "") << i;
  }
}

// The user's id goes to LINE and nowhere else: a failure's text, which the page shows and logs,
// names it "{userId}", in the URL as in what LINE said.
TEST_F(LineApiUserMenus, AFailureTextNamesTheUserIdOnlyAsAPlaceholder) {
  const testing::RefusingPort refusing;
  // Both hosts lead to the refusing port, so the errors are the client's own and quote the
  // address, which is where the id would otherwise appear.
  const HttpEnvironment unreachable = mock().environment(refusing.port(), refusing.port());
  const std::string url = "https://api.line.me/v2/bot/user/{userId}/richmenu";
  // The calls are made while this array is being filled, and the loop afterwards just examines the
  // stored outcomes.
  const struct {
    const char* label;
    Outcome outcome;
    std::string error;
  } cases[] = {
      {"link, no connection", link_rich_menu_to_user(unreachable, "test-token", kOwner, "richmenu-7"),
       "error sending request for url (" + url + "/richmenu-7)"},
      {"ask, no connection", get_user_rich_menu(unreachable, "test-token", kOwner),
       "error sending request for url (" + url + ")"},
      {"unlink, no connection", unlink_rich_menu_from_user(unreachable, "test-token", kOwner),
       "error sending request for url (" + url + ")"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome.ok()) << c.label;
    EXPECT_EQ(c.outcome.error(), c.error) << c.label;
  }

  // The id stands twice in the body, in the message and in the details, so replacing its first
  // occurrence alone would not be enough. `repeat` is 3 for the three calls below; after them the
  // mock answers as usual again, which the real link at the end needs.
  mock().script({{"pathPrefix", "/v2/bot/user/"},
                 {"answers",
                  {{{"status", 400},
                    {"body", "{\"message\":\"no user " + kOwner + "\",\"details\":[\"" + kOwner + "\"]}"},
                    {"repeat", 3}}}}});
  const std::string refusal = R"(LINE API error 400: {"message":"no user {userId}","details":["{userId}"]})";
  for (const Outcome& outcome : {link_rich_menu_to_user(env(), "test-token", kOwner, "richmenu-7"),
                                 get_user_rich_menu(env(), "test-token", kOwner),
                                 unlink_rich_menu_from_user(env(), "test-token", kOwner)}) {
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), refusal);
  }
  // A success answer is LINE's own and holds no id of the user.
  const std::string id = created_menu();
  // The commands must still send the real id: with the placeholder in the request itself, the
  // owner would not be linked and the question below would not answer this menu.
  ASSERT_TRUE(link_rich_menu_to_user(env(), "test-token", kOwner, id).ok());
  EXPECT_EQ(linked_to(kOwner), id);
}

// The bridge lets only LINE's form of a user id through; another caller's text stays one segment
// of the path, so it can name neither another endpoint nor another menu.
TEST_F(LineApiUserMenus, AnyTextStaysOneEncodedPathSegment) {
  // Unescaped, the first text would put `all` where the user's id belongs, and in LINE's API that
  // path concerns the menu of all users. Its `..` would also let the path be shortened.
  const Outcome linked = link_rich_menu_to_user(env(), "test-token", "all/richmenu/../x", "a/b?c#d");
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error(), R"(LINE API error 400: {"message":"the rich menu doesn't exist"})");
  const std::vector<RecordedRequest> requests = mock().requests();
  ASSERT_EQ(requests.size(), 1u);
  // The slashes, `?` and `#` are escaped while the dots stay. Between two `%2F` they are ordinary
  // characters of the segment and no step upwards, so the request still reads as one user and one
  // menu.
  EXPECT_EQ(requests[0].path, "/v2/bot/user/all%2Frichmenu%2F..%2Fx/richmenu/a%2Fb%3Fc%23d");
}

}  // namespace
}  // namespace kobaro
