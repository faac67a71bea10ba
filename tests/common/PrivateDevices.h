// Runs what could harm a device where the devices are the test's own: natively in a process with
// a mount namespace of its own whose /dev holds a fresh null device node and nothing else, so a
// fault can never reach the machine's /dev; on Windows as it is (a device name there opens the
// system's NUL, which no file operation can rename or delete).
#pragma once

#include <string>
#include <vector>

#include "Platform/Win32.h"

namespace PrivateDevices {

// Returned when the private /dev was harmed by what ran: its null device renamed, deleted,
// replaced or given other permissions, or another name added.
constexpr long kDevicesHarmed = 99;

// Whether devices can be made private here (natively: the process may make a mount namespace,
// as root can). Tests skip themselves otherwise.
bool Available();

// Runs `body` (natively in a forked child inside the namespace, its return value the child's exit
// code) and returns its result, kDevicesHarmed when the private /dev was harmed, or -1 when it
// could not be run. Natively the body's gtest assertions stay in the child: report failures
// through the result (and stderr).
long Run(int (*body)());

// Runs a program as TestSupport::RunProgram does, natively inside such a namespace; its exit
// code, kDevicesHarmed, or -1.
long RunProgram(const std::string& program, const std::vector<std::string>& args,
                DWORD milliseconds = 60000);

}  // namespace PrivateDevices
