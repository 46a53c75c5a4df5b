// Settings reader on real files, and the settings-line operations of the string toolkit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "ledra_test_support.h"
#include "lini_manager_unit.h"
#include "lstring_manager_unit.h"

namespace {

// The start of the report GetInt raises for a missing or unusable value; the section and key
// follow, separated by a blank.
const std::string kGetIntError = "Ini_Manager_Unit:TIniManager:GetInt:Can't Find ";

// --- Settings-line operations -----------------------------------------------------------------

TEST(IniLine, Classification) {
  // The type is read from the line without its leading and trailing spaces (tabs stay): empty, or
  // starting with ; or ', is a comment; starting with [ and ending with ] is a section, even with
  // = inside; otherwise any = makes a key-value line, and anything else is an error.
  struct Case {
    std::string line, type;
  } cases[] = {
      {"[general]", "section"}, {"  [ general ]  ", "section"},
      {"[]", "section"},        {"[", "error"},
      {"[a", "error"},          {"a]", "error"},
      {"[a=b", "keyvalue"},     {"; x=1", "comment"},
      {"  'x=1", "comment"},    {"", "comment"},
      {"    ", "comment"},      {"key=value", "keyvalue"},
      {"=", "keyvalue"},        {"word", "error"},
      {"\t", "error"},          {"\t[x]", "error"},
      {"[x] y=1", "keyvalue"},  {"[a]=[b]", "section"},
  };
  for (const auto& c : cases) EXPECT_EQ(SM->IniLineGetType(c.line), c.type) << "'" << c.line << "'";
}

TEST(IniLine, PartsAreCutUntrimmed) {
  // The section is cut between the brackets, inner blanks kept; it stops at the first ], and with
  // no [ it begins at the start of the line.
  EXPECT_EQ(SM->IniLineGetSection("  [ general ]  "), " general ");
  EXPECT_EQ(SM->IniLineGetSection("[]"), "");
  EXPECT_EQ(SM->IniLineGetSection("[a]b]"), "a");
  EXPECT_EQ(SM->IniLineGetSection("]a["), "");
  EXPECT_EQ(SM->IniLineGetSection("abc]"), "abc");  // no "[": from the start
  // The key is everything before the first = and the value everything after it up to a second =,
  // both untrimmed; a line without = has neither.
  EXPECT_EQ(SM->IniLineGetKey(" key = value "), " key ");
  EXPECT_EQ(SM->IniLineGetKey("novalue"), "");
  EXPECT_EQ(SM->IniLineGetKey("=v"), "");
  EXPECT_EQ(SM->IniLineGetValue(" key = value "), " value ");
  EXPECT_EQ(SM->IniLineGetValue("Port=50=00"), "50");
  EXPECT_EQ(SM->IniLineGetValue("k="), "");
  EXPECT_EQ(SM->IniLineGetValue("novalue"), "");
}

// --- Reader -----------------------------------------------------------------------------------

class IniFile : public ::testing::Test {
protected:
  // Each call overwrites the same Parametres.ini, so one test can load several contents from one
  // path.
  std::string Write(const std::string& bytes) { return fDir.Write("Parametres.ini", bytes).string(); }

  TempDir fDir;
  ErrorBoxRecorder fBoxes;
};

TEST_F(IniFile, ReadsTheProgramsSettingsWhateverTheLineEnds) {
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    const std::string e = eol;
    const std::string name = Write("[general]" + e + "GestionServerIP = 10.0.0.5 " + e + "GestionServerPort=5000" + e);
    TIniManager ini(name);
    // The reader trims the blanks around a value, unlike the raw line operations above.
    EXPECT_EQ(ini.Get("general", "GestionServerIP"), "10.0.0.5");
    EXPECT_EQ(ini.GetInt("general", "GestionServerPort"), 5000);
    EXPECT_TRUE(fBoxes.Texts().empty());
  }
}

TEST_F(IniFile, LineRules) {
  const std::string name = Write(
      "orphan=before any section\n"
      "   [  general  ]   \n"
      "; comment=1\n"
      "  ' other=2\n"
      "\n"
      "     \n"
      "justaword\n"
      "novalue=\n"
      "=nokey\n"
      "Port=50=00\n"
      "remark=value ; not a comment\n"
      "\tTabbed=t\n"
      "dup=first\n"
      "dup=second\n"
      "accent=\xE9t\xE9 \xFF\n"
      "[]\n"
      "lost=with the nameless section\n"
      "[other]\n"
      "k=v");  // no final line break
  TIniManager ini(name);
  // Only general and other count: the [] line opens no section, the key under it is lost instead
  // of joining general, and so is the key before any section.
  EXPECT_EQ(ini.SectionCount(), 2);
  EXPECT_EQ(ini.Get("general", "orphan"), "");
  EXPECT_EQ(ini.Get("general", "comment"), "");
  EXPECT_EQ(ini.Get("general", "novalue"), "");
  EXPECT_EQ(ini.Get("general", ""), "");
  EXPECT_EQ(ini.Get("general", "Port"), "50");
  // A ; inside a value is kept: only a line that starts with it is a comment.
  EXPECT_EQ(ini.Get("general", "remark"), "value ; not a comment");
  EXPECT_EQ(ini.Get("general", "Tabbed"), "");
  // Tabs are not trimmed, so the key includes its tab.
  EXPECT_EQ(ini.Get("general", "\tTabbed"), "t");
  // Within one section a repeated key keeps the later value.
  EXPECT_EQ(ini.Get("general", "dup"), "second");
  EXPECT_EQ(ini.Get("general", "accent"), "\xE9t\xE9 \xFF");  // bytes as they are
  EXPECT_EQ(ini.Get("general", "lost"), "");
  EXPECT_EQ(ini.Get("", "lost"), "");
  EXPECT_EQ(ini.Get("other", "k"), "v");
  EXPECT_EQ(ini.Get("missing", "k"), "");
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(IniFile, DuplicateSectionLaterOneWins) {
  TIniManager ini(Write("[general]\nonlyfirst=1\nboth=first\n[general]\nboth=second\n"));
  // Both [general] lines make sections, and lookup finds the later one, which lacks onlyfirst.
  EXPECT_EQ(ini.SectionCount(), 2);
  EXPECT_EQ(ini.Get("general", "both"), "second");
  EXPECT_EQ(ini.Get("general", "onlyfirst"), "");
}

TEST_F(IniFile, SectionOrderAndCaseRules) {
  TIniManager ini(Write("[b]\nk=b\n[General]\nk=G\n[a]\nk=a\n[\xE9]\nk=e\n"));
  ASSERT_EQ(ini.SectionCount(), 4);
  // Byte order: capitals first, bytes above 127 last.
  EXPECT_EQ(ini.SectionAt(0)->Section(), "General");
  EXPECT_EQ(ini.SectionAt(1)->Section(), "a");
  EXPECT_EQ(ini.SectionAt(2)->Section(), "b");
  EXPECT_EQ(ini.SectionAt(3)->Section(), "\xE9");
  // FindSectionNormalIndex gives the position a name would take in byte order: B before General, H
  // between General and a, zz just before the byte above 127, and \xFF after all four.
  EXPECT_EQ(ini.FindSectionNormalIndex("B"), 0);
  EXPECT_EQ(ini.FindSectionNormalIndex("H"), 1);
  EXPECT_EQ(ini.FindSectionNormalIndex("zz"), 3);
  EXPECT_EQ(ini.FindSectionNormalIndex("\xFF"), 4);
  // A lookup written with a capital finds the section; a small letter does not find a
  // section named with a capital, which sorts before it.
  EXPECT_EQ(ini.Get("GENERAL", "k"), "G");
  EXPECT_EQ(ini.Get("General", "k"), "G");
  EXPECT_EQ(ini.Get("general", "k"), "");
  EXPECT_EQ(ini.Get("A", "k"), "");  // lands on "General"
  EXPECT_EQ(ini.Get("B", "k"), "");
  EXPECT_EQ(ini.Get("\xE9", "k"), "e");
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(IniFile, GetIntAcceptsPlainIntegersOnly) {
  TIniManager ini(
      Write("[general]\n"
            "lead=05000\nneg=-1\nmax=2147483647\nmin=-2147483648\nover=2147483648\n"
            "under=-2147483649\nhuge=123456789012345678\ntext=abc\nplus=+5\n"));
  // Only an optional minus and digits within the 32-bit range are accepted; a leading zero, a plus
  // sign, overflow either way, text or a missing key each give 0 with one report.
  struct Case {
    const char* key;
    int32_t value;
    bool reported;
  } cases[] = {
      {"neg", -1, false},   {"max", 2147483647, false}, {"min", -2147483647 - 1, false},
      {"lead", 0, true},    {"over", 0, true},          {"under", 0, true},
      {"huge", 0, true},    {"text", 0, true},          {"plus", 0, true},
      {"missing", 0, true},
  };
  for (const auto& c : cases) {
    fBoxes.Clear();
    EXPECT_EQ(ini.GetInt("general", c.key), c.value) << c.key;
    if (c.reported) {
      ASSERT_EQ(fBoxes.Texts().size(), 1u) << c.key;
      EXPECT_EQ(fBoxes.Texts()[0], kGetIntError + "general " + c.key);
    } else {
      EXPECT_TRUE(fBoxes.Texts().empty()) << c.key;
    }
  }
  fBoxes.Clear();
  // With an empty section and key, the report ends in the separating blank alone.
  EXPECT_EQ(ini.GetInt("", ""), 0);
  ASSERT_EQ(fBoxes.Texts().size(), 1u);
  EXPECT_EQ(fBoxes.Texts()[0], kGetIntError + " ");
}

TEST_F(IniFile, MissingFileReportsOnceThenPerGetInt) {
  const std::string name = fDir.File("absent.ini").string();
  TIniManager ini(name);
  ASSERT_EQ(fBoxes.Texts().size(), 1u);
  EXPECT_EQ(fBoxes.Texts()[0], "Ini_Manager_Unit:LoadFromFile:Bad filename : " + name);
  EXPECT_EQ(ini.SectionCount(), 0);
  // Get on the empty reader answers silently, while each GetInt reports, so the two calls add two
  // boxes to the constructor's one.
  EXPECT_EQ(ini.Get("general", "GestionServerIP"), "");
  EXPECT_EQ(fBoxes.Texts().size(), 1u);
  EXPECT_EQ(ini.GetInt("general", "GestionServerPort"), 0);
  EXPECT_EQ(ini.GetInt("general", "GestionServerPort"), 0);
  EXPECT_EQ(fBoxes.Texts().size(), 3u);
}

TEST_F(IniFile, FolderOrEmptyNameIsABadFilename) {
  for (const std::string& name : {fDir.Path().string(), std::string()}) {
    fBoxes.Clear();
    TIniManager ini(name);
    ASSERT_EQ(fBoxes.Texts().size(), 1u);
    // A folder and an empty name both get the bad-filename report with the name as passed.
    EXPECT_EQ(fBoxes.Texts()[0], "Ini_Manager_Unit:LoadFromFile:Bad filename : " + name);
  }
}

TEST_F(IniFile, EmptyFileIsReported) {
  TIniManager ini(Write(""));
  ASSERT_EQ(fBoxes.Texts().size(), 1u);
  // A file of zero bytes gets its own report, distinct from the bad-filename one.
  EXPECT_EQ(fBoxes.Texts()[0], "Ini_Manager_Unit:LoadFromFile:Fichier ini vide");
  EXPECT_EQ(ini.SectionCount(), 0);
}

// A leading UTF-8 byte-order mark is not part of the first line; elsewhere bytes stay as they are.
TEST_F(IniFile, LeadingByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string bytes;
    std::string ip;
    int32_t port;
    size_t boxes;
  } cases[] = {
      {bom + "[general]\r\nGestionServerIP=10.0.0.5\r\nGestionServerPort=5000\r\n", "10.0.0.5", 5000, 0},
      {bom + "   [general]\nGestionServerPort=6000\nGestionServerIP=h\n", "h", 6000, 0},
      // Only at the very start: a second mark, or one after a blank, is an ordinary byte.
      {bom + bom + "[general]\nGestionServerPort=1\n", "", 0, 1},
      {" " + bom + "[general]\nGestionServerPort=1\n", "", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    fBoxes.Clear();
    TIniManager ini(Write(c.bytes));
    EXPECT_EQ(ini.GetInt("general", "GestionServerPort"), c.port);
    EXPECT_EQ(ini.Get("general", "GestionServerIP"), c.ip);
    EXPECT_EQ(fBoxes.Texts().size(), c.boxes);
  }
  // A file holding only the mark holds no line.
  fBoxes.Clear();
  TIniManager empty(Write(bom));
  EXPECT_EQ(fBoxes.Texts(), std::vector<std::string>{"Ini_Manager_Unit:LoadFromFile:Fichier ini vide"});
}

TEST_F(IniFile, FileOfBlankLinesIsNotEmptyButHoldsNothing) {
  TIniManager ini(Write("\r\n\r\n"));
  // Two blank lines make the file non-empty, so there is no empty-file report, yet no section
  // comes of them.
  EXPECT_TRUE(fBoxes.Texts().empty());
  EXPECT_EQ(ini.SectionCount(), 0);
}

TEST_F(IniFile, UnreadableFileIsReportedAndLeavesAnEmptyReader) {
  std::string name;
  // A user loses read rights through its permissions; root ignores them, so it uses /proc/self/mem
  // instead.
  if (geteuid() != 0) {
    name = Write("[general]\nk=v\n");
    std::filesystem::permissions(name, std::filesystem::perms::none);
  } else if (std::filesystem::exists("/proc/self/mem")) {
    // Root reads any file; this one exists but refuses to be read from its start.
    name = "/proc/self/mem";
  } else {
    GTEST_SKIP() << "no way to make an unreadable file here";
  }
  TIniManager ini(name);
  ASSERT_EQ(fBoxes.Texts().size(), 1u);
  // The unreadable file gets the reading report with its name, and the reader stays empty.
  EXPECT_EQ(fBoxes.Texts()[0], "Ini_Manager_Unit:LoadFromFile:Lecture impossible : " + name);
  EXPECT_EQ(ini.SectionCount(), 0);
  EXPECT_EQ(ini.Get("general", "k"), "");
}

TEST_F(IniFile, AddSectionKeepsOrderAndOwnership) {
  TIniManager ini(Write("[m]\nk=v\n"));
  // z and a are never deleted here: the reader is left holding them.
  auto* z = new TIniSection();
  z->SetSection("z");
  auto* a = new TIniSection();
  a->SetSection("a");
  ini.AddSection(z);
  ini.AddSection(a);
  // The null section is refused with one report and not counted.
  ini.AddSection(nullptr);
  EXPECT_EQ(fBoxes.Texts().size(), 1u);
  // Three sections: the loaded m plus z and a, placed in sorted order, so a comes first and z
  // last.
  ASSERT_EQ(ini.SectionCount(), 3);
  EXPECT_EQ(ini.SectionAt(0), a);
  EXPECT_EQ(ini.SectionAt(2), z);
}

}  // namespace
