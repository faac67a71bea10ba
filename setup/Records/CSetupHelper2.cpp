#include "setup/Records/CSetupHelper2.h"

#include <algorithm>

#include "setup/Records/CSetupRecordFile.h"
#include "setup/Records/RecordMatch.h"
#include "Base/Thread/CCriticalLock.h"
#include "Platform/Win32.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::Auxiliary {

namespace Setup = Marrowstone::Setup;

namespace {

// True when the name itself is a symbolic link or a junction. A search for the exact name
// reports the entry without following it, a dangling link included.
bool IsLink(const std::string& path) {
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The record file is never reached through a link below the application-data folder: a link
// placed there by someone else would make the setup create (and hide) a file wherever it
// points. True when "Tamber", "SetupInformation" or the file is one.
bool RecordPathHasLink(const std::string& folder, const std::string& path) {
  const std::string tamber = folder.substr(0, folder.rfind('\\'));
  return IsLink(tamber) || IsLink(folder) || IsLink(path);
}

}  // namespace

CSetupHelper2::CSetupHelper2() { OpenInformationFile(); }

CSetupHelper2::~CSetupHelper2() {
  Stop();
  CloseInformationFile();
}

bool CSetupHelper2::OpenInformationFile() {
  Thread::CCriticalLock lock(&m_Lock);
  const std::string folder = CSetupRecordFile::DefaultFolder();
  const std::string path = CSetupRecordFile::DefaultPath();
  // A linked level is refused before anything is made through it, and again after each step
  // (a link put in place meanwhile): the setup then goes on as without a record file.
  if (RecordPathHasLink(folder, path)) return false;
  Setup::CreateDirectoryTree(folder);
  if (RecordPathHasLink(folder, path)) return false;
  // Always the open that creates a missing file and keeps an existing one: deciding between
  // "create" and "append" by a prior existence test could truncate a file that another program
  // wrote in between. The position ends up at the end, which is the start for a new file.
  if (!m_InformationFile.OpenWrite(path.c_str(), false)) return false;
  if (RecordPathHasLink(folder, path)) {
    m_InformationFile.Close();
    return false;
  }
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
