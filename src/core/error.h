// The one error type of the library. Library code never ends the process: it throws a
// drav_error carrying the exact text the command line writes on stderr and the status the run
// ends with; the command line (driver/main.cpp) writes it and exits. Status 0 marks a run that
// ends early without a fault (-h and -v, once their text is written).
#pragma once

#include <exception>
#include <string>
#include <utility>

class drav_error : public std::exception {
 public:
  // closes_line: a progress line of dots left open on stderr is ended first (as warnings do).
  drav_error(int status, std::string text, bool closes_line = false)
      : status_(status), closes_line_(closes_line), text_(std::move(text)) {}

  int status() const noexcept { return status_; }
  // What stderr receives, byte for byte (may be empty).
  const std::string& text() const noexcept { return text_; }
  bool closes_line() const noexcept { return closes_line_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int status_;
  bool closes_line_;
  std::string text_;
};
