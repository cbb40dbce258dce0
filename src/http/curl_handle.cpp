#include "http/curl_handle.h"

namespace kobaro::http {

CurlEasy new_curl_easy() {
  // Function-local statics are initialised once even when several workers arrive together.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return nullptr;
  return CurlEasy(curl_easy_init());
}

bool append(CurlSlist& list, const char* line) {
  curl_slist* longer = curl_slist_append(list.get(), line);
  if (longer == nullptr) return false;
  (void)list.release();
  list.reset(longer);
  return true;
}

}  // namespace kobaro::http
