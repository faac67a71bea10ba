// Whole-file access to an installation-record file, for the programs that maintain records:
// where the file lives, reading all of it, and replacing it safely.
//
// The setup itself reads records through CSetupHelper2; this class is for writers (the record
// tool, installers). A replacement is written to a new file beside the old one and then moved
// over it, so the record file is never seen truncated or half-written.
#pragma once

#include <string>
#include <vector>

#include "setup/Records/SetupRecord.h"

namespace Marrowstone::Base::Auxiliary {

class CSetupRecordFile {
 public:
  // The user's record folder: <application data>\Tamber\SetupInformation (the application-data
  // part is empty when it cannot be determined), with doubled backslashes collapsed.
  static std::string DefaultFolder();
  // DefaultFolder() + "\Information.reg".
  static std::string DefaultPath();

  // Adds the hidden attribute to a file or folder, keeping its other attributes. Ignores failure.
  static void AddHiddenAttribute(const std::string& path);

  // A record counts only while its check path exists (a directory search for it succeeds).
  static bool IsLive(const SetupRecord& record);

  // Files larger than this are not taken for record files (about 64000 records).
  static constexpr unsigned long kMaxFileSize = 64ul * 1024 * 1024;

  enum class LoadResult { Loaded, Missing, Failed };
  // Reads a whole record file (shared for reading; fails while another program holds it
  // exclusively, as the setup does). Missing: no file at `path` (or no such folder). Failed:
  // `problem` tells why, with the Win32 error where there is one.
  static LoadResult Load(const std::string& path, RecordLayout::ParsedFile& parsed,
                         std::string& problem);

  // Replaces the file at `path` with `records` (creating it and its folders when missing): writes
  // a new file beside it and moves that over the old one. `hidden` gives the new file the hidden
  // attribute. On failure the old file is untouched, no new file is left behind, and `problem`
  // tells why.
  static bool Save(const std::string& path, const std::vector<SetupRecord>& records, bool hidden,
                   std::string& problem);

  // A short description of a Win32 error code for messages.
  static std::string DescribeError(unsigned long error);
};

}  // namespace Marrowstone::Base::Auxiliary
