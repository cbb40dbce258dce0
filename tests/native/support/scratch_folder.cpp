/*
 * Gives tests folders and environment variables whose constructors make a change and whose
 * destructors undo it, plus small file helpers. Folder cleanup ignores errors, while creating the
 * folder, reading and writing throw on failure.
 */
#include "support/scratch_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kobaro::testing {

ScratchFolder::ScratchFolder() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable string, which then
  // holds the created folder's name.
  std::string pattern = (std::filesystem::temp_directory_path() / "kobaro-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Tests may leave folders without write permission behind; open them up so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so without the second test a link could change the permissions
    // of a folder outside the tree. A folder is opened up before the iterator steps into it.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value)
    : name_(std::move(name)) {
  // previous_ stays nullopt for an unset variable, so the destructor unsets it again; an empty one
  // comes back as empty.
  if (const char* old = ::getenv(name_.c_str())) previous_ = old;
  apply(value);
}

ScopedEnvironment::~ScopedEnvironment() { apply(previous_); }

void ScopedEnvironment::apply(const std::optional<std::string>& value) const {
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing here brings buffered write errors to light; a failed open ends in this throw too.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> list_tree(const std::filesystem::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = std::filesystem::relative(entry.path(), root).string();
    // A link to a folder gets no slash, and the iterator does not enter it.
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    entries.push_back(std::move(name));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace kobaro::testing
