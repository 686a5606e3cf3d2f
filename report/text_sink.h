// Where a report's text goes. The report writers make code page 437 bytes with CR LF line ends
// and hand them to a sink; what becomes of them (a text file in the form the setting asks for,
// a string in a test) is the sink's affair. So is a failure: a writer carries on as if the bytes
// had gone, and the sink reports the failure to whoever opened it (the text file of the program
// ends the program when it closes or fails).
#pragma once

#include <string>
#include <string_view>

namespace report {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;  // no line end
  void WriteLine(std::string_view text = {}) {    // text + CR LF
    Write(text);
    Write("\r\n");
  }
};

// The bytes kept in memory, as they were written.
class StringSink final : public TextSink {
 public:
  void Write(std::string_view text) override { Text.append(text); }
  std::string Text;
};

}  // namespace report
