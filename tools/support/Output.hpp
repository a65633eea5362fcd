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
// with "orvel: interrupted" on standard error and status 128 + the signal, after the children
// are killed and reaped and the temporary output file removed. Call before any thread starts.
void takeStopSignals();

// While the lemmas are proved a stop signal other than SIGPIPE need not end the run at once: with
// `onStop` set, the signal thread calls it (on its own thread, with the signal) and gives the run
// some seconds to show what it found and end by `endAfterStop`; past them, or at a second signal,
// the run ends as above. An empty `onStop` ends that time.
void deferStops(std::function<void(int)> onStop);
// The stop signal that arrived while stops were deferred; 0 for none.
int deferredStop();
// Ends the run as a stop signal does: standard output flushed, children killed and reaped, the
// temporary output file removed, status 128 + the signal.
[[noreturn]] void endAfterStop(int sig);

}  // namespace orvel
