#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "commands/platform.h"

namespace kobaro {

// Name of the automatic save folder inside the user's documents folder.
inline constexpr const char* kSaveFolderName = "KobaroLineTool";

// One plain file name: anything else could reach outside the automatic save folder.
bool is_plain_file_name(const std::string& name);
// "ファイル名が不正です: {name}", the refusal of every name that is not one plain file name.
std::string invalid_name_text(const std::string& name);

// Where the automatic save folder is (it may not exist yet), or the text of why the documents
// folder is unknown.
std::variant<std::filesystem::path, std::string> locate_save_folder(Platform& platform);

}  // namespace kobaro
