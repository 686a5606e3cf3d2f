/*
 * Runs one command on the reference database: adding, writing out, searching, grouping duplicates
 * or checking. Main takes --dir out of the arguments, picks the command from a table, parses its
 * options, makes file names absolute, changes directory and calls the command, whose return value
 * is the exit status. The commands open the database through OpenedDatabase and scan it with
 * ForEachRecord, which both work on the shared handle refdb::Database. Library calls leave their
 * outcome in the globals IsamSuccess and IsamError, which have to be read before the next call. A
 * signal during an import only sets gStop, which the loops poll.
 */
#include "tool/k5tool.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "interchange/formats.h"
#include "interchange/mapping.h"
#include "recstore/checker.h"
#include "recstore/file_identity.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "refdb/charset.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "tool/duplicates.h"
#include "tool/mapped_entries.h"
#include "tool/query.h"

namespace tool {

namespace {

constexpr const char* kUsage =
    "usage: k5tool [--dir DIR] COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "References in and out of the KARD5 database (KARD5.DAT, KARD5.IX) in the current\n"
    "directory, or in DIR.\n"
    "\n"
    "The setting KARD5_DIR chooses the directory when --dir is not given.\n"
    "\n"
    "commands:\n"
    "  import FILE...   add the references of BibTeX, RIS, CSL-JSON or CSV files\n"
    "  export           write the records as BibTeX, RIS, CSL-JSON or CSV\n"
    "  find QUERY       the records a query matches, one line each\n"
    "  dupes            groups of probable duplicate records\n"
    "  check            whether the database is sound, needs a rebuild, or needs kard5rx\n"
    "\n"
    "k5tool COMMAND --help shows the options of a command; k5tool --version the version.\n";

// The exit status promised here comes from the end of Import. Trouble other than a refused entry
// gives 2, and an interruption 130.
constexpr const char* kImportHelp =
    "usage: k5tool [--dir DIR] import [--format F] [--dry-run] [--skip-duplicates] FILE...\n"
    "\n"
    "Adds each reference of the files as one record, as ADD files it. The format is told by\n"
    "the content, with the extension as a hint: bibtex (.bib, BibLaTeX too), ris (.ris),\n"
    "csljson (.json), csv (.csv: the fifteen fields A1..N6, the delimited export, or common\n"
    "column names). Creates the database when there is none.\n"
    "\n"
    "  --format F         read every file as F (bibtex, ris, csljson, csv)\n"
    "  --dry-run          show every record as it would be filed, and write nothing\n"
    "  --skip-duplicates  leave out references that duplicate a record already there\n"
    "\n"
    "Each refused entry is named on standard error with its file and line, and so is each\n"
    "entry whose text was cut or transliterated into code page 437. The exit status is 1 when\n"
    "anything was refused.\n";

constexpr const char* kExportHelp =
    "usage: k5tool [--dir DIR] export [--format F] [--query Q] [-o FILE]\n"
    "\n"
    "Writes the live records in record-number order as UTF-8.\n"
    "\n"
    "  --format F   bibtex (the default), ris, csljson or csv\n"
    "  --query Q    only the records the query matches (see k5tool find --help)\n"
    "  -o FILE      write to FILE instead of standard output\n";

constexpr const char* kFindHelp =
    "usage: k5tool [--dir DIR] find [--format F] QUERY...\n"
    "\n"
    "Prints the records the query matches: record number, author, year and title, separated\n"
    "by tabs; with --format, the records in that export format instead.\n"
    "\n"
    "A term is [field:]text, or [field:]\"text with blanks\". The fields:\n"
    "  author, title, subject, desc   the key entries that begin with the text\n"
    "                                 (as SEARCH by author, title, subject, descriptor)\n"
    "  publisher, class, notes, all   the text anywhere in those fields (all: every field;\n"
    "                                 a term without a field searches all)\n"
    "Terms are joined by AND, OR and NOT (A NOT B: A and not B), side by side they are joined\n"
    "by AND, and ( ) groups them. Case does not matter. The exit status is 1 when nothing\n"
    "matched.\n"
    "\n"
    "  --format F   bibtex, ris, csljson or csv\n";

constexpr const char* kDupesHelp =
    "usage: k5tool [--dir DIR] dupes\n"
    "\n"
    "Prints groups of probable duplicates: records with the same title and the same family\n"
    "name of the first author (letters and digits compared, case and accents ignored), and\n"
    "the same year when both have one. Nothing is changed; the user decides.\n";

// These three statuses are the return values of Check; scripts may depend on them, so text and
// code have to change together.
constexpr const char* kCheckHelp =
    "usage: k5tool [--dir DIR] check\n"
    "\n"
    "Says, without changing anything, whether the database is sound (exit status 0), needs\n"
    "its indexes rebuilt in kard5, MAINTENANCE, REBUILD Indexes (1), or needs kard5rx (2).\n";

// A handler may portably write little more than a volatile sig_atomic_t, so the signal leaves just
// this mark. Nothing sets it back to 0: after a signal every loop that polls it runs out.
volatile sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

// Import alone calls this, after the database is open and the duplicate scan is done. The other
// commands keep the default action, so there a signal ends the process at once.
void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  // A file grown past its limit is a failed write the import reports, not the end of it.
  signal(SIGXFSZ, SIG_IGN);
}

// Callers pass IsamError straight after the failed call, before another library call can replace
// it.
std::string ErrorText(int error) {
  return "error " + std::to_string(error) + ": " + recstore::IsamErrorText(error);
}

// ----- progress on a terminal -----

class Progress {
 public:
  // The bar goes to standard error, so descriptor 2 decides whether it is shown. When that is
  // redirected to a file or pipe, Tick returns at once and no control characters end up in a log.
  Progress(std::string label, long total)
      : label_(std::move(label)), total_(total), shown_(isatty(2) == 1) {}
  // Leaving the scope by any path, a break or an early return included, wipes the bar, so the next
  // message starts on an empty line.
  ~Progress() { Clear(); }
  // Draws at most ten times a second, so it can be called for each record. `done` must not exceed
  // the total: the dots are made with kWidth - filled, which would turn negative.
  void Tick(long done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // drawn_ is false at the start and after Clear, so the first call and the one following a
    // message draw without waiting out the 100 ms.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    constexpr int kWidth = 30;
    // Integer division rounds down: 50 of 200 gives 50 * 30 / 200 = 7 marks and 23 dots. A total
    // of 0 would divide by zero and shows an empty bar instead.
    const int filled = total_ > 0 ? static_cast<int>(done * kWidth / total_) : 0;
    std::fprintf(stderr, "\r%s [%s%s] %ld/%ld", label_.c_str(), std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), done, total_);
    std::fflush(stderr);
  }
  // Takes the bar off the line before a message is written.
  void Clear() {
    if (!drawn_) return;
    // Carriage return, then the terminal sequence that erases to the end of the line. Nothing is
    // sent when no bar is drawn, so callers may clear before each message.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  std::string label_;
  long total_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// ----- the database -----

class OpenedDatabase {
  // Returns false so that Open can set the message and fail in one statement.
  static bool InUse(std::string& error) {
    error = recstore::DatabaseInUseText() + " End that program first; nothing has been changed.";
    return false;
  }

 public:
  // Covers the early returns of the commands. A failure here has nowhere to go, so a command that
  // has written calls Close itself, with a string for the reason.
  ~OpenedDatabase() { Close(); }
  // Opens the database of the current directory; creates it when there is none and `create`
  // is set. False with the reason in `error`.
  bool Open(bool create, std::string& error) {
    // The page buffers come before any file is opened; with fewer than 6 of them Open gives up.
    if (recstore::PageStackCreate(recstore::DefaultPageBuffers) < 6) {
      error = "not enough memory for the page buffers";
      return false;
    }
    // Set before the files are tried, so that Close gives the buffers back even when one of the
    // later steps fails.
    stack_ = true;
    refdb::BaseName = refdb::DefaultBaseName;
    const std::string data = recstore::DataFileName(refdb::BaseName);
    const std::string index = recstore::IndexFileName(refdb::BaseName);
    const bool dataExists = recstore::FileExists(data);
    if (!dataExists) {
      if (!create) {
        error = "there is no database here (no " + data + ")";
        return false;
      }
      if (!refdb::CreateDatabase()) {
        if (recstore::IsamError == recstore::DatabaseInUse) return InUse(error);
        error = "the new database could not be created (" + ErrorText(recstore::IsamError) + ")";
        return false;
      }
      return true;
    }
    // A data file without its index is refused here and not taken for a missing database, so
    // `create` cannot lead to a new one being made over existing records.
    if (!recstore::FileExists(index)) {
      error = data + " is here but " + index + " is missing: run kard5rx";
      return false;
    }
    if (!refdb::OpenDatabase()) {
      if (recstore::IsamError == recstore::DatabaseInUse) return InUse(error);
      error = "the database cannot be opened (" + ErrorText(recstore::IsamError) + "): run kard5rx";
      return false;
    }
    return true;
  }
  // Flushes and closes; false with the reason when that failed.
  bool Close(std::string* error = nullptr) {
    bool ok = true;
    if (refdb::Database != nullptr && !refdb::CloseDatabase()) {
      ok = false;
      if (error) *error = "the database could not be closed (" + ErrorText(recstore::IsamError) + ")";
    }
    if (stack_) {
      recstore::FileBlockCloseAll();
      recstore::PageStackRelease();
      stack_ = false;
    }
    return ok;
  }

 private:
  bool stack_ = false;
};

// ----- arguments -----

struct Arguments {
  std::vector<std::string> Positional;
  std::vector<std::string> Shown;  // the files as the user named them, for messages
  std::optional<std::string> Format;
  std::optional<std::string> Query;
  std::optional<std::string> Output;
  bool DryRun = false;
  bool SkipDuplicates = false;
  bool Help = false;
};

// Reads the options a command allows ("format", "query", "o", "dry-run", "skip-duplicates").
bool ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                    Arguments& out, std::string& error) {
  auto allows = [&](const std::string& name) {
    return std::find(allowed.begin(), allowed.end(), name) != allowed.end();
  };
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" counts as an argument, not an option. It also guarantees that the code below sees
    // at least two characters, so a[1] exists.
    if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
      out.Positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      out.Help = true;
      continue;
    }
    // One dash or two are both taken off, so -o and --o mean the same. With "--format=ris" the
    // name becomes "format" and the value "ris".
    std::string name = a.substr(a[1] == '-' ? 2 : 1);
    std::optional<std::string> value;
    const std::size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Checked against the list of the command, so an option known elsewhere is still refused:
    // "check --format ris" stops here.
    if (!allows(name)) {
      error = "unknown option " + a;
      return false;
    }
    if (name == "dry-run" || name == "skip-duplicates") {
      if (value) {
        error = "option --" + name + " takes no value";
        return false;
      }
      (name == "dry-run" ? out.DryRun : out.SkipDuplicates) = true;
      continue;
    }
    // An empty value after '=' is still a value, so "--query=" does not swallow the next argument.
    // Otherwise the next argument is taken as it stands, even when it begins with a dash.
    if (!value) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (name == "format") out.Format = *value;
    if (name == "query") out.Query = *value;
    if (name == "o" || name == "output") out.Output = *value;
  }
  return true;
}

// Gives nullopt both when no format was asked for and when the name is unknown. Only `error` tells
// the two apart, so it has to be empty on entry and be looked at afterwards.
std::optional<interchange::Format> FormatOption(const Arguments& args, std::string& error) {
  if (!args.Format) return std::nullopt;
  std::optional<interchange::Format> format = interchange::FormatByName(*args.Format);
  if (!format) error = "unknown format \"" + *args.Format + "\" (bibtex, ris, csljson, csv)";
  return format;
}

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  // Read in large blocks: a library of a hundred thousand references is tens of megabytes.
  // The room for a regular file is made once, at its size (and a block over, to see the end).
  content.clear();
  std::error_code sizeError;
  // Anything but a regular file, a pipe for example, has no useful size and starts at 0; the loop
  // below then grows the string as it reads. A failed file_size returns a huge number, which is
  // why sizeError is tested before reserving.
  const std::uintmax_t size = std::filesystem::is_regular_file(path, sizeError)
                                  ? std::filesystem::file_size(path, sizeError)
                                  : 0;
  constexpr std::size_t kBlock = 1 << 20;
  if (!sizeError && size > 0) content.reserve(static_cast<std::size_t>(size) + kBlock);
  for (;;) {
    const std::size_t have = content.size();
    // The string grows by a full block, is read into, and is cut back to what arrived. A file of
    // exactly one block fills the first pass without an end-of-file, so a second pass reads 0
    // bytes and ends the loop.
    content.resize(have + kBlock);
    in.read(content.data() + have, static_cast<std::streamsize>(kBlock));
    content.resize(have + static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  // A normal end also leaves the stream in a failed state; bad() is set only for a real read
  // failure, so a partly read file is not taken for a whole one.
  if (in.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

// True when `path` is one of the database's own files (whatever name reaches it).
// However it is spelled (letter case, a path, links, one not yet created), a name that reaches
// a file of the database or of the repair is refused as an output file.
bool IsDatabaseFile(const std::string& path) {
  // These names have no directory, so the comparison means the chosen database only after Main has
  // changed into its directory.
  for (const char* ext : {"DAT", "IX", "DIA", "SAV", "MSG"}) {
    const std::string own = recstore::FileNameWithExtension(refdb::DefaultBaseName, ext);
    if (recstore::ReachesSameFile(path, own)) return true;
  }
  return false;
}

// One tab-separated line for find and dupes. The title may spread over three fields, which are
// joined by a blank with empty ones passed over; the year is the one RecordToEntry works out, not
// a raw field.
std::string RecordLine(std::int32_t r, const refdb::Record& record) {
  const interchange::Entry entry = interchange::RecordToEntry(record);
  std::string title;
  for (refdb::Field f : {refdb::Field::T1, refdb::Field::T2, refdb::Field::T3}) {
    const std::string line = interchange::Trim(refdb::Cp437ToUtf8(refdb::FieldView(record, f)));
    if (!line.empty()) title += (title.empty() ? "" : " ") + line;
  }
  return std::to_string(r) + "\t" + interchange::Trim(refdb::Cp437ToUtf8(refdb::FieldView(record, refdb::Field::A1))) +
         "\t" + entry.Year + "\t" + title;
}

// Visits every live record in record-number order; a slot that cannot be read is passed over.
template <typename Visit>
void ForEachRecord(Visit visit) {
  // The bound is exclusive and slot 0 is not visited: with 5 slots the records are 1 to 4.
  const std::int32_t slots = recstore::RecordSlots(refdb::Database);
  // One buffer serves the whole scan and the next record overwrites it, so a visitor must copy
  // what it wants to keep. Returning false from the visitor ends the scan.
  refdb::Record record;
  for (std::int32_t r = 1; r < slots && !gStop; ++r) {
    recstore::RecordGet(refdb::Database, r, record.data());
    if (!recstore::IsamSuccess || !refdb::RecordIsLive(record)) continue;
    if (!visit(r, record)) break;
  }
}

// ----- import -----

std::string Describe(const interchange::MappedRecord& m) {
  std::string text;
  auto part = [&](const std::string& p) { text += (text.empty() ? "" : "; ") + p; };
  if (!m.CutFields.empty()) {
    std::string fields;
    for (const std::string& f : m.CutFields) fields += (fields.empty() ? "" : ", ") + f;
    part("text cut at the end of " + fields);
  }
  if (!m.LeftOut.empty()) {
    std::string parts;
    for (const std::string& f : m.LeftOut) parts += (parts.empty() ? "" : ", ") + f;
    part("left out (no place in the record): " + parts);
  }
  if (m.Transliterated > 0)
    part(std::to_string(m.Transliterated) + " character(s) transliterated");
  if (m.Dropped > 0) part(std::to_string(m.Dropped) + " character(s) dropped");
  if (!m.ChangedCharacters.empty()) text += " (" + m.ChangedCharacters + ")";
  return text;
}

// Maps, checks and files the entries one at a time, so records added before an error or
// interruption stay. A file that cannot be read or recognised counts as one refusal and the next
// file is tried; a failed write to the database ends the run.
int Import(const Arguments& args) {
  std::string error;
  const std::optional<interchange::Format> forced = FormatOption(args, error);
  if (!error.empty()) {
    std::cerr << "k5tool import: " << error << "\n";
    return 2;
  }
  if (args.Positional.empty()) {
    std::cerr << "k5tool import: no file given\n" << kImportHelp;
    return 2;
  }
  OpenedDatabase db;
  const bool haveDatabase = recstore::FileExists(recstore::DataFileName(refdb::DefaultBaseName));
  // A dry run opens a database only if there is one, and with `create` off, so it leaves no new
  // files behind. An existing one is still needed to find duplicates and may refuse to open, which
  // ends the dry run too.
  if (!args.DryRun || haveDatabase) {
    if (!db.Open(!args.DryRun, error)) {
      std::cerr << "k5tool import: " << error << "\n";
      return 2;
    }
  }
  DuplicateIndex duplicates;
  // In a dry run without a database the handle is null and there is nothing to load; the index
  // then fills from the entries themselves.
  if (args.SkipDuplicates && refdb::Database != nullptr)
    ForEachRecord([&](std::int32_t r, const refdb::Record& record) {
      duplicates.Add(KeyOf(interchange::RecordToEntry(record)), r);
      return true;
    });
  CatchSignals();

  long read = 0, added = 0, skipped = 0, refused = 0, cutRecords = 0, transliterated = 0,
       dropped = 0;
  bool stopped = false;
  for (std::size_t f = 0; f < args.Positional.size(); ++f) {
    if (gStop || stopped) break;
    // Shown and Positional run in step: messages use the name the user typed, while reading uses
    // the absolute path that still holds after the change of directory.
    const std::string& file = args.Shown[f];
    std::string content;
    if (!ReadWholeFile(args.Positional[f], content, error)) {
      std::cerr << file << ": error: cannot be read: " << error << "\n";
      ++refused;
      continue;
    }
    const std::optional<interchange::Format> format =
        forced ? forced : interchange::DetectFormat(content, file);
    if (!format) {
      std::cerr << file << ": error: not a BibTeX, RIS, CSL-JSON or CSV file; give --format\n";
      ++refused;
      continue;
    }
    const std::unique_ptr<interchange::EntryReader> reader = interchange::OpenEntries(*format, content);
    // Entries the reader could not parse are reported before the good ones are handled. They count
    // as refused but not as read, so the refusals can outnumber the entries read.
    for (const interchange::ReadError& e : reader->Errors()) {
      std::cerr << file << ":" << e.Line << ": error: " << e.Message << "; entry refused\n";
      ++refused;
    }
    Progress progress("importing " + file, static_cast<long>(reader->Count()));
    long done = 0;
    MappedEntries entries(*reader);
    // gStop is tested before the next entry is fetched, so the entry in hand is finished, filed or
    // refused, before an interruption takes effect.
    for (MappedEntry* item; !gStop && (item = entries.Next()) != nullptr;) {
      const interchange::Entry& entry = item->Entry;
      interchange::MappedRecord& mapped = item->Mapped;
      progress.Tick(done++);
      ++read;
      const std::string where = file + ":" + std::to_string(entry.Line) + ": ";
      const std::string name = entry.Key.empty() ? "entry" : entry.Key;
      if (mapped.Blank) {
        progress.Clear();
        std::cerr << where << "error: " << name
                  << " has no author, title, imprint or first note; not filed\n";
        ++refused;
        continue;
      }
      DuplicateKey key;
      if (args.SkipDuplicates) {
        // An entry carrying RecordFields is compared in its filed form, turned back into an entry
        // just as the stored records were when the index was loaded. Other entries are compared by
        // their own text, before any cutting.
        key = KeyOf(entry.RecordFields.empty() ? entry : interchange::RecordToEntry(mapped.Record));
        if (const std::int32_t same = duplicates.Find(key); same != 0) {
          progress.Clear();
          std::cerr << where << name << " duplicates record " << same << "; skipped\n";
          ++skipped;
          continue;
        }
      }
      if (!mapped.Lossless()) {
        progress.Clear();
        std::cerr << where << name << ": " << Describe(mapped) << "\n";
        // This counts records, once each even when several fields were cut; the next two totals
        // count characters.
        if (!mapped.CutFields.empty() || !mapped.LeftOut.empty()) ++cutRecords;
        transliterated += mapped.Transliterated;
        dropped += mapped.Dropped;
      }
      std::int32_t r = 0;
      if (args.DryRun) {
        progress.Clear();
        std::cout << where << name << "\n";
        for (const refdb::FieldInfo& info : refdb::Fields) {
          const std::string_view text = refdb::FieldView(mapped.Record, info.Id);
          if (!text.empty()) std::cout << "  " << info.ExportLabel << refdb::Cp437ToUtf8(text) << "\n";
        }
        // The number has to differ from 0, which Find returns for no match. It lets a later entry
        // be reported as a duplicate of an earlier one in the same dry run: the third entry read
        // becomes 1000003.
        r = static_cast<std::int32_t>(1000000 + read);  // stands for the record it would be
      } else if (!refdb::AddRecord(mapped.Record, r)) {
        progress.Clear();
        std::cerr << where << "error: " << name << " could not be added ("
                  << ErrorText(recstore::IsamError) << "); the import stops here\n";
        ++refused;
        // The break leaves only the loop over entries; this flag also keeps the next file from
        // being started and makes the exit status 2.
        stopped = true;
        break;
      }
      ++added;
      // The new record joins the index at once, so the same reference met twice in the input files
      // is filed once.
      if (args.SkipDuplicates) duplicates.Add(key, r);
    }
  }
  std::string closeError;
  // Closed before the totals are printed, because closing flushes: a failure here must still turn
  // the exit status into 2.
  if (!db.Close(&closeError)) {
    std::cerr << "k5tool import: " << closeError << "\n";
    stopped = true;
  }
  std::cout << (args.DryRun ? "dry run, nothing written: " : "") << read << " entries read, "
            << added << (args.DryRun ? " would be added" : " added");
  if (args.SkipDuplicates) std::cout << ", " << skipped << " skipped as duplicates";
  std::cout << ", " << refused << " refused; " << cutRecords << " with text cut, " << transliterated
            << " characters transliterated, " << dropped << " dropped\n";
  // Comes before the other results, so an interrupted run gives 130 even if entries were refused.
  // The number is the shell convention 128 + 2 for SIGINT, used here for the other caught signals
  // as well.
  if (gStop) {
    std::cerr << "k5tool import: interrupted; the " << added << " records added are filed\n";
    return 130;
  }
  if (stopped) return 2;
  return refused > 0 ? 1 : 0;
}

// ----- export and find -----

class Output {
 public:
  bool Open(const std::optional<std::string>& path, std::string& error) {
    if (!path || *path == "-") return true;
    // Has to come before the open below, which truncates: by then the database file would already
    // be empty.
    if (IsDatabaseFile(*path)) {
      error = *path + " is a file of the database; choose another name";
      return false;
    }
    file_.open(*path, std::ios::binary | std::ios::trunc);
    if (!file_) {
      error = *path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::ostream& Stream() { return file_.is_open() ? static_cast<std::ostream&>(file_) : std::cout; }
  bool ToFile() const { return file_.is_open(); }
  // A full disk may show up only when the buffer is flushed or the file closed, so success is
  // decided here and not after the last record.
  bool Finish() {
    Stream().flush();
    if (file_.is_open()) file_.close();
    // Once the file is closed, Stream() gives std::cout, so file_ is tested separately for a
    // failed write, flush or close. Without a file that second test passes by itself.
    return !Stream().fail() && !file_.fail();
  }

 private:
  std::ofstream file_;
};

// Shared by export and by find with a format. A null `query` takes every record, and no `path`
// means standard output. matchedAny is set only on success, so callers look at the returned status
// first.
int WriteRecords(const char* command, interchange::Format format, Query* query,
                 const std::optional<std::string>& path, bool progressShown, bool& matchedAny) {
  std::string error;
  Output out;
  if (!out.Open(path, error)) {
    std::cerr << "k5tool " << command << ": " << error << "\n";
    return 2;
  }
  // Done once, with the database open, ahead of the calls to Matches in the scan.
  if (query) query->Prepare(refdb::Database);
  interchange::RecordWriter writer(format);
  std::ostream& stream = out.Stream();
  stream << writer.Begin();
  long written = 0;
  Progress progress("exporting", recstore::RecordSlots(refdb::Database) - 1);
  // With records going to standard output the bar would mix with them on a terminal, so it is
  // drawn only when a file takes the output.
  const bool showProgress = progressShown && out.ToFile();
  ForEachRecord([&](std::int32_t r, const refdb::Record& record) {
    if (showProgress) progress.Tick(r);
    if (query && !query->Matches(r, record)) return true;
    stream << writer.Add(record);
    ++written;
    // Ends the scan at the first failed write, such as a full disk, instead of reading the rest of
    // the database for nothing. Finish then reports it.
    return static_cast<bool>(stream);
  });
  stream << writer.End();
  progress.Clear();
  if (!out.Finish()) {
    std::cerr << "k5tool " << command << ": writing " << (path ? *path : "standard output")
              << " failed: " << std::strerror(errno) << "\n";
    return 2;
  }
  matchedAny = written > 0;
  if (out.ToFile())
    std::cerr << "k5tool " << command << ": " << written << " records written to " << *path << "\n";
  return 0;
}

int Export(const Arguments& args) {
  std::string error;
  std::optional<interchange::Format> format = FormatOption(args, error);
  if (!error.empty() || !args.Positional.empty()) {
    std::cerr << "k5tool export: " << (error.empty() ? "unexpected argument " + args.Positional[0] : error) << "\n";
    return 2;
  }
  // The query is parsed before the database is opened, so a mistake in it is reported without
  // touching any file.
  std::unique_ptr<Query> query;
  if (args.Query) {
    query = Query::Parse(*args.Query, error);
    if (!query) {
      std::cerr << "k5tool export: the query: " << error << "\n";
      return 2;
    }
  }
  OpenedDatabase db;
  if (!db.Open(false, error)) {
    std::cerr << "k5tool export: " << error << "\n";
    return 2;
  }
  bool any = false;
  return WriteRecords("export", format.value_or(interchange::Format::Bibtex), query.get(),
                      args.Output, true, any);
}

int Find(const Arguments& args) {
  std::string error;
  std::optional<interchange::Format> format = FormatOption(args, error);
  if (!error.empty()) {
    std::cerr << "k5tool find: " << error << "\n";
    return 2;
  }
  std::string text;
  // The words are joined with blanks into one query, so it need not be quoted as a whole: the
  // arguments author:smith and year become "author:smith year".
  for (const std::string& p : args.Positional) text += (text.empty() ? "" : " ") + p;
  std::unique_ptr<Query> query = Query::Parse(text, error);
  if (!query) {
    std::cerr << "k5tool find: the query: " << error << "\n";
    return 2;
  }
  OpenedDatabase db;
  if (!db.Open(false, error)) {
    std::cerr << "k5tool find: " << error << "\n";
    return 2;
  }
  if (format) {
    bool any = false;
    const int status = WriteRecords("find", *format, query.get(), std::nullopt, false, any);
    // A failure keeps its own status 2; only a successful run without a match becomes 1.
    return status != 0 ? status : any ? 0 : 1;
  }
  query->Prepare(refdb::Database);
  long matches = 0;
  ForEachRecord([&](std::int32_t r, const refdb::Record& record) {
    if (!query->Matches(r, record)) return true;
    std::cout << RecordLine(r, record) << "\n";
    ++matches;
    return true;
  });
  std::cout.flush();
  return matches > 0 ? 0 : 1;
}

// ----- dupes -----

int Dupes(const Arguments& args) {
  if (!args.Positional.empty()) {
    std::cerr << "k5tool dupes: unexpected argument " << args.Positional[0] << "\n";
    return 2;
  }
  std::string error;
  OpenedDatabase db;
  if (!db.Open(false, error)) {
    std::cerr << "k5tool dupes: " << error << "\n";
    return 2;
  }
  struct Item {
    DuplicateKey Key;
    std::int32_t Record;
    std::string Line;
  };
  std::vector<Item> items;
  ForEachRecord([&](std::int32_t r, const refdb::Record& record) {
    DuplicateKey key = KeyOf(interchange::RecordToEntry(record));
    // Records with an empty title are left out; they would otherwise all share one key and form a
    // false group.
    if (!key.Title.empty()) items.push_back({std::move(key), r, RecordLine(r, record)});
    return true;
  });
  // Sorted by title, surname, then year (records without a year first), then record number.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return std::tie(a.Key.Title, a.Key.Surname, a.Key.Year, a.Record) <
           std::tie(b.Key.Title, b.Key.Surname, b.Key.Year, b.Record);
  });
  long groups = 0;
  for (std::size_t i = 0; i < items.size();) {
    std::size_t end = i;
    while (end < items.size() && items[end].Key.Title == items[i].Key.Title &&
           items[end].Key.Surname == items[i].Key.Surname)
      ++end;
    // Within one title and surname: one group per year; records without a year join the
    // first group (or are the group when no record has a year).
    std::size_t undated = i;
    while (undated < end && items[undated].Key.Year.empty()) ++undated;
    // Pointers into `items` are kept here, which is sound because the vector no longer changes
    // after the sort.
    std::vector<std::vector<const Item*>> byYear;
    for (std::size_t k = undated; k < end; ++k) {
      // A new year opens a new group. The first test keeps the comparison from looking back at an
      // undated record, or at the one before the run.
      if (k == undated || items[k].Key.Year != items[k - 1].Key.Year) byYear.emplace_back();
      byYear.back().push_back(&items[k]);
    }
    if (byYear.empty()) byYear.emplace_back();
    // Undated records join one group only, so no record is printed twice. With the years "", 1990,
    // 1990 and 1995 the first group gets three records, and the lone 1995 is passed over below.
    for (std::size_t k = i; k < undated; ++k) byYear.front().push_back(&items[k]);
    for (auto& group : byYear) {
      if (group.size() < 2) continue;
      // The undated records were appended last whatever their number, so record order has to be
      // restored.
      std::sort(group.begin(), group.end(), [](const Item* a, const Item* b) { return a->Record < b->Record; });
      if (groups > 0) std::cout << "\n";
      ++groups;
      std::cout << "group " << groups << ":\n";
      for (const Item* item : group) std::cout << "  " << item->Line << "\n";
    }
    i = end;
  }
  std::cerr << "k5tool dupes: " << groups << " group(s) of probable duplicates among "
            << items.size() << " records with a title\n";
  return 0;
}

// ----- check -----

int Check(const Arguments& args) {
  if (!args.Positional.empty()) {
    std::cerr << "k5tool check: unexpected argument " << args.Positional[0] << "\n";
    return 2;
  }
  const std::string data = recstore::DataFileName(refdb::DefaultBaseName);
  const std::string index = recstore::IndexFileName(refdb::DefaultBaseName);
  const std::string dialog = recstore::DialogFileName(refdb::DefaultBaseName);
  if (!recstore::FileExists(data)) {
    std::cout << "no database here (no " << data << ")\n";
    return 2;
  }
  if (!recstore::FileExists(index)) {
    std::cout << "needs kard5rx: " << data << " is here but " << index << " is missing\n";
    return 2;
  }
  if (recstore::FileExists(dialog)) {
    // Opening would replay it, and check changes nothing.
    std::cout << "an interrupted change waits in " << dialog
              << "; the next start of kard5 completes it (then check again)\n";
    return 1;
  }
  if (recstore::FileExists(recstore::FileNameWithExtension(refdb::DefaultBaseName, "SAV"))) {
    std::cout << "needs kard5rx: KARD5.SAV shows an interrupted repair\n";
    return 2;
  }
  std::string error;
  OpenedDatabase db;
  if (!db.Open(false, error)) {
    // IsamError still holds the reason left by the failed Open. A database in use by another
    // program is told apart, since that says nothing about its condition.
    if (recstore::IsamError == recstore::DatabaseInUse) {
      std::cout << "in use: " << error << "\n";
      return 2;
    }
    std::cout << "needs kard5rx: " << error << "\n";
    return 2;
  }
  std::string problem;
  if (!recstore::CheckRecordFreeChain(refdb::Database, problem)) {
    std::cout << "needs kard5rx: the data file: " << problem << "\n";
    return 2;
  }
  for (int key = 1; key <= refdb::TermKeyNumber; ++key) {
    if (!recstore::CheckKey(refdb::Database, key, problem)) {
      std::cout << "needs a rebuild of its indexes (kard5, MAINTENANCE, REBUILD Indexes): key "
                << key << ": " << problem << "\n";
      return 1;
    }
  }
  // Every live record has its entries in keys 1 to 4, and the keys hold no others.
  long live = 0, missing = 0, entries[5] = {0, 0, 0, 0, 0};
  ForEachRecord([&](std::int32_t r, const refdb::Record& record) {
    ++live;
    const std::array<std::pair<int, std::string>, 3> texts = {{
        {refdb::AuthorKeyNumber, refdb::AuthorKey(record)},
        {refdb::TitleKeyNumber, refdb::TitleKey(record)},
        {refdb::SubjectKeyNumber, refdb::SubjectKey(record)},
    }};
    for (const auto& [key, text] : texts) {
      ++entries[key];
      // The text is worked out again from the record and looked for together with its record
      // number, so an entry left over from an earlier text of the record does not count.
      if (!recstore::KeyPairExists(refdb::Database, key, r, text)) ++missing;
    }
    for (const std::string& term : refdb::SplitDescriptorText(refdb::FieldView(record, refdb::Field::DE))) {
      // Terms of one character are expected to have no index entry, so they count neither as
      // present nor as missing.
      if (term.size() < 2) continue;
      ++entries[refdb::TermKeyNumber];
      if (!recstore::KeyPairExists(refdb::Database, refdb::TermKeyNumber, r, term)) ++missing;
    }
    return true;
  });
  // Strays are found by counting: 100 expected entries and 102 in the key give 2 too many. A stray
  // that balances a missing entry leaves the counts equal, but the missing one has already been
  // counted above.
  long extra = 0;
  for (int key = 1; key <= refdb::TermKeyNumber; ++key) {
    long inKey = 0;
    recstore::KeyRewind(refdb::Database, key);
    for (;;) {
      std::int32_t r = 0;
      std::string text;
      recstore::KeyNext(refdb::Database, key, r, text);
      // The walk ends when KeyNext reports no success, which is how the end of a key shows itself
      // here.
      if (!recstore::IsamSuccess) break;
      ++inKey;
    }
    if (inKey > entries[key]) extra += inKey - entries[key];
  }
  if (missing > 0 || extra > 0) {
    std::cout << "needs a rebuild of its indexes (kard5, MAINTENANCE, REBUILD Indexes): "
              << missing << " index entries missing, " << extra << " too many\n";
    return 1;
  }
  std::cout << "sound: " << live << " records, every index entry in place\n";
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  // Has to come before the first output on the streams.
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> dir;
  // --dir may stand before or after the command.
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] == "--") break;
    if (args[i] == "--dir" || args[i].rfind("--dir=", 0) == 0) {
      if (args[i] == "--dir") {
        if (i + 1 >= args.size()) {
          std::cerr << "k5tool: option --dir needs a value\n";
          return 2;
        }
        dir = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      } else {
        dir = args[i].substr(6);
        args.erase(args.begin() + static_cast<long>(i));
      }
      continue;
    }
    ++i;
  }
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // "help find" is rewritten to "find --help", so the command table below answers it. Anything
    // else here prints the general usage, with status 2 if there were no arguments at all.
    if (args.size() >= 2 && args[0] == "help") args = {args[1], "--help"};
    else {
      std::cout << kUsage;
      return args.empty() ? 2 : 0;
    }
  }
  if (args[0] == "--version") {
    std::cout << "k5tool " << cli::Version() << "\n";
    return 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());

  // A new command needs just a row here: name, help text, the options ParseArguments may accept,
  // and the function. Names are compared letter for letter, so both "o" and "output" are listed
  // for export.
  struct CommandInfo {
    const char* Name;
    const char* Help;
    std::vector<std::string> Options;
    int (*Run)(const Arguments&);
  };
  const std::vector<CommandInfo> commands = {
      {"import", kImportHelp, {"format", "dry-run", "skip-duplicates"}, Import},
      {"export", kExportHelp, {"format", "query", "o", "output"}, Export},
      {"find", kFindHelp, {"format"}, Find},
      {"dupes", kDupesHelp, {}, Dupes},
      {"check", kCheckHelp, {}, Check},
  };
  for (const CommandInfo& info : commands) {
    if (command != info.Name) continue;
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, info.Options, parsed, error)) {
      std::cerr << "k5tool " << info.Name << ": " << error << "\n" << info.Help;
      return 2;
    }
    if (parsed.Help) {
      std::cout << info.Help;
      return 0;
    }
    // Files named on the command line are found from where k5tool was started.
    parsed.Shown = parsed.Positional;
    // Only import takes file names as arguments. The words of a find query stay as they are, since
    // a path in front of them would change the search.
    for (std::string& p : parsed.Positional)
      if (command == "import") p = std::filesystem::absolute(p).string();
    // Resolved before the chdir below, or -o would write into the database directory. "-" stays as
    // it is because it stands for standard output.
    if (parsed.Output && *parsed.Output != "-")
      parsed.Output = std::filesystem::absolute(*parsed.Output).string();
    // Without --dir the setting KARD5_DIR chooses the directory, as for the other programs.
    if (!dir) {
      const char* setting = std::getenv("KARD5_DIR");
      // An empty setting counts as none, and the current directory is used. An empty --dir is
      // passed on to chdir, which refuses it.
      if (setting != nullptr && *setting != '\0') dir = setting;
    }
    // The database is opened by bare file names, so the directory has to be changed before the
    // command runs.
    if (dir && chdir(dir->c_str()) != 0) {
      std::cerr << "k5tool: " << *dir << ": " << std::strerror(errno) << "\n";
      return 2;
    }
    return info.Run(parsed);
  }
  std::cerr << "k5tool: unknown command \"" << command << "\"\n" << kUsage;
  return 2;
}

}  // namespace tool
