// The two forms of a diagnosis: aligned lines for people (code page 932, converted for the
// terminal by the program), and one JSON object for programs (UTF-8).
//
// JSON fields (every text is a string; sizes are numbers of bytes):
//   setupFolder, setupProgram
//   settings     {path, source: plain|compressed|archive|missing, archive,
//                 values: [{key, present, value}]}
//   mutexes      {instance, game: {name, state: free|exists|unusable|unnamed, error}}
//   recordFile   {path, state: readable|missing|folder|locked|unreadable, error, size,
//                 count (as stored, null without one), damage: [text],
//                 records: [{index, name, installDirectory, checkPath, executePath, flag, live}]}
//   lookup       {name, taken (record index or null), passedOver: [index], notReached: [index]}
//   game         {found, installDirectory, dataFolder, layoutCode, sysPak, sysPakPresent}
//   question     {caption, text, installer, installerPresent, commandLine}
//   addOn        {folder, requiredBytes}
//   target       {folder, root, driveType, freeBytes, check: passed|noDrive|readOnlyDrive|
//                 notEnoughSpace, message}
//   editions     [{edition: high|low, vcName, plainName, state: vcInstalled|alreadyAdded|
//                 available|notInstalled, status (the dialog's text), reason, and when available:
//                 commandLine, target {...as above}}]
//   problems     [text]
//   verdict      {exitCode, reason: ready|setupRunning|gameRunning|sysPakMissing|noRecord|
//                 installerMissing|targetRefused, text}
#pragma once

#include <string>

#include "tools/diagnose/Diagnosis.h"

namespace Marrowstone::Tools::Diagnose {

std::string TextReport(const Diagnosis& diagnosis);
std::string JsonReport(const Diagnosis& diagnosis);

// A text with its line breaks and other control bytes written as \r, \n, \xNN (one line).
std::string Visible(const std::string& text);

}  // namespace Marrowstone::Tools::Diagnose
