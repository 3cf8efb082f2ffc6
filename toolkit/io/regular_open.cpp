#include "toolkit/io/regular_open.h"

#include "toolkit/host_control.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace kl {
namespace {

std::vector<std::string>& files() {
  static std::vector<std::string> list;
  return list;
}

// Refuses what is not a regular file; false with errno set.
bool is_regular(const struct stat& st) {
  if (S_ISREG(st.st_mode))
    return true;
  errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  return false;
}

} // namespace

std::FILE* open_regular(const char* path, const char* mode) {
  if (!path || !mode)
    return nullptr;
#if defined(_WIN32)
  // No named pipes among the files of a folder: the type is looked at first.
  struct stat st;
  if (::stat(path, &st) != 0 || !is_regular(st))
    return nullptr;
  std::FILE* f = std::fopen(path, mode);
#else
  // Opened without blocking (a named pipe with no writer would wait for
  // ever), looked at, then read as usual.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !is_regular(st)) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* f =
      flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, mode) : nullptr;
  if (!f) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
#endif
  if (f)
    files().push_back(path);
  return f;
}

const std::vector<std::string>& files_read() { return files(); }

void files_read_reset() { files().clear(); }

} // namespace kl

extern "C" {

KV_API int32_t Kl_Host_Files_Read_Count(void) {
  return static_cast<int32_t>(kl::files_read().size());
}

KV_API const char* Kl_Host_File_Read(int32_t i) {
  const auto& list = kl::files_read();
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)].c_str()
                                                        : nullptr;
}

} // extern "C"
