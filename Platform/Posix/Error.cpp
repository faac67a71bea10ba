// Per-thread last error and the one errno -> Win32 error table of the layer.
#include <cerrno>

#include "Platform/Posix/Win32Base.h"

namespace {
// Each thread has its own value, starting at ERROR_SUCCESS, so a failure on one thread never
// changes what another thread reads.
thread_local DWORD t_LastError = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError() { return t_LastError; }
void WINAPI SetLastError(DWORD code) { t_LastError = code; }

namespace Platform::Posix {

// Several errno values share one Win32 code; for example, ENOSPC, EDQUOT and EFBIG all give
// ERROR_DISK_FULL. Any value not listed falls to ERROR_GEN_FAILURE, the same code EIO gives, and 0
// gives ERROR_SUCCESS.
DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ESPIPE: return ERROR_SEEK;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_GEN_FAILURE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENODEV:
    case ENXIO: return ERROR_NOT_READY;
    default: return ERROR_GEN_FAILURE;
  }
}

// Callers pass errno right after the failing call, before anything else can change it.
void SetLastErrorFromErrno(int error) { SetLastError(Win32ErrorFromErrno(error)); }

}  // namespace Platform::Posix
