// The Maude dialogue against the installed Maude: the recorded transcripts replay byte for byte,
// and every failure (warning, deadline, killed process, bad program or module) is an error after
// which the next command works again.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>

#include "Transcript.hpp"
#include "term/maude/Session.hpp"
#include "utils/Fatal.hpp"

namespace term::maude {
namespace session_live_test {

using namespace std::chrono_literals;
using testing::goldenModule;
using testing::transcript;

// One process per module for the whole suite: start-up is the slow part.
Session& session(const std::string& module) {
  static std::map<std::string, std::unique_ptr<Session>> sessions;
  auto& s = sessions[module];
  if (!s) s = std::make_unique<Session>("maude", goldenModule(module));
  return *s;
}

TEST(MaudeSessionLive, TranscriptsReplayExactly) {
  for (const auto& entry : std::filesystem::directory_iterator(testing::transcriptDir())) {
    if (entry.path().extension() != ".txt") continue;
    std::string name = entry.path().stem();
    auto t = transcript(name);
    if (!t.err.empty()) {
      EXPECT_THROW(session(t.module).call(t.command), utils::FatalError) << name;
    } else {
      EXPECT_EQ(session(t.module).call(t.command), t.reply) << name;
    }
  }
}

TEST(MaudeSessionLive, DeadlineEndsRunawayQueryAndRestarts) {
  Session& s = session("dh");
  std::size_t before = s.starts();
  // Three message variables under a product have no practical variant set.
  EXPECT_THROW(s.call("get variants in THY : exp(x0:Msg, mult(x1:Msg, x2:Msg)) .", 200ms),
               utils::FatalError);
  EXPECT_FALSE(s.pid().has_value());
  auto t = transcript("variants-dh-inverse-pair");
  EXPECT_EQ(s.call(t.command), t.reply);
  EXPECT_EQ(s.starts(), before + 1);
}

TEST(MaudeSessionLive, KilledProcessIsAnErrorThenRestarts) {
  Session& s = session("free");
  auto t = transcript("unify-system-of-equations");
  EXPECT_EQ(s.call(t.command), t.reply);
  ASSERT_TRUE(s.pid().has_value());
  ::kill(*s.pid(), SIGKILL);
  EXPECT_THROW(s.call(t.command), utils::FatalError);
  EXPECT_EQ(s.call(t.command), t.reply);
}

TEST(MaudeSessionLive, StartFailuresNameTheProgram) {
  try {
    Session s("/nonexistent/maude", goldenModule("free"));
    FAIL() << "started";
  } catch (const utils::ProcessError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/maude"), std::string::npos) << e.what();
  }
  std::string broken = "fmod THY is\n  op a : -> Foo .\nendfm";
  try {
    Session s("maude", broken);
    FAIL() << "loaded a broken module";
  } catch (const utils::ProcessError& e) {
    EXPECT_NE(std::string(e.what()).find("rejected the module"), std::string::npos) << e.what();
  }
}

}  // namespace session_live_test
}  // namespace term::maude
