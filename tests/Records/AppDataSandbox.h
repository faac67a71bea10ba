// The user's application-data folder, made safe for record tests on both targets.
//
// Natively the application-data folder follows XDG_DATA_HOME, which the sandbox points at a fresh
// temporary folder for its life (children started meanwhile inherit it). Under Wine (or Windows)
// the real application-data folder is used: a "Tamber\SetupInformation" already there is moved
// aside and put back afterwards, and everything the test made there is removed.
#pragma once

#include <memory>
#include <string>

class AppDataSandbox {
 public:
  AppDataSandbox();
  ~AppDataSandbox();
  AppDataSandbox(const AppDataSandbox&) = delete;
  AppDataSandbox& operator=(const AppDataSandbox&) = delete;

  // The application-data folder as the code under test sees it.
  const std::string& AppData() const { return m_AppData; }
  std::string Tamber() const { return m_AppData + "\\Tamber"; }
  std::string Folder() const { return Tamber() + "\\SetupInformation"; }
  std::string File() const { return Folder() + "\\Information.reg"; }

  // Writes the record file (making its folders; clearing attributes of a file already there).
  bool WriteRecordFile(const std::string& bytes) const;

  class Redirect;  // the native redirection of the application-data folder (AppDataSandbox.cpp)

 private:
  std::unique_ptr<Redirect> m_Redirect;
  std::string m_AppData;
  bool m_TamberExisted = false;
  std::string m_MovedAside;  // where an existing SetupInformation was moved, if any
};
