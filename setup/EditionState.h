// Whether an edition of the game can receive the add-on, decided from the installation records.
#pragma once

#include <functional>
#include <string>

#include "setup/Records/SetupRecord.h"

namespace Marrowstone::Base::Auxiliary {
class CSetupHelper2;
}

namespace Marrowstone::Setup {

// The record names of one edition.
struct EditionNames {
  const char* vcName;     // product name of the edition that already has voices
  const char* plainName;  // product name of the plain edition
};
const EditionNames& HighEditionNames();
const EditionNames& LowEditionNames();

// In the order they are decided.
enum class EditionState {
  VcInstalled,   // a record of the VC edition exists
  AlreadyAdded,  // a record of the plain edition exists and its folder holds "voice2.pak"
  Available,     // a record of the plain edition exists without "voice2.pak"
  NotInstalled,  // no record of either
};

struct EditionStatus {
  EditionState state = EditionState::NotInstalled;
  std::string directory;  // the plain edition's recorded install folder (Available only)
  // What the dialog shows: a fixed text, or the install folder exactly as recorded.
  std::string text;
};

// Looks the edition up through `records`: the VC edition first, then the plain one.
EditionStatus DecideEditionState(Base::Auxiliary::CSetupHelper2& records,
                                 const EditionNames& names);
// The same through any lookup that answers as CSetupHelper2::FindRecord does.
EditionStatus DecideEditionState(
    const std::function<bool(const std::string&, Base::Auxiliary::SetupRecord&)>& find,
    const EditionNames& names);

}  // namespace Marrowstone::Setup
