/*
 * Decides an edition's state from its records. A VC edition record decides first; then a missing
 * plain record; then whether the plain edition's folder already holds the voice pack. The overload
 * that takes the record file only wraps CSetupHelper2::FindRecord as a lookup function, so tests
 * can supply a lookup of their own.
 */
#include "setup/EditionState.h"

#include "Platform/Win32.h"
#include "Texts/DialogTexts.h"
#include "setup/Records/CSetupHelper2.h"

namespace Marrowstone::Setup {

const EditionNames& HighEditionNames() {
  static const EditionNames names{DialogTexts::HIGH_VC_NAME, DialogTexts::HIGH_PLAIN_NAME};
  return names;
}

const EditionNames& LowEditionNames() {
  static const EditionNames names{DialogTexts::LOW_VC_NAME, DialogTexts::LOW_PLAIN_NAME};
  return names;
}

EditionStatus DecideEditionState(Base::Auxiliary::CSetupHelper2& records,
                                 const EditionNames& names) {
  return DecideEditionState(
      [&records](const std::string& name, Base::Auxiliary::SetupRecord& record) {
        return records.FindRecord(name, record);
      },
      names);
}

EditionStatus DecideEditionState(
    const std::function<bool(const std::string&, Base::Auxiliary::SetupRecord&)>& find,
    const EditionNames& names) {
  EditionStatus status;
  Base::Auxiliary::SetupRecord record;
  // Each branch that fails calls `find` again with the next name, so `record` is read only after
  // the plain edition's lookup has succeeded.
  if (find(names.vcName, record)) {
    status.state = EditionState::VcInstalled;
    status.text = DialogTexts::STATUS_VC_INSTALLED;
  } else if (!find(names.plainName, record)) {
    status.state = EditionState::NotInstalled;
    status.text = DialogTexts::STATUS_NOT_INSTALLED;
  } else if (PathFileExistsA((record.m_InstallDirectory + DialogTexts::VOICE_PACK).c_str())) {
    status.state = EditionState::AlreadyAdded;
    status.text = DialogTexts::STATUS_ALREADY_ADDED;
  } else {
    status.state = EditionState::Available;
    status.directory = record.m_InstallDirectory;
    // The dialog shows the recorded folder exactly as it is stored, with no check that the folder
    // exists.
    status.text = record.m_InstallDirectory;
  }
  return status;
}

}  // namespace Marrowstone::Setup
