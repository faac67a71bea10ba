/*
 * Runs test code or whole programs with a private /dev. On Windows each function just runs its
 * argument directly. Elsewhere a forked child gets its own mount namespace with a tmpfs on /dev
 * that holds only a null device, runs the body, and afterwards checks that /dev still holds
 * exactly that device. Available probes once, in a throwaway child, whether this setup is
 * permitted. RunProgram does the same through the unshare program and a shell script. Exit status
 * 98 means the setup failed; kDevicesHarmed or 99 means the private /dev was altered.
 */
#include "common/PrivateDevices.h"

#include "common/TestSupport.h"

#if defined(_WIN32)

namespace PrivateDevices {

bool Available() { return true; }

long Run(int (*body)()) { return body(); }

long RunProgram(const std::string& program, const std::vector<std::string>& args, DWORD milliseconds) {
  return TestSupport::RunProgram(program, args, milliseconds);
}

}  // namespace PrivateDevices

#else

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace PrivateDevices {

namespace {

// In a fresh child: a mount namespace of its own with a tmpfs on /dev holding only "null".
bool EnterPrivateDevices() {
  // The namespace comes first. Making every mount under "/" private keeps the tmpfs on /dev inside
  // this child instead of propagating it to the rest of the system.
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("none", "/dev", "tmpfs", 0, "mode=755") != 0) return false;
  // Major 1, minor 3 is the Linux null device. The chmod after mknod sets 0666 exactly, because
  // the umask can strip bits from the mode given to mknod.
  if (mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
  return chmod("/dev/null", 0666) == 0;
}

// Whether the private /dev is as it was made.
bool DevicesIntact() {
  struct stat st;
  // lstat makes a symlink in place of the device fail. The type, the device numbers and the
  // permission bits must all be exactly as EnterPrivateDevices made them.
  if (lstat("/dev/null", &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) != 1 ||
      minor(st.st_rdev) != 3 || (st.st_mode & 07777) != 0666) {
    std::fprintf(stderr, "private /dev: the null device was harmed\n");
    return false;
  }
  DIR* dev = opendir("/dev");
  if (!dev) return false;
  bool onlyNull = true;
  // Every unexpected name is reported before the result is returned, not just the first one.
  while (const dirent* entry = readdir(dev)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "null") {
      std::fprintf(stderr, "private /dev: unexpected name %s\n", name.c_str());
      onlyNull = false;
    }
  }
  closedir(dev);
  return onlyNull;
}

// The POSIX path of a "Z:\..." path.
std::string PosixPathOf(const std::string& windows) {
  std::string posix = windows.size() > 2 && windows[1] == ':' ? windows.substr(2) : windows;
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  return posix;
}

}  // namespace

bool Available() {
  // The probe runs once per process. Its child exits right after the setup, so the mounts never
  // touch the caller.
  static const bool available = [] {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(EnterPrivateDevices() ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return available;
}

long Run(int (*body)()) {
  // Flushing before fork keeps buffered output from being written by both processes.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (!EnterPrivateDevices()) _exit(98);
    const int result = body();
    std::fflush(nullptr);
    // Even a passing body fails with kDevicesHarmed if it altered the private /dev. Status 98
    // above means the setup failed.
    _exit(DevicesIntact() ? result : static_cast<int>(kDevicesHarmed));
  }
  int status = 0;
  // A child that was killed by a signal, rather than exiting, gives -1.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

long RunProgram(const std::string& program, const std::vector<std::string>& args, DWORD milliseconds) {
  // The program runs in the namespace; afterwards the shell checks the private /dev.
  static const char kScript[] =
      "mount -t tmpfs -o mode=755 none /dev && mknod -m 666 /dev/null c 1 3 || exit 98\n"
      "\"$0\" \"$@\"; rc=$?\n"
      "[ \"$(ls -A /dev)\" = null ] && [ \"$(stat -c %F:%t:%T:%a /dev/null)\" = "
      "'character special file:1:3:666' ] || { echo 'private /dev harmed' >&2; exit 99; }\n"
      "exit $rc\n";
  // unshare -m with private propagation runs /bin/sh -c with the script. The program's POSIX path
  // becomes $0 and the args become $@. The script exits with 98 if the setup fails and 99 if /dev
  // was altered; otherwise it exits with the program's own status.
  std::vector<std::string> all = {"-m", "--propagation", "private", "/bin/sh", "-c", kScript,
                                  PosixPathOf(program)};
  all.insert(all.end(), args.begin(), args.end());
  return TestSupport::RunProgram("Z:\\usr\\bin\\unshare", all, milliseconds);
}

}  // namespace PrivateDevices

#endif
