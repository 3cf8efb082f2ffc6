#include "toolkit/core/checked_file.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#endif

namespace kl {
namespace {

// A failure the C library reports without setting errno is still a failure.
int error_or_io(int e) { return e != 0 ? e : EIO; }

} // namespace

Checked_File::~Checked_File() {
  if (file_)
    std::fclose(file_);
}

void Checked_File::fail(int error) {
  if (error_ == 0)
    error_ = error_or_io(error);
}

bool Checked_File::open(const std::string& path) {
  if (file_)
    std::fclose(file_);
  error_ = 0;
  written_ = 0;
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_)
    fail(errno);
  return file_ != nullptr;
}

bool Checked_File::write(const void* data, size_t bytes) {
  if (!file_ || error_)
    return false;
  if (bytes == 0)
    return true;
  errno = 0;
  if (std::fwrite(data, 1, bytes, file_) != bytes) {
    fail(errno);
    return false;
  }
  written_ += bytes;
  return true;
}

bool Checked_File::flush() {
  if (!file_ || error_)
    return false;
  errno = 0;
  if (std::fflush(file_) != 0)
    fail(errno);
  return !error_;
}

bool Checked_File::close() {
  if (!file_)
    return !error_;
  flush();
  if (!error_) {
    // What the system says the file holds, against what was handed to it.
#if defined(_WIN32)
    struct _stat64 st;
    const bool seen = _fstat64(_fileno(file_), &st) == 0;
#else
    struct stat st;
    const bool seen = ::fstat(fileno(file_), &st) == 0;
#endif
    if (!seen)
      fail(errno);
    else if (static_cast<uint64_t>(st.st_size) != written_)
      fail(EIO);
  }
  errno = 0;
  if (std::fclose(file_) != 0)
    fail(errno);
  file_ = nullptr;
  return !error_;
}

std::string Checked_File::reason() const { return error_ ? std::strerror(error_) : ""; }

} // namespace kl
