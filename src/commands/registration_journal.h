#pragma once

#include <string>

#include "commands/platform.h"
#include "common/outcome.h"

namespace kobaro {

// A registration keeps the identifier records of its run, in the very text of its FAILED file, in
// a journal in the automatic save folder, so that a run which dies leaves its ids behind. The
// journal's name starts with "." so that the store service's file picker does not offer it, and
// carries the run's timestamp (14 digits, yyyyMMddHHmmss).

// ".richmenu-ids-journal-{timestamp}.json"
std::string journal_file_name(const std::string& timestamp);

// Replaces the run's journal with `contents`; answers its path.
Outcome write_registration_journal(Platform& platform, const std::string& timestamp,
                                   const std::string& contents);

// Removes the run's journal (a missing one is fine); answers null.
Outcome remove_registration_journal(Platform& platform, const std::string& timestamp);

// Turns every journal left by a run that died into "richmenu-ids-FAILED-{timestamp}.json" (or,
// when that name is taken by other text, the first free "…-{timestamp}-{n}.json"), moved there in
// one step so the records are never in neither place. A journal whose text is already in the
// run's history file or in one of its FAILED files is only removed. Answers the list of
// {fileName, path, contents} of the FAILED files that hold a left journal's records.
Outcome recover_registration_journals(Platform& platform);

}  // namespace kobaro
