#include "app/text_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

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

// One piece under way at a time: Hand gives the thread the gathered bytes (and takes back the
// emptied buffer of the piece before, its room kept); Collect waits until the piece is written
// and tells whether it was.
class TextFileWriter::Behind {
 public:
  explicit Behind(std::FILE* file) : file_(file), thread_([this] { Run(); }) {}
  ~Behind() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    thread_.join();
  }
  Behind(const Behind&) = delete;
  Behind& operator=(const Behind&) = delete;

  void Hand(std::string& bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      piece_.swap(bytes);
      busy_ = true;
    }
    work_.notify_one();
  }

  // False when a piece failed; error is its errno (0 for a short write).
  bool Collect(int& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    error = error_;
    return written_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return busy_ || stop_; });
      if (!busy_) return;
      lock.unlock();
      errno = 0;
      const bool written = std::fwrite(piece_.data(), 1, piece_.size(), file_) == piece_.size();
      const int error = errno;
      lock.lock();
      piece_.clear();
      if (!written) {
        written_ = false;
        error_ = error;
      }
      busy_ = false;
      done_.notify_one();
    }
  }

  std::FILE* const file_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::string piece_;
  bool busy_ = false;
  bool stop_ = false;
  bool written_ = true;  // false once a piece failed (the writer then ends the program)
  int error_ = 0;
  std::thread thread_;  // last: it starts once the rest is made
};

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
  if (behind_) {
    Settle();
  } else {
    try {
      behind_ = std::make_unique<Behind>(file_);
    } catch (const std::system_error&) {
      return WriteNow();  // no thread to be had: the piece is written here
    }
  }
  behind_->Hand(pending_);
}

void TextFileWriter::WriteNow() {
  if (pending_.empty()) return;
  errno = 0;
  const bool written = std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size();
  pending_.clear();
  if (!written) Fail(errno);
}

void TextFileWriter::Settle() {
  int error = 0;
  if (!behind_ || behind_->Collect(error)) return;
  Fail(error);
}

void TextFileWriter::Fail(int error) {
  behind_.reset();
  std::fclose(file_);
  file_ = nullptr;
  RunTimeError(kDiskWriteError,
               "disk write error on " + ui::Cp437ToUtf8(name_) + " (" + ErrnoText(error) + ")");
}

void TextFileWriter::Close() {
  if (file_ == nullptr) return;
  if (pendingCr_) {
    pendingCr_ = false;
    Put("\r");
  }
  // The piece under way first, then the rest on this thread.
  Settle();
  behind_.reset();
  WriteNow();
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

}  // namespace app
