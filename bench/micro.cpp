// Native hot paths: decoding the upload command's arguments as the bridge receives them,
// building the per-call HTTP client and a rich menu request body, writing an output file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bridge/arguments.h"
#include "bridge/call_message.h"
#include "commands/output_files.h"
#include "common/json_text.h"
#include "http/http_client.h"

namespace {

// The "parts" length in raw_upload_message spells this size out as 1048576, so the two must change
// together. A part length that doesn't match the bytes after the NUL makes the message malformed.
constexpr size_t kPictureBytes = 1 << 20;

std::string random_bytes(size_t count) {
  // The fixed seed yields the same bytes on each run of a build, so timings of different runs
  // compare.
  std::mt19937 generator(7);
  // The distribution is over int because the standard doesn't define it for character types; each
  // draw is narrowed afterwards.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(byte(generator));
  return bytes;
}

const std::string& picture() {
  // Built on the first call and then shared, so the raw and the list message carry identical
  // bytes.
  static const std::string bytes = random_bytes(kPictureBytes);
  return bytes;
}

// The upload call as the page's transport sends a typed array: JSON head, NUL, raw bytes.
std::string raw_upload_message() {
  const std::string head = R"({"command":"upload_rich_menu_image","args":{"token":"t",)"
                           R"("richMenuId":"richmenu-1","contentType":"image/png"},)"
                           R"("parts":[1048576],"binary":{"imageBytes":0}})";
  // The picture may hold NUL bytes itself. That does no harm, since the head has none and the
  // first NUL is therefore the separator.
  return head + '\0' + picture();
}

// The same call with the bytes as a JSON list of numbers.
std::string list_upload_message() {
  nlohmann::json args = {{"token", "t"}, {"richMenuId", "richmenu-1"}, {"contentType", "image/png"}};
  nlohmann::json list = nlohmann::json::array();
  // Where char is signed, the byte 0xFF would otherwise enter the list as -1 instead of 255 and
  // fall outside the byte range.
  for (const char b : picture()) list.push_back(static_cast<unsigned char>(b));
  args["imageBytes"] = std::move(list);
  return nlohmann::json{{"command", "upload_rich_menu_image"}, {"args", args}}.dump();
}

void decode_upload(benchmark::State& state, const std::string& message) {
  for (auto _ : state) {
    auto parsed = kobaro::parse_call_message(message);
    // std::get throws if the message was refused, so a refusal can't be timed as a decode. The
    // moves below empty the parsed call, which is why each pass parses the message anew.
    auto& call = std::get<kobaro::CallMessage>(parsed);
    kobaro::Arguments args(std::move(call.command), std::move(call.args), std::move(call.binary));
    std::vector<std::uint8_t> bytes = args.bytes("imageBytes");
    benchmark::DoNotOptimize(bytes.data());
  }
  // Counts picture bytes, not message length, so the throughput of the two forms compares directly
  // although the list text is much longer.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPictureBytes);
}

void BM_decode_upload_raw(benchmark::State& state) { decode_upload(state, raw_upload_message()); }
BENCHMARK(BM_decode_upload_raw)->Unit(benchmark::kMillisecond);

void BM_decode_upload_list(benchmark::State& state) { decode_upload(state, list_upload_message()); }
// The count is fixed at five because one pass handles over a million separate JSON numbers.
BENCHMARK(BM_decode_upload_list)->Unit(benchmark::kMillisecond)->Iterations(5);

// What every Messaging API call pays before it connects: its own client on the shared roots.
void BM_build_client(benchmark::State& state) {
  const kobaro::HttpEnvironment env;
  benchmark::DoNotOptimize(kobaro::http::HttpClient::build(env, {}));  // parses the roots once
  for (auto _ : state) benchmark::DoNotOptimize(kobaro::http::HttpClient::build(env, {}));
}
BENCHMARK(BM_build_client)->Unit(benchmark::kMicrosecond);

void BM_rich_menu_body_text(benchmark::State& state) {
  nlohmann::json areas = nlohmann::json::array();
  // The boxes stand side by side in the upper half: x runs from 0 to 2000 and the last one ends at
  // 2400, inside the width of 2500.
  for (int box = 0; box < 6; ++box) {
    areas.push_back({{"bounds", {{"x", box * 400}, {"y", 0}, {"width", 400}, {"height", 843}}},
                     {"action", {{"type", "uri"}, {"label", "予約"}, {"uri", "https://example.com/"}}}});
  }
  const nlohmann::json body = {{"size", {{"width", 2500}, {"height", 1686}}}, {"selected", false},
                               {"name", "kobaro-20250101000000-1"}, {"chatBarText", "メニュー"},
                               {"areas", areas}};
  // The body is built once above, so only its conversion to text is timed.
  for (auto _ : state) benchmark::DoNotOptimize(kobaro::to_json_text(body));
}
BENCHMARK(BM_rich_menu_body_text)->Unit(benchmark::kMicrosecond);

class ScratchPlatform : public kobaro::Platform {
 public:
  explicit ScratchPlatform(std::filesystem::path documents) : documents_(std::move(documents)) {}
  FolderLookup documents_folder() override { return documents_; }
  SaveChoice choose_save_path(const std::string&) override { return Cancelled{}; }

 private:
  std::filesystem::path documents_;
};

// The identifier list the registration writes: six records of about 150 bytes.
void BM_write_output_file(benchmark::State& state) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/kobaro-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  ScratchPlatform platform(folder);
  nlohmann::json ids = nlohmann::json::array();
  for (int status = 1; status <= 6; ++status) {
    ids.push_back({{"status", status}, {"richMenuId", "richmenu-0123456789abcdef0123456789abcdef"},
                   {"name", "kobaro-20250101000000-" + std::to_string(status)},
                   {"uploadStatus", "ready"}});
  }
  const std::string contents = ids.dump(2);
  for (auto _ : state) {
    const kobaro::Outcome written =
        kobaro::write_output_file(platform, "richmenu-ids-latest.json", contents);
    if (!written.ok()) state.SkipWithError(written.error().c_str());
  }
  // Runs after the timed loop, so the clean-up isn't measured. The early return above has no
  // folder to remove.
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_write_output_file)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
