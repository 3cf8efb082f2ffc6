#include "app/safe_output.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#if defined(_WIN32)
// The volume serial number and file index: the file's identity.
bool file_identity(const std::string& path, unsigned long long (&id)[2]) {
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok)
    return false;
  id[0] = info.dwVolumeSerialNumber;
  id[1] = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}
#else
bool file_identity(const std::string& path, unsigned long long (&id)[2]) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return false;
  id[0] = static_cast<unsigned long long>(st.st_dev);
  id[1] = static_cast<unsigned long long>(st.st_ino);
  return true;
}
#endif

namespace {

// Paths of the reserved temporary files, in plain storage a signal handler
// may read.  A run has a handful of outputs.
constexpr int kMaxOutputs = 16;
constexpr size_t kPathBytes = 4096;

struct Reserved {
  char temp[kPathBytes];
  char target[kPathBytes];
  char folder[kPathBytes];         // the temporary folder of side files, or ""
  volatile std::sig_atomic_t live; // the temporary file (or folder) exists
};

Reserved g_reserved[kMaxOutputs];
volatile std::sig_atomic_t g_count = 0;

std::string normalised(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec)
    p = std::filesystem::absolute(path, ec).lexically_normal();
  std::string s = p.string();
#if defined(_WIN32)
  for (char& c : s)
    c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
  return s;
}

bool same_file(const std::string& a, const std::string& b) {
  unsigned long long ia[2], ib[2];
  const bool has_a = file_identity(a, ia), has_b = file_identity(b, ib);
  if (has_a && has_b)
    return ia[0] == ib[0] && ia[1] == ib[1];
  return normalised(a) == normalised(b);
}

std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string name_of(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool copy_bounded(char* out, const std::string& s) {
  if (s.size() + 1 > kPathBytes)
    return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

#if !defined(_WIN32)
// New files get the permissions fopen would give them.
mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
#endif

// The longest name the target's folder takes.
size_t name_limit(const std::string& target) {
#if defined(_WIN32)
  (void)target;
  return 255;
#else
  const std::string folder = folder_of(target);
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
#endif
}

// The start of a temporary name beside the target: .NAME., NAME cut (at a
// character's start) so that the whole name, with the 6 to 12 characters
// the creation adds, stays within the folder's limit.
std::string temp_base(const std::string& target) {
  std::string name = name_of(target);
  const size_t limit = name_limit(target);
  const size_t room = limit > 16 ? limit - 16 : 1;
  if (name.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  return folder_of(target) + "." + name + ".";
}

#if defined(_WIN32)
// Tries BASEPID-N.tmp for N up to 99 until `make` creates one; false with
// errno set.
bool make_numbered(const std::string& base, std::string& made, bool (*make)(const char*)) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = base + std::to_string(_getpid()) + "-" + std::to_string(attempt) + ".tmp";
    if (make(made.c_str()))
      return true;
    if (errno != EEXIST)
      return false;
  }
  return false;
}
#endif

// Creates a new temporary file; false with errno set.
bool create_temp(const std::string& target, std::string& temp) {
#if defined(_WIN32)
  return make_numbered(temp_base(target), temp, [](const char* name) {
    const int fd = _open(name, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
      return false;
    _close(fd);
    return true;
  });
#else
  std::string pattern = temp_base(target) + "XXXXXX";
  // Only its owner may write it (mkstemp's 0600) until the commit gives it
  // the target's permissions.
  const int fd = ::mkstemp(&pattern[0]);
  if (fd < 0)
    return false;
  ::close(fd);
  temp = pattern;
  return true;
#endif
}

// Creates a new temporary folder beside the target; false with errno set.
bool create_temp_folder(const std::string& target, std::string& folder) {
#if defined(_WIN32)
  return make_numbered(temp_base(target), folder,
                       [](const char* name) { return _mkdir(name) == 0; });
#else
  std::string pattern = temp_base(target) + "XXXXXX";
  if (!::mkdtemp(&pattern[0]))
    return false;
  folder = pattern;
  return true;
#endif
}

bool move_over(const std::string& from, const std::string& to, std::string& error) {
#if defined(_WIN32)
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
    return true;
  error = to + ": cannot replace (error " + std::to_string(GetLastError()) + ")";
#else
  if (::rename(from.c_str(), to.c_str()) == 0)
    return true;
  error = to + ": " + std::strerror(errno);
#endif
  return false;
}

// Empties and removes a temporary folder of side files.  The writer makes
// plain files only, so one level is all there is.  Safe in a signal handler
// on Linux (raw directory reads, unlinkat); elsewhere readdir and the Win32
// calls, the closest there is.
void remove_folder_from_signal(const char* folder) {
#if defined(__linux__)
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0)
        break;
      for (long at = 0; at < n;) {
        const char* entry = buffer + at;
        unsigned short length = 0;
        std::memcpy(&length, entry + 16, sizeof length); // d_reclen
        const char* name = entry + 19;                   // d_name
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
          (void)::unlinkat(fd, name, 0);
        if (length == 0)
          break;
        at += length;
      }
    }
    ::close(fd);
  }
  ::rmdir(folder);
#elif defined(_WIN32)
  char pattern[kPathBytes + 4];
  const size_t n = std::strlen(folder);
  if (n + 3 > sizeof pattern)
    return;
  std::memcpy(pattern, folder, n);
  std::memcpy(pattern + n, "\\*", 3);
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(pattern, &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      char path[kPathBytes + MAX_PATH + 2];
      const size_t m = std::strlen(found.cFileName);
      if (n + 1 + m + 1 > sizeof path)
        continue;
      std::memcpy(path, folder, n);
      path[n] = '\\';
      std::memcpy(path + n + 1, found.cFileName, m + 1);
      DeleteFileA(path);
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(folder);
#else
  if (DIR* d = ::opendir(folder)) {
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        (void)::unlinkat(fd, e->d_name, 0);
    ::closedir(d);
  }
  ::rmdir(folder);
#endif
}

bool valid(Output_Slot slot) { return slot >= 0 && slot < g_count; }

bool same_identity(const std::string& a, const std::string& b) {
  unsigned long long ia[2], ib[2];
  return file_identity(a, ia) && file_identity(b, ib) && ia[0] == ib[0] && ia[1] == ib[1];
}

Output_Slot add_slot(const std::string& path, const std::string& temp, const std::string& folder,
                     std::string& error) {
  Reserved& r = g_reserved[g_count];
  if (!copy_bounded(r.temp, temp) || !copy_bounded(r.target, path) ||
      !copy_bounded(r.folder, folder)) {
    if (folder.empty())
      std::remove(temp.c_str());
    else
      remove_folder_from_signal(folder.c_str());
    error = path + ": " + std::strerror(ENAMETOOLONG);
    return -1;
  }
  r.live = 1;
  // The slot is counted only once it is complete, for the signal handler.
  g_count = g_count + 1;
  return g_count - 1;
}

// A temporary file beside path, or with side files a temporary folder
// holding the target's name.
Output_Slot reserve(const std::string& path, bool side_files, std::string& error) {
  if (g_count >= kMaxOutputs) {
    error = path + ": too many outputs";
    return -1;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": Is a directory";
    return -1;
  }
  // A symbolic link stays: the file it points to is replaced, in its own
  // folder.
  std::string target = path;
  if (std::filesystem::is_symlink(path, ec)) {
    const std::filesystem::path to = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
      error = path + ": " + ec.message();
      return -1;
    }
    target = to.string();
  }
#if !defined(_WIN32)
  // A target its owner made read-only is refused, not replaced.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
#endif
  std::string made;
  if (!(side_files ? create_temp_folder(target, made) : create_temp(target, made))) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  if (side_files)
    return add_slot(target, made + "/" + name_of(target), made, error);
  return add_slot(target, made, "", error);
}

} // namespace

bool output_check_distinct(const std::vector<std::string>& inputs,
                           const std::vector<std::string>& outputs, std::string& error) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const std::string& in : inputs) {
      if (same_file(outputs[i], in)) {
        error = "the output " + outputs[i] + " is the input " + in;
        return false;
      }
    }
    for (size_t j = 0; j < i; ++j) {
      if (same_file(outputs[i], outputs[j])) {
        error = "the output " + outputs[i] + " is also the output " + outputs[j];
        return false;
      }
    }
  }
  return true;
}

bool output_check_not_read(const std::vector<std::string>& outputs,
                           const std::vector<std::string>& read, std::string& error) {
  for (const std::string& out : outputs)
    for (const std::string& in : read)
      if (same_identity(out, in) || normalised(out) == normalised(in)) {
        error = "the output " + out + " is " + in + ", which the run read";
        return false;
      }
  return true;
}

std::vector<std::string> output_side_files(Output_Slot slot) {
  std::vector<std::string> names;
  if (!valid(slot) || !g_reserved[slot].live || !g_reserved[slot].folder[0])
    return names;
  const std::string main_name = name_of(g_reserved[slot].target);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g_reserved[slot].folder, ec))
    if (e.path().filename().string() != main_name)
      names.push_back(folder_of(g_reserved[slot].target) + e.path().filename().string());
  return names;
}

Output_Slot output_reserve(const std::string& path, std::string& error) {
  return reserve(path, false, error);
}

Output_Slot output_reserve_with_side_files(const std::string& path, std::string& error) {
  return reserve(path, true, error);
}

const char* output_temp_path(Output_Slot slot) { return valid(slot) ? g_reserved[slot].temp : ""; }

bool output_commit(Output_Slot slot, std::string& error) {
  if (!valid(slot) || !g_reserved[slot].live) {
    error = "no output reserved";
    return false;
  }
  Reserved& r = g_reserved[slot];
  // No fsync: the rename makes the file appear whole to every reader; a
  // crash of the system itself may still lose it, as with any plain write.
  if (r.folder[0]) {
    // The side files go first, so the target appears only once all it
    // names are in place.
    const std::string main_name = name_of(r.target);
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(r.folder, ec))
      if (e.path().filename().string() != main_name)
        names.push_back(e.path().filename().string());
    // A folder in a side file's place would stop the moves half-way: it is
    // found before anything is moved.
    for (const std::string& name : names) {
      if (std::filesystem::is_directory(folder_of(r.target) + name, ec)) {
        error = folder_of(r.target) + name + ": Is a directory";
        output_discard(slot);
        return false;
      }
    }
    for (const std::string& name : names) {
      if (!move_over(std::string(r.folder) + "/" + name, folder_of(r.target) + name, error)) {
        output_discard(slot);
        return false;
      }
    }
  }
#if !defined(_WIN32)
  // An existing target keeps its permissions; a new one gets the usual ones.
  struct stat st;
  (void)::chmod(r.temp, ::stat(r.target, &st) == 0 ? (st.st_mode & 07777) : creation_mode());
#endif
  if (!move_over(r.temp, r.target, error)) {
    output_discard(slot);
    return false;
  }
  if (r.folder[0]) {
    std::error_code ec;
    std::filesystem::remove(r.folder, ec);
  }
  r.live = 0;
  return true;
}

void output_discard(Output_Slot slot) {
  if (!valid(slot) || !g_reserved[slot].live)
    return;
  g_reserved[slot].live = 0;
  if (g_reserved[slot].folder[0])
    remove_folder_from_signal(g_reserved[slot].folder);
  else
    std::remove(g_reserved[slot].temp);
}

void output_discard_all() {
  for (Output_Slot s = 0; s < g_count; ++s)
    output_discard(s);
}

void output_discard_all_from_signal() {
  for (int s = 0; s < g_count; ++s) {
    if (!g_reserved[s].live)
      continue;
    g_reserved[s].live = 0;
    if (g_reserved[s].folder[0])
      remove_folder_from_signal(g_reserved[s].folder);
    else
#if defined(_WIN32)
      _unlink(g_reserved[s].temp);
#else
      ::unlink(g_reserved[s].temp);
#endif
  }
}
