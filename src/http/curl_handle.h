#pragma once

#include <memory>

#include <curl/curl.h>

namespace kobaro::http {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// A new easy handle, initialising libcurl once per process first. Null if either fails.
CurlEasy new_curl_easy();

// Appends one line to a header or connect-to list; false when libcurl is out of memory.
bool append(CurlSlist& list, const char* line);

}  // namespace kobaro::http
