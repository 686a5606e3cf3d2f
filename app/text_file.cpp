#include "app/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/ending.h"
#include "recstore/file_layer.h"
#include "ui/console.h"
#include "ui/cp437.h"

namespace app {

namespace {

// The DOS programs' run-time error numbers for text files.
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;

std::string ErrnoText(int error) { return error == 0 ? "short write" : std::strerror(error); }

}  // namespace

std::string FileSystemName(std::string_view name) {
  return recstore::ResolveFileName(ui::Cp437ToUtf8(name));
}

bool TextFileExists(std::string_view name) { return recstore::FileExists(ui::Cp437ToUtf8(name)); }

void RunTimeError(int code, std::string_view what) {
  CloseDatabaseAndPageStack();
  ui::EndConsole(false);
  std::string report = "KARD5: run-time error " + std::to_string(code) + ": " + std::string(what) + "\n";
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  std::exit(code >= 1 && code <= 255 ? code : 1);
}

TextFileWriter::TextFileWriter(std::string_view name, Mode mode) : name_(name) {
  std::string path = FileSystemName(name);
  errno = 0;
  file_ = std::fopen(path.c_str(), mode == Mode::Create ? "wb" : "ab");
  if (file_ == nullptr) {
    int error = errno;
    RunTimeError(recstore::DosErrorFromErrno(error),
                 std::string(mode == Mode::Create ? "cannot create " : "cannot open ") +
                     ui::Cp437ToUtf8(name_) + " (" + ErrnoText(error) + ")");
  }
}

TextFileWriter::~TextFileWriter() { Close(); }

void TextFileWriter::Write(std::string_view text) {
  if (file_ == nullptr || text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    int error = errno;
    std::fclose(file_);
    file_ = nullptr;
    RunTimeError(kDiskWriteError,
                 "disk write error on " + ui::Cp437ToUtf8(name_) + " (" + ErrnoText(error) + ")");
  }
}

void TextFileWriter::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TextFileWriter::Close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  bool flushed = std::fflush(file) == 0;
  int error = errno;
  bool closed = std::fclose(file) == 0;
  if (flushed && !closed) error = errno;
  if (!flushed || !closed)
    RunTimeError(kDiskWriteError,
                 "disk write error on " + ui::Cp437ToUtf8(name_) + " (" + ErrnoText(error) + ")");
}

std::string ReadFirstLine(std::string_view name, std::size_t maxLength) {
  std::string path = FileSystemName(name);
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    int error = errno;
    RunTimeError(recstore::DosErrorFromErrno(error),
                 "cannot open " + ui::Cp437ToUtf8(name) + " (" + ErrnoText(error) + ")");
  }
  std::string line;
  for (;;) {
    int ch = std::fgetc(file);
    // A text line ends at CR or LF; Ctrl-Z marks the end of a DOS text file.
    if (ch == EOF || ch == '\r' || ch == '\n' || ch == 0x1A) break;
    if (line.size() >= maxLength) break;
    line.push_back(static_cast<char>(ch));
  }
  bool failed = std::ferror(file) != 0;
  int error = errno;
  std::fclose(file);
  if (failed)
    RunTimeError(kDiskReadError,
                 "disk read error on " + ui::Cp437ToUtf8(name) + " (" + ErrnoText(error) + ")");
  return line;
}

}  // namespace app
