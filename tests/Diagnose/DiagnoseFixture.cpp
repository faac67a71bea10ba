/*
 * Builds a small installation in a temporary folder: a setup folder with settings, add-on files
 * and an installer, two game folders, and the records file in the sandbox. It then runs the
 * diagnosis in-process against that installation. The constructor fills m_Lines first, because
 * UseSetupFolder writes them through WriteSettings, and writes the default records last.
 * SetSetting and RemoveSetting edit m_Lines and rewrite the whole settings file each time, so a
 * test's edits are on disk before its next Diagnose call. HasProblem and Problems read the
 * diagnosis's problem lines for checks and for failure messages.
 */
#include "Diagnose/DiagnoseFixture.h"

#include "Records/RecordBytes.h"
#include "Texts/DiagnoseExpected.h"

namespace {

// Creates every folder on the path from the first one below the drive root down. The search starts
// at index 3 to skip a drive prefix such as C:\, so C:\T\a creates C:\T and then C:\T\a.
// CreateDirectoryA failures, such as for a folder that already exists, are ignored; only the final
// attribute check decides the result.
bool MakeFolders(const std::string& path) {
  // Each missing ancestor below an existing one, then the folder.
  for (size_t at = path.find('\\', 3); ; at = path.find('\\', at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    CreateDirectoryA(part.c_str(), nullptr);
    if (at == std::string::npos) break;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// m_SetupFolder is built from m_Root, which is declared before it and so is already constructed.
DiagnoseFixture::DiagnoseFixture()
    : m_App(std::string(DiagnoseExpected::GAME) + "-diag" + std::to_string(GetCurrentProcessId())),
      m_SetupFolder(m_Root / "Setup") {
  // Message03 has no value, so that setting is present but empty. The lines must be set before
  // UseSetupFolder, which writes them.
  m_Lines = {"AppName " + m_App,
             "DiskDirectory Voice",
             "GameExecute hoshimi.exe",
             "GameUninstall uninstall.exe",
             "DialogBitmap gamedata\\setup.bmp",
             std::string("Caption ") + DiagnoseExpected::CAPTION,
             std::string("Message01 ") + DiagnoseExpected::MESSAGE01,
             std::string("Message02 ") + DiagnoseExpected::MESSAGE02,
             "Message03",
             std::string("Message04 ") + DiagnoseExpected::MESSAGE04,
             "InstallExecute Installer\\install.exe"};
  // Only High gets a data subfolder. Each game folder gets a sys_1.pak, the file that the default
  // records name as their check path.
  for (const std::string& folder : {High() + "\\data", Low()}) EXPECT_TRUE(MakeFolders(folder)) << folder;
  for (const std::string& game : {High(), Low()}) {
    EXPECT_TRUE(TestSupport::WriteFileBytes(game + "\\sys_1.pak", "pak")) << game;
  }
  UseSetupFolder(m_SetupFolder);
  // The records are written after the game files they point to.
  EXPECT_TRUE(WriteRecords(DefaultRecords()));
}

void DiagnoseFixture::UseSetupFolder(const std::string& folder) {
  m_SetupFolder = folder;
  EXPECT_TRUE(MakeFolders(folder + "\\cfg")) << folder;
  EXPECT_TRUE(MakeFolders(folder + "\\Voice\\more"));
  EXPECT_TRUE(MakeFolders(folder + "\\Installer"));
  // The 2000 + 1000 bytes under Voice, one file of them in a subfolder, add up to kAddOnBytes
  // (3000).
  EXPECT_TRUE(TestSupport::WriteFileBytes(folder + "\\Voice\\voice2.pak", std::string(2000, 'v')));
  EXPECT_TRUE(TestSupport::WriteFileBytes(folder + "\\Voice\\more\\x.txt", std::string(1000, 'x')));
  // Installer() lies under the Installer folder made above; two bytes are enough for the file to
  // exist.
  EXPECT_TRUE(TestSupport::WriteFileBytes(Installer(), "MZ"));
  EXPECT_TRUE(WriteSettings());
}

bool DiagnoseFixture::WriteSettings() const {
  std::string text;
  for (const std::string& line : m_Lines) text += line + "\r\n";
  return TestSupport::WriteFileBytes(SetupFolder() + "\\cfg\\init.ini", text);
}

void DiagnoseFixture::SetSetting(const std::string& key, const std::string& value) {
  RemoveSetting(key);
  // The old line is removed first and the new one goes to the front, so each key appears once.
  // RemoveSetting also writes the file, so SetSetting writes it twice.
  m_Lines.insert(m_Lines.begin(), key + " " + value);
  EXPECT_TRUE(WriteSettings());
}

void DiagnoseFixture::RemoveSetting(const std::string& key) {
  std::vector<std::string> kept;
  for (const std::string& line : m_Lines) {
    // The key is the text before the first space. A bare line such as Message03 has no space, so
    // its whole text is compared, and it can be removed too.
    if (line.substr(0, line.find(' ')) != key) kept.push_back(line);
  }
  m_Lines = kept;
  EXPECT_TRUE(WriteSettings());
}

std::vector<DiagnoseFixture::Rec> DiagnoseFixture::DefaultRecords() const {
  const auto& high = Marrowstone::Setup::HighEditionNames();
  const auto& low = Marrowstone::Setup::LowEditionNames();
  return {{m_App, High(), High() + "\\sys_1.pak"},
          {high.plainName, High(), High() + "\\sys_1.pak"},
          {low.plainName, Low(), Low() + "\\sys_1.pak"}};
}

bool DiagnoseFixture::WriteRecords(const std::vector<Rec>& records, std::uint32_t count) const {
  // The 0xFFFFFFFF default means the number of records is written as the count. Any other count is
  // written as given, so a test can make the count disagree with the records that follow.
  std::string bytes = RecordBytes::U32(count == 0xFFFFFFFF ? static_cast<std::uint32_t>(records.size())
                                                           : count);
  for (const Rec& r : records) bytes += RecordBytes::Record(r.name, r.folder, r.check);
  return m_Sandbox.WriteRecordFile(bytes);
}

Marrowstone::Tools::Diagnose::Diagnosis DiagnoseFixture::Diagnose() const {
  // MAX_PATH+1 zeroed bytes hold the current folder, which ScopedCurrentFolder keeps across the
  // diagnosis.
  char current[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof current, current);
  const TestSupport::ScopedCurrentFolder keep(current);
  Marrowstone::Tools::Diagnose::Options options;
  options.setupFolder = SetupFolder();
  Marrowstone::Tools::Diagnose::Diagnosis d;
  std::string problem;
  // A false return fails the test with the tool's message, but d is still returned for the checks
  // that follow.
  EXPECT_TRUE(Marrowstone::Tools::Diagnose::Diagnose(options, d, problem)) << problem;
  return d;
}

bool HasProblem(const Marrowstone::Tools::Diagnose::Diagnosis& d, const std::string& file,
                const std::string& part) {
  for (const std::string& line : d.problems) {
    // compare(0, file.size(), file) is 0 only when the line starts with file. The part may appear
    // anywhere, including inside the path.
    if (line.compare(0, file.size(), file) == 0 && line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string Problems(const Marrowstone::Tools::Diagnose::Diagnosis& d) {
  std::string text;
  for (const std::string& line : d.problems) text += "  " + line + "\n";
  return text;
}
