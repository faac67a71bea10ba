// The setup's access to the installation-record file: looks installed products up by name.
//
// The object opens the record file exclusively for its whole life (creating it empty, hidden, in a
// hidden folder when it is missing), so only one instance can use it at a time; a second instance
// finds the file unavailable and answers every lookup with false. It only reads records.
// Its thread base is never started.
#pragma once

#include <string>

#include "setup/Records/SetupRecord.h"
#include "Base/File/CFileWin32.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CThread.h"

namespace Marrowstone::Base::Auxiliary {

class CSetupHelper2 : public Thread::CThread {
 public:
  CSetupHelper2();
  ~CSetupHelper2() override;
  CSetupHelper2(const CSetupHelper2&) = delete;
  CSetupHelper2& operator=(const CSetupHelper2&) = delete;

  // Opens the record file for exclusive reading and writing, creating it (and its folders) when
  // missing; an existing file is never truncated. False when it cannot be opened.
  bool OpenInformationFile();

  // Copies the first live record whose product name equals `name` byte for byte into `record`.
  // A record is live when its check path exists. False, leaving `record` as it was, when the file
  // is not open or unreadable or holds no such record.
  bool FindRecord(const std::string& name, SetupRecord& record);
  bool HasRecord(const std::string& name);

 private:
  void CloseInformationFile();

  File::CFileWin32 m_InformationFile;
  Thread::CCriticalSection m_Lock;
};

}  // namespace Marrowstone::Base::Auxiliary
