/*
 * Writes the program's text files, converting on the way when UTF-8 is set. TextFileWriter reads
 * the setting once, when constructed, so one file never mixes both forms. Text collects in
 * pending_ until Drain hands it over, at about 64 KiB or at Close. Failures to open, write or
 * close end in RunTimeError, which does not return, so callers have no result to test.
 */
#include "app/text_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/ending.h"
#include "recstore/file_layer.h"
#include "refdb/charset.h"
#include "ui/console.h"
#include "ui/cp437.h"

namespace app {

namespace {

// The DOS program's run-time error number for a text file that cannot be written.
constexpr int kDiskWriteError = 101;

// Written text is handed to the file in pieces of about this size.
constexpr std::size_t kGatheredBytes = 64 * 1024;

// A short write can leave errno at 0, where strerror would describe no error; callers therefore
// clear errno before the operation.
std::string ErrnoText(int error) { return error == 0 ? "short write" : std::strerror(error); }

}  // namespace

bool TextFilesAreUtf8() {
  const char* setting = std::getenv("KARD5_TEXT");
  if (setting == nullptr) return false;
  std::string value;
  for (const char* p = setting; *p != '\0'; ++p)
    value.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  return value == "utf8" || value == "utf-8";
}

std::string TextInFileForm(std::string_view cp437) {
  if (!TextFilesAreUtf8()) return std::string(cp437);
  std::string out;
  // The converter holds back a CR at the end of its input, as an LF might follow; here nothing
  // follows, so it is added as a lone CR.
  bool pendingCr = false;
  refdb::AppendUtf8Text(cp437, &pendingCr, out);
  if (pendingCr) out.push_back('\r');
  return out;
}

std::string FileSystemName(std::string_view name) {
  return recstore::ResolveFileName(ui::Cp437ToUtf8(name));
}

bool TextFileExists(std::string_view name) { return recstore::FileExists(ui::Cp437ToUtf8(name)); }

void RunTimeError(int code, std::string_view what) {
  // std::exit does not run the destructors of local objects, so the database and the console must
  // be ended explicitly first. The console goes before the report is printed, so the message lands
  // on the restored terminal.
  CloseDatabaseAndPageStack();
  ui::EndConsole(false);
  std::string report = "KARD5: run-time error " + std::to_string(code) + ": " + std::string(what) + "\n";
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  // The code doubles as exit status where it fits: 101 exits with 101, while 0 or 300 exits with
  // 1.
  std::exit(code >= 1 && code <= 255 ? code : 1);
}

TextFileWriter::TextFileWriter(std::string_view name, Mode mode)
    : name_(name), utf8_(TextFilesAreUtf8()) {
  std::string path = FileSystemName(name);
  errno = 0;
  file_ = std::fopen(path.c_str(), mode == Mode::Create ? "wb" : "ab");
  if (file_ == nullptr) {
    // Saved at once, because the calls that build the message may change errno.
    int error = errno;
    RunTimeError(recstore::DosErrorFromErrno(error),
                 std::string(mode == Mode::Create ? "cannot create " : "cannot open ") +
                     ui::Cp437ToUtf8(name_) + " (" + ErrnoText(error) + ")");
  }
}

TextFileWriter::~TextFileWriter() { Close(); }

void TextFileWriter::Write(std::string_view text) {
  if (!utf8_) {
    Put(text);
    return;
  }
  if (file_ == nullptr) return;
  // pendingCr_ carries over between calls, so a CR LF split across two writes still becomes one
  // LF.
  refdb::AppendUtf8Text(text, &pendingCr_, pending_);
  if (pending_.size() >= kGatheredBytes) Drain();
}

void TextFileWriter::Put(std::string_view text) {
  if (file_ == nullptr || text.empty()) return;
  pending_.append(text);
  if (pending_.size() >= kGatheredBytes) Drain();
}

void TextFileWriter::Drain() {
  if (file_ == nullptr || pending_.empty()) return;
  errno = 0;
  const bool written = std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size();
  pending_.clear();
  if (!written) {
    int error = errno;
    std::fclose(file_);
    // The stream is closed already; clearing the pointer keeps a later Close from using it again.
    file_ = nullptr;
    RunTimeError(kDiskWriteError,
                 "disk write error on " + ui::Cp437ToUtf8(name_) + " (" + ErrnoText(error) + ")");
  }
}

void TextFileWriter::Close() {
  if (file_ == nullptr) return;
  if (pendingCr_) {
    pendingCr_ = false;
    // Through Put, not Write: Write would hold the CR back once more and it would never reach the
    // file.
    Put("\r");
  }
  Drain();
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  // Cleared before the checks, so a second Close, such as the destructor's after an explicit one,
  // does nothing.
  file_ = nullptr;
  errno = 0;
  bool flushed = std::fflush(file) == 0;
  int error = errno;
  bool closed = std::fclose(file) == 0;
  // When the flush failed, its errno is kept, since it names the first cause.
  if (flushed && !closed) error = errno;
  if (!flushed || !closed)
    RunTimeError(kDiskWriteError,
                 "disk write error on " + ui::Cp437ToUtf8(name_) + " (" + ErrnoText(error) + ")");
}

}  // namespace app
