// Text files the program writes (reports, the SaveFile). The printer is app/printer.h; KARD.CFG
// is the viewer link's (viewer/link.h).
//
// The program makes its lines as code page 437 bytes ended by CR LF, as the DOS programs wrote
// them, and that is what the files get by default. With the setting KARD5_TEXT=utf8 every text
// file (and the text sent to the print command) is written as UTF-8 with LF line ends instead,
// for the Linux tools (grep, less, iconv); TextFileWriter and PrintLines do the conversion, so
// no report knows about it. An I/O error on
// such a file is not a condition the screens handle: it ends the program with a run-time error
// report naming the error number and what failed (RunTimeError below), after the database has
// been flushed and closed and the terminal restored, so that a full disk during an export costs
// the export and nothing else.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/text_sink.h"

namespace app {

// Ends the program: flushes and closes the database, restores the terminal, prints
// a report naming the error number and what failed on standard error, and exits.
[[noreturn]] void RunTimeError(int code, std::string_view what);

// True when the setting KARD5_TEXT asks for UTF-8 text files ("utf8" or "utf-8", any letter
// case); unset or any other value keeps code page 437 with CR LF.
bool TextFilesAreUtf8();

// Code page 437 text with CR LF line ends as a text file gets it under the setting: unchanged,
// or UTF-8 with each CR LF as LF (tab, LF, form feed and a lone CR stay themselves; every other
// byte becomes its glyph).
std::string TextInFileForm(std::string_view cp437);

// A text file opened for writing (created afresh) or appending: the sink the reports write to.
// Every failure ends the program through RunTimeError. The name is the user's (code page 437);
// it is converted to UTF-8 for the file system. Written text is gathered and reaches the file
// in large pieces; the pieces of a long file are written on a thread of the writer's own while
// the report makes the next one, so the kernel's copy of one overlaps the making of the next.
// A failure is found when the next piece is handed over or at Close, which writes the rest, so
// a report that fails ends the program on its own thread, at the latest there.
class TextFileWriter final : public report::TextSink {
 public:
  enum class Mode { Create, Append };
  TextFileWriter(std::string_view name, Mode mode);
  ~TextFileWriter();  // closes (a failing close also ends the program)
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  void Write(std::string_view text) override;  // no line end; WriteLine adds CR LF
  void Close();

 private:
  class Behind;  // the thread that writes the pieces

  void Put(std::string_view bytes);
  void Drain();   // the gathered bytes handed to the thread
  void Settle();  // waits for the piece under way; its failure ends the program
  void WriteNow();  // the gathered bytes into the file on this thread
  [[noreturn]] void Fail(int error);

  std::string name_;
  std::FILE* file_ = nullptr;
  std::string pending_;  // bytes not yet handed to the file
  bool utf8_ = false;
  bool pendingCr_ = false;  // UTF-8 form: a CR whose LF may come with the next write
  std::unique_ptr<Behind> behind_;  // started by the first piece of a long file
};

// The file system's spelling of a name the user typed or the program knows (code page 437):
// converted to UTF-8, a backslash read as "/", and, when no file has exactly that name, the name of a
// file in the same directory that differs only in letter case (kard5.doc copied from a DOS
// disk), if there is one.
std::string FileSystemName(std::string_view name);

// True when a file of that name (see FileSystemName) exists and is not a directory.
bool TextFileExists(std::string_view name);

}  // namespace app
