// The front end's --output file and the signals that end a run.
//
// A regular file (or a new one) is written under a temporary name beside it and renamed over it
// at the end, so that a failed or interrupted run leaves it as it was; the new file keeps the old
// one's mode (a new file gets 0666 less the umask). A symbolic link is followed: its target is
// replaced and the link kept. A target that exists and is no regular file (a FIFO, a device) is
// written in place, never replaced; a directory is an error. Everything that can fail before the
// writing (a missing or unwritable folder, a directory, a socket) fails when the file is opened,
// which the front end does before any work.
#pragma once

#include <functional>
#include <string>

namespace orvel {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file when the output was never completed.
  ~OutputFile();

  // False, with the reason on standard error, when the target cannot be written.
  bool open(const std::string& target);
  // Writes the whole text and puts it in place; false, with the reason on standard error, when
  // that fails (the target then is as it was, unless it is written in place).
  bool write(const std::string& text);

 private:
  bool fail(int err);
  std::string target_;  // as given, for the messages
  std::string path_;    // the file that is replaced or written: the target, a link followed
  std::string temp_;    // empty when the target is written in place
  int fd_ = -1;
};

// SIGINT, SIGTERM, SIGHUP and SIGPIPE (a closed standard output or error included) end the run
// with "orvel: interrupted" on standard error and status 128 + the first signal, after what was
// found is printed, the children are killed and reaped and the temporary output file removed.
// The signal thread does it all at once and waits for no other thread: what was found is kept
// with `keepFound` as the run goes. Later signals change nothing; should the printing block, the
// run ends all the same two seconds after the first signal. Call before any thread starts.
void takeStopSignals();

// Called on the signal thread at a stop signal other than SIGPIPE, before what was found is
// printed (a search stops at it); empty for none.
void onStop(std::function<void(int)> tell);
// The text a stop signal prints on standard output from now on, in place of the one kept before.
void keepFound(std::string text);
// Whether a stop signal came: the run is being ended.
bool stopped();
// Waits for the end that a stop signal brings.
[[noreturn]] void awaitEnd();
// The run's own output on standard output: a stop signal that comes meanwhile lets it end and
// then prints nothing more; after a stop signal it is not printed (the found text is).
void printOutput(const std::string& text);
// Puts the finished --output file in place unless a stop signal came (false: the run is being
// ended, the target as it was); a stop signal afterwards prints nothing more.
bool placeUnlessStopped(const std::function<void()>& place);
// The status the run ends with, unless a stop signal came, which ends it with its own.
int leaveRun(int status);

}  // namespace orvel
