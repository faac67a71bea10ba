// A small installation for the diagnosis tests, made in a temporary folder with the records in a
// sandboxed application-data folder: the setup's folder (settings, add-on, installer), the game
// in two editions (one keeping its data in "data"), and records for the game and each edition.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Records/AppDataSandbox.h"
#include "common/TestSupport.h"
#include "tools/diagnose/Diagnosis.h"

class DiagnoseFixture : public testing::Test {
 protected:
  DiagnoseFixture();

  // The game's product name: unique to this process, since it names the game's mutex.
  const std::string& App() const { return m_App; }
  std::string SetupFolder() const { return m_SetupFolder; }
  std::string High() const { return m_Root / "Game\\Hoshimi"; }
  std::string Low() const { return m_Root / "Game\\HoshimiLow"; }
  std::string Installer() const { return SetupFolder() + "\\Installer\\install.exe"; }
  std::string Voice() const { return SetupFolder() + "\\Voice"; }
  static constexpr std::uint64_t kAddOnBytes = 3000;

  // The settings file's lines ("Key Value"); Settings() writes them as the file.
  std::vector<std::string> m_Lines;
  bool WriteSettings() const;
  void SetSetting(const std::string& key, const std::string& value);  // replaces or adds
  void RemoveSetting(const std::string& key);

  // One record as (name, folder, check path); the records replace the file.
  struct Rec {
    std::string name, folder, check;
  };
  bool WriteRecords(const std::vector<Rec>& records, std::uint32_t count = 0xFFFFFFFF) const;
  std::vector<Rec> DefaultRecords() const;

  // Runs the diagnosis in this process (the current folder is kept).
  Marrowstone::Tools::Diagnose::Diagnosis Diagnose() const;

  // The setup folder can be moved somewhere with an awkward name before anything is written.
  void UseSetupFolder(const std::string& folder);

  AppDataSandbox m_Sandbox;
  TestSupport::TempDir m_Root;
  std::string m_App;
  std::string m_SetupFolder;
};

// Whether `d.problems` has a line that starts with `file` and contains `part`.
bool HasProblem(const Marrowstone::Tools::Diagnose::Diagnosis& d, const std::string& file,
                const std::string& part);
std::string Problems(const Marrowstone::Tools::Diagnose::Diagnosis& d);
