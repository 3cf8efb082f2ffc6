// The one writer every output file of the host goes through (call log,
// dump, and the export's files): each write, flush and close is checked,
// and the size on disk is compared with the bytes written before the file
// is called whole.  The first failure is kept with the system's reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kl {

class Checked_File {
public:
  Checked_File() = default;
  Checked_File(const Checked_File&) = delete;
  Checked_File& operator=(const Checked_File&) = delete;
  // An open file is closed without its checks.
  ~Checked_File();

  // Creates or empties path for writing; false with the reason kept.
  bool open(const std::string& path);
  bool write(const void* data, size_t bytes);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Hands what is buffered to the system.
  bool flush();
  // Flushes, closes and checks that the file holds every byte written;
  // false on any failure since open.
  bool close();

  bool is_open() const { return file_ != nullptr; }
  bool failed() const { return error_ != 0; }
  // The system's words for the first failure ("No space left on device"),
  // empty when there was none.
  std::string reason() const;
  uint64_t written() const { return written_; }

private:
  void fail(int error);
  std::FILE* file_ = nullptr;
  int error_ = 0;
  uint64_t written_ = 0;
};

} // namespace kl
