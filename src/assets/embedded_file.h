#pragma once

#include <cstddef>

namespace kobaro {

// One file compiled into the binary: its absolute path and its stored bytes (compressed or not,
// as the table's owner knows).
struct EmbeddedFile {
  const char* path;
  const unsigned char* data;
  std::size_t size;
};

struct EmbeddedFileTable {
  const EmbeddedFile* entries;
  std::size_t count;
};

}  // namespace kobaro
