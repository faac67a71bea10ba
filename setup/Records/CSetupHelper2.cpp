#include "setup/Records/CSetupHelper2.h"

#include <algorithm>

#include "setup/Records/CSetupRecordFile.h"
#include "setup/Records/RecordMatch.h"
#include "Base/Thread/CCriticalLock.h"
#include "Platform/Win32.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::Auxiliary {

namespace Setup = Marrowstone::Setup;

CSetupHelper2::CSetupHelper2() { OpenInformationFile(); }

CSetupHelper2::~CSetupHelper2() {
  Stop();
  CloseInformationFile();
}

bool CSetupHelper2::OpenInformationFile() {
  Thread::CCriticalLock lock(&m_Lock);
  const std::string folder = CSetupRecordFile::DefaultFolder();
  const std::string path = CSetupRecordFile::DefaultPath();
  Setup::CreateDirectoryTree(folder);
  // Always the open that creates a missing file and keeps an existing one: deciding between
  // "create" and "append" by a prior existence test could truncate a file that another program
  // wrote in between. The position ends up at the end, which is the start for a new file.
  if (!m_InformationFile.OpenWrite(path.c_str(), false)) return false;
  CSetupRecordFile::AddHiddenAttribute(folder);
  CSetupRecordFile::AddHiddenAttribute(path);
  return true;
}

bool CSetupHelper2::FindRecord(const std::string& name, SetupRecord& record) {
  Thread::CCriticalLock lock(&m_Lock);
  if (!m_InformationFile.IsOpen()) return false;
  const DWORD size = m_InformationFile.GetSize();
  if (size == 0) return false;  // an empty file holds no records
  if (!m_InformationFile.Seek(0, FILE_BEGIN)) return false;
  unsigned char countBytes[RecordLayout::kCountSize];
  if (!m_InformationFile.Read(countBytes, sizeof countBytes)) return false;
  std::uint32_t count = RecordLayout::DecodeCount(countBytes);
  // Never believe a count beyond what the file can hold. (A size that cannot be determined
  // leaves the count alone; the first read past the end then ends the walk.)
  if (size != INVALID_FILE_SIZE) count = std::min(count, RecordLayout::RecordsThatFit(size));

  // Records in file order; the first one that has the name and is still installed wins, so later
  // records need not be read once it is found.
  unsigned char bytes[RecordLayout::kRecordSize];
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!m_InformationFile.Read(bytes, sizeof bytes)) break;  // file ends inside this record
    SetupRecord candidate = RecordLayout::DecodeRecord(bytes);
    if (MatchRecord(candidate, name) == RecordMatch::Taken) {
      record = std::move(candidate);
      return true;
    }
  }
  return false;
}

bool CSetupHelper2::HasRecord(const std::string& name) {
  SetupRecord record;
  return FindRecord(name, record);
}

void CSetupHelper2::CloseInformationFile() {
  Thread::CCriticalLock lock(&m_Lock);
  m_InformationFile.Close();
}

}  // namespace Marrowstone::Base::Auxiliary
