// How a lookup by product name treats one record of the record file.
#pragma once

#include <string>

#include "setup/Records/SetupRecord.h"

namespace Marrowstone::Base::Auxiliary {

enum class RecordMatch {
  OtherName,  // the product name differs (byte for byte, letter case and length included)
  Dead,       // the name matches, but the check path no longer exists: passed over
  Taken,      // the name matches and the record is live: the first such record is the answer
};

RecordMatch MatchRecord(const SetupRecord& record, const std::string& name);

}  // namespace Marrowstone::Base::Auxiliary
