// Opening files named the Windows way on any system.
#include "plugin/common/portable_open.h"
#include "plugin/common/limits.h"

#include <sys/stat.h>

#if defined(_WIN32)

#include <direct.h>

FILE* lw_fopen(const char* path, const char* mode) {
  return path ? std::fopen(path, mode) : nullptr;
}

bool lw_path_exists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

bool lw_make_directory(const char* path) { return path && _mkdir(path) == 0; }

#else

#include "names/windows_names.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <strings.h>
#include <unistd.h>

namespace {

// fopen of a regular file only: opened without blocking (a named pipe with
// no writer, or no reader, would wait for ever), looked at, then used as
// usual.  Anything else fails with errno EISDIR for a directory, ENODEV
// for the rest.
FILE* open_regular(const char* path, const char* mode) {
  int flags = O_RDONLY;
  if (mode[0] == 'w')
    flags = O_WRONLY | O_CREAT | O_TRUNC;
  else if (mode[0] == 'a')
    flags = O_WRONLY | O_CREAT | O_APPEND;
  if (std::strchr(mode, '+'))
    flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
  // A regular file opened for writing is emptied by the open itself, as
  // fopen does; a pipe or device is left alone by O_TRUNC.
  const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0)
    return nullptr;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  const int status = error ? -1 : ::fcntl(fd, F_GETFL);
  FILE* f =
      status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 ? ::fdopen(fd, mode) : nullptr;
  if (!f) {
    if (!error)
      error = errno;
    ::close(fd);
    errno = error;
  }
  return f;
}

// Longer paths than the system's own limit (kSystemPathBytes) are refused:
// the open fails as for a missing file.
bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// The path with every '\' turned into '/'; false when it does not fit.
bool with_slashes(const char* path, char (&out)[kSystemPathBytes]) {
  size_t n = std::strlen(path);
  if (n >= kSystemPathBytes)
    return false;
  for (size_t i = 0; i <= n; ++i)
    out[i] = path[i] == '\\' ? '/' : path[i];
  return true;
}

// Appends "/name" (or "name" to an empty or root prefix) at out[*used].
bool append(char (&out)[kSystemPathBytes], size_t* used, const char* name, size_t length) {
  bool slash = *used > 0 && out[*used - 1] != '/';
  if (*used + (slash ? 1 : 0) + length >= kSystemPathBytes)
    return false;
  if (slash)
    out[(*used)++] = '/';
  std::memcpy(out + *used, name, length);
  *used += length;
  out[*used] = '\0';
  return true;
}

// The entry of directory dir whose name is name[0..length) as Windows
// compares names (any case, trailing spaces and dots ignored, Windows-1252
// read as such); of several, the one first in byte order, so the choice
// does not depend on the order the system lists them in.
bool find_entry(const char* dir, const char* name, size_t length, char (&found)[kEntryNameBytes]) {
  DIR* d = opendir(*dir ? dir : ".");
  if (!d)
    return false;
  bool any = false;
  const std::string_view wanted(name, length);
  while (dirent* e = readdir(d)) {
    const bool same_letters =
        std::strlen(e->d_name) == length && strncasecmp(e->d_name, name, length) == 0;
    if (!same_letters && !names::windows_name_matches(e->d_name, wanted))
      continue;
    if (!any || std::strcmp(e->d_name, found) < 0) {
      std::strncpy(found, e->d_name, sizeof found - 1);
      found[sizeof found - 1] = '\0';
      any = true;
    }
  }
  closedir(d);
  return any;
}

// Resolves path component by component into out: a component that exists
// as spelt is kept, any other is replaced by its match in its directory as
// Windows would match it.  A last component with no match is kept as spelt
// when missing_last is allowed (a file about to be created).
bool resolve(const char* path, bool missing_last, char (&out)[kSystemPathBytes]) {
  char work[kSystemPathBytes];
  if (!with_slashes(path, work))
    return false;
  size_t used = 0;
  out[0] = '\0';
  const char* p = work;
  if (*p == '/') {
    out[used++] = '/';
    out[used] = '\0';
  }
  while (*p) {
    while (*p == '/')
      ++p;
    if (!*p)
      break;
    const char* end = std::strchr(p, '/');
    size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    bool last = p[length] == '\0' || p[length + std::strspn(p + length, "/")] == '\0';
    size_t before = used;
    if (!append(out, &used, p, length))
      return false;
    if (!exists(out)) {
      out[before] = '\0';
      char found[kEntryNameBytes];
      if (length < sizeof found && find_entry(out, p, length, found)) {
        used = before;
        if (!append(out, &used, found, std::strlen(found)))
          return false;
      } else if (last && missing_last) {
        used = before;
        if (!append(out, &used, p, length))
          return false;
      } else {
        return false;
      }
    }
    p += length;
  }
  return used > 0;
}

} // namespace

FILE* lw_fopen(const char* path, const char* mode) {
  if (!path || !mode || !*path)
    return nullptr;
  char exact[kSystemPathBytes];
  if (!with_slashes(path, exact))
    return nullptr;
  if (FILE* f = open_regular(exact, mode))
    return f;
  char resolved[kSystemPathBytes];
  bool creates = mode[0] == 'w' || mode[0] == 'a';
  if (!resolve(path, creates, resolved))
    return nullptr;
  return open_regular(resolved, mode);
}

bool lw_path_exists(const char* path) {
  if (!path || !*path)
    return false;
  char resolved[kSystemPathBytes];
  return resolve(path, false, resolved) && exists(resolved);
}

bool lw_make_directory(const char* path) {
  if (!path || !*path)
    return false;
  char resolved[kSystemPathBytes];
  return resolve(path, true, resolved) && mkdir(resolved, 0777) == 0;
}

#endif
