/*
 * Compares the name first with std::string equality, so only records whose name matches cost a
 * look at the disk through IsLive.
 */
#include "setup/Records/RecordMatch.h"

#include "setup/Records/CSetupRecordFile.h"

namespace Marrowstone::Base::Auxiliary {

RecordMatch MatchRecord(const SetupRecord& record, const std::string& name) {
  if (record.m_AppName != name) return RecordMatch::OtherName;
  return CSetupRecordFile::IsLive(record) ? RecordMatch::Taken : RecordMatch::Dead;
}

}  // namespace Marrowstone::Base::Auxiliary
