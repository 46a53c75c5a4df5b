/*
 * Checks how the messenger turns up to nine values into one text and where that text goes. Join is
 * called directly. Error must show the joined text through the installed error-box handler, once
 * per call. Mess, Warning, Suivi, Save and Refresh must leave no trace while Trace_Form holds no
 * view, and must write lines and channel texts into the view when one is set. Tests that set
 * Trace_Form clear it again before their view goes out of scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ledra_test_support.h"
#include "ltrace_unit.h"

namespace {

using V = TTraceValue;

struct JoinCase {
  const char* name;
  std::vector<V> values;
  std::string expected;
};

// resize pads the list to nine with default values, which the expected texts show add nothing, so
// Join always receives nine arguments.
std::string JoinAll(const std::vector<V>& v) {
  std::vector<V> p = v;
  p.resize(9);
  return TMessenger::Join(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}

// The cases fix the separator rule. A space goes before each non-empty value that is not the first
// value, and empty values add nothing, so ("A", "", "B") gives "A B" while ("", "B") gives " B". A
// value that already ends in a space gets a second one, as the list example shows.
TEST(TMessengerJoin, FollowsTheJoiningRules) {
  const std::vector<JoinCase> cases = {
      {"single text", {V("abc")}, "abc"},
      {"text and integer", {V("x"), V(int32_t{12})}, "x 12"},
      {"empty in the middle skipped", {V("A"), V(""), V("B")}, "A B"},
      {"empty first still counts", {V(""), V("B")}, " B"},
      {"single space is not empty", {V("A"), V(" "), V("B")}, "A   B"},
      {"zero is not empty", {V("n"), V(int32_t{0})}, "n 0"},
      {"negative", {V(int32_t{-7})}, "-7"},
      {"64-bit", {V(int64_t{-9000000000LL}), V(int64_t{9000000000LL})}, "-9000000000 9000000000"},
      {"extremes", {V(INT32_MIN), V(INT64_MAX)}, "-2147483648 9223372036854775807"},
      {"nine values", {V("1"), V("2"), V("3"), V("4"), V("5"), V("6"), V("7"), V("8"), V("9")}, "1 2 3 4 5 6 7 8 9"},
      {"only empties", {V(""), V(""), V("")}, ""},
      {"bytes kept", {V("a\r\nb"), V("\xE9\xFF")}, "a\r\nb \xE9\xFF"},
      {"list example",
       {V("TMyList.GetItem["), V(int32_t{7}), V("] : index hors limites liste id : "), V("fSectionList")},
       "TMyList.GetItem[ 7 ] : index hors limites liste id :  fSectionList"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinAll(c.values), c.expected) << c.name;
}

TEST(TMessengerError, ShowsTheJoinedTextInOneBoxPerCall) {
  ErrorBoxRecorder boxes;
  M->Error("texte");
  M->Error("texte", int32_t{12});
  M->Error("a", "", "b", int64_t{-3});
  // An empty text still shows a box, and its text is empty.
  M->Error("");
  M->Error("1", "2", "3", "4", "5", "6", "7", "8", "9");
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"texte", "texte 12", "a b -3", "", "1 2 3 4 5 6 7 8 9"}));
}

TEST(TMessengerError, OtherLevelsShowNothingAndWriteNoFile) {
  TempDir dir;
  dir.Write("trace.txt", "old");
  // The temporary folder becomes the current one, so any trace file written by a relative name
  // would land beside trace.txt.
  WorkingDir cwd(dir.Path());
  ErrorBoxRecorder boxes;
  M->Mess("a", "b", "c", "d");
  M->Warning("w", int32_t{1}, "x");
  M->Suivi(1, "s");
  M->Suivi(0, "s", "t");
  M->Suivi(11, "s");
  M->Suivi(-1, "s");
  M->Save();
  M->Refresh();
  M->Error("e");
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"e"});
  EXPECT_EQ(ReadFileBytes(dir.File("trace.txt")), "old");
  // Nor any other file in the working folder.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"trace.txt"});
  EXPECT_EQ(Trace_Form, nullptr);
}

TEST(TMessengerError, WithoutAHandlerErrorIsSilent) {
  ErrorBoxRecorder boxes;
  // SetErrorBoxHandler returns the handler it replaces, so taking the recorder out leaves no
  // handler at all.
  TErrorBoxHandler recorder = TMessenger::SetErrorBoxHandler(nullptr);
  ASSERT_TRUE(recorder);
  M->Error("nobody sees this");
  // The call neither reached the handler taken out nor installed one of its own.
  EXPECT_FALSE(TMessenger::SetErrorBoxHandler(recorder));
  EXPECT_TRUE(boxes.Texts().empty());
  M->Error("seen");
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"seen"});
}

// A trace view, so the messenger's use of the slot can be seen: lines and channels.
class RecordingView : public TTraceView {
public:
  std::vector<std::string> lines;
  // Eleven slots for channels 0 to 10. The test shows that Suivi(11) is dropped, so no write lands
  // past the array.
  std::string channels[11];
  int windowRepaints = 0;
  std::vector<std::string>* Lines() override { return &lines; }
  void SetChannel(int32_t c, const std::string& t) override { channels[c] = t; }
  void RepaintChannel(int32_t) override {}
  void RepaintText() override {}
  void RepaintWindow() override { ++windowRepaints; }
  void SaveLines(const std::string&) override {}
};

TEST(TMessengerTraceView, LinesAndChannelsWhenAViewExists) {
  RecordingView view;
  Trace_Form = &view;
  ErrorBoxRecorder boxes;
  M->Mess("m", int32_t{1});
  M->Warning("w");
  M->Error("e", "f");
  M->Suivi(3, "s", int32_t{4});
  M->Suivi(11, "ignored");
  // Cleared before the checks so the global never points at this local view once the test ends.
  Trace_Form = nullptr;
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{"m 1", "---Warning---", "w", "", "----------ERROR----------", "e f"}));
  EXPECT_EQ(view.channels[3], "s 4");
  for (int c : {0, 1, 2, 4, 10}) EXPECT_EQ(view.channels[c], "");
  EXPECT_EQ(view.windowRepaints, 2);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"e f"});
}

}  // namespace
