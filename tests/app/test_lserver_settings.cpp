// The server's address and port: read and checked from the settings, and written back into
// the settings file's bytes without disturbing anything else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledra_test_support.h"
#include "lini_manager_unit.h"
#include "lserver_settings.h"

namespace {

// Relative to the working directory, so it only resolves inside the temporary folder that each
// case makes current. Every problem text must also contain this exact path.
const std::string kFile = "./Data/Parametres.ini";
// This is the exact box text that the table expects whenever the port cannot be read as an
// integer: the key is missing, the number is beyond 32 bits, it is not a number, it has a leading
// zero, or the file has no keys.
const std::string kGetIntBox = "Ini_Manager_Unit:TIniManager:GetInt:Can't Find general GestionServerPort";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Each case starts from fresh settings bytes and checks the address, the port, usability, the
// words of the problem and the boxes together. A rejected port always reads as 0, and a missing or
// blank address reads as "". For example, 99999 fits an int, so only the range is reported and no
// box appears, while 99999999999 also raises kGetIntBox.
TEST(ServerSettings, ReadAndChecked) {
  const struct {
    const char* name;
    std::string settings;
    std::string address;
    uint16_t port;
    std::vector<std::string> problemNames;  // empty: usable
    // These are the exact box texts in the order they appear. Any extra or missing box fails the
    // case.
    std::vector<std::string> boxes;
  } cases[] = {
      {"good", "[general]\nGestionServerIP=10.0.0.5\nGestionServerPort=5000\n", "10.0.0.5", 5000, {}, {}},
      {"lowest port", "[general]\nGestionServerIP=h\nGestionServerPort=1\n", "h", 1, {}, {}},
      {"highest port", "[general]\nGestionServerIP=h\nGestionServerPort=65535\n", "h", 65535, {}, {}},
      {"above 65535",
       "[general]\nGestionServerIP=h\nGestionServerPort=99999\n",
       "h",
       0,
       {"GestionServerPort", "99999", Cp1252("1 à 65535")},
       {}},
      {"65536", "[general]\nGestionServerIP=h\nGestionServerPort=65536\n", "h", 0, {"GestionServerPort", "65536"}, {}},
      {"zero", "[general]\nGestionServerIP=h\nGestionServerPort=0\n", "h", 0, {"GestionServerPort", "vaut 0"}, {}},
      {"negative", "[general]\nGestionServerIP=h\nGestionServerPort=-1\n", "h", 0, {"GestionServerPort", "-1"}, {}},
      {"beyond 32 bits",
       "[general]\nGestionServerIP=h\nGestionServerPort=99999999999\n",
       "h",
       0,
       {"GestionServerPort", "99999999999", Cp1252("1 à 65535")},
       {kGetIntBox}},
      {"not a number",
       "[general]\nGestionServerIP=h\nGestionServerPort=abc\n",
       "h",
       0,
       {"GestionServerPort", "\"abc\"", Cp1252("pas un numéro de port")},
       {kGetIntBox}},
      {"leading zero",
       "[general]\nGestionServerIP=h\nGestionServerPort=05000\n",
       "h",
       0,
       {"GestionServerPort", "\"05000\""},
       {kGetIntBox}},
      {"port missing", "[general]\nGestionServerIP=h\n", "h", 0, {"GestionServerPort", "manque"}, {kGetIntBox}},
      {"address missing",
       "[general]\nGestionServerPort=5000\n",
       "",
       5000,
       {"GestionServerIP", "manque ou est vide"},
       {}},
      {"address empty", "[general]\nGestionServerIP=   \nGestionServerPort=5000\n", "", 5000, {"GestionServerIP"}, {}},
      {"both", "; rien\n", "", 0, {"GestionServerPort", "GestionServerIP", Cp1252("\u00A0; ")}, {kGetIntBox}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case keeps one case's file from leaking into the next.
    TempDir dir;
    // The working directory must change before the reader is built, since kFile is relative.
    WorkingDir cwd(dir.Path());
    dir.Write("Data/Parametres.ini", c.settings);
    // The recorder is created before the reader, so boxes raised while loading the file are
    // captured as well as those raised while reading the keys.
    ErrorBoxRecorder boxes;
    const TIniManager ini(kFile);
    // The file name is passed in separately so that the problem text can name it.
    const TServerSettings server = ReadServerSettings(ini, kFile);
    EXPECT_EQ(server.Address, c.address);
    EXPECT_EQ(server.Port, c.port);
    // The settings are usable exactly when no problem words are expected. On failure, the problem
    // text is printed to help diagnose it.
    EXPECT_EQ(server.Usable(), c.problemNames.empty()) << server.Problem;
    for (const std::string& part : c.problemNames) EXPECT_TRUE(Has(server.Problem, part)) << server.Problem;
    // Every problem names the file and the section it is in.
    if (!server.Usable()) {
      EXPECT_TRUE(Has(server.Problem, kFile)) << server.Problem;
      EXPECT_TRUE(Has(server.Problem, "[general]")) << server.Problem;
    }
    // The comparison is exact, so both the count and the order of the boxes matter.
    EXPECT_EQ(boxes.Texts(), c.boxes);
  }
}

// With no file at all, the problem is the not-found sentence alone. The load box and the port box
// are both kept, in that order.
TEST(ServerSettings, MissingFileIsNamedAndKeepsItsBoxes) {
  TempDir dir;
  WorkingDir cwd(dir.Path());
  ErrorBoxRecorder boxes;
  const TIniManager ini(kFile);
  const TServerSettings server = ReadServerSettings(ini, kFile);
  EXPECT_FALSE(server.Usable());
  EXPECT_EQ(server.Problem, "le fichier ./Data/Parametres.ini est introuvable");
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{
                               "Ini_Manager_Unit:LoadFromFile:Bad filename : ./Data/Parametres.ini", kGetIntBox}));
}

// An empty result means the text is accepted. "0", "65536", "05000" and "-1" pass as an address
// but not as a port, so the port check is stricter than being digits. Blanks, "=", ";", a high
// byte and the empty text are refused as both.
TEST(ServerSettings, TypedValuesAreChecked) {
  const struct {
    const char* text;
    bool address;
    bool port;
  } cases[] = {
      {"192.168.0.10", true, false},
      {"serveur-gestion.local", true, false},
      {"::1", true, false},
      {"5000", true, true},
      {"1", true, true},
      {"65535", true, true},
      {"", false, false},
      {"65536", true, false},
      {"0", true, false},
      {"05000", true, false},
      {"-1", true, false},
      {"50 00", false, false},
      {"h=1", false, false},
      {"caf\xE9", false, false},
      {"a;b", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CheckServerAddress(c.text).empty(), c.address);
    EXPECT_EQ(CheckServerPort(c.text).empty(), c.port);
  }
  EXPECT_FALSE(CheckServerAddress(std::string(254, 'a')).empty());
}

// The cases show the rule. Bytes outside the two values are kept, including the BOM, CP1252 bytes
// and mixed line ends. Only the last section named exactly "general" is changed, and blanks around
// the brackets are allowed. The last line of a key given twice is replaced, and a missing key goes
// after that section's last key. The file's own line end is used, and CRLF when it has none.
TEST(ServerSettings, WritingKeepsEveryOtherByte) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"keys in place, the rest untouched",
       bom + "; caf\xE9 \x80\r\n[autre]\r\nGestionServerIP=x\r\n[general]\r\nGestionServerIP = 10.0.0.5 \r\n; note\r\n"
             "GestionServerPort=5000\r\n[fin]\r\nk=v",
       bom + "; caf\xE9 \x80\r\n[autre]\r\nGestionServerIP=x\r\n[general]\r\nGestionServerIP = h\r\n; note\r\n"
             "GestionServerPort=1\r\n[fin]\r\nk=v"},
      {"bom before the section line", bom + "[general]\r\nGestionServerIP=a\r\nGestionServerPort=2\r\n",
       bom + "[general]\r\nGestionServerIP=h\r\nGestionServerPort=1\r\n"},
      {"empty file", "", "[general]\r\nGestionServerIP=h\r\nGestionServerPort=1\r\n"},
      {"no section, LF, no last line end", "; x\nfoo=bar",
       "; x\nfoo=bar\n[general]\nGestionServerIP=h\nGestionServerPort=1\n"},
      {"missing key added after the last key", "[general]\nGestionServerIP=a\n\n[b]\n",
       "[general]\nGestionServerIP=h\nGestionServerPort=1\n\n[b]\n"},
      {"empty values filled", "[general]\r\nGestionServerIP=\r\nGestionServerPort=\r\n",
       "[general]\r\nGestionServerIP=h\r\nGestionServerPort=1\r\n"},
      {"the later of two sections", "[general]\nGestionServerPort=9\n[general]\nx=y\n",
       "[general]\nGestionServerPort=9\n[general]\nx=y\nGestionServerIP=h\nGestionServerPort=1\n"},
      {"the later of a key given twice", "[general]\nGestionServerIP=a\nGestionServerIP=b\nGestionServerPort=2\n",
       "[general]\nGestionServerIP=a\nGestionServerIP=h\nGestionServerPort=1\n"},
      {"text after a second = was never the value", "[general]\nGestionServerPort=50=00\n",
       "[general]\nGestionServerPort=1\nGestionServerIP=h\n"},
      {"a capital G is another section", "[General]\nGestionServerIP=a\n",
       "[General]\nGestionServerIP=a\n[general]\nGestionServerIP=h\nGestionServerPort=1\n"},
      {"lone CR line ends", "[general]\rGestionServerIP=a\r", "[general]\rGestionServerIP=h\rGestionServerPort=1\r"},
      {"a tab makes another key", "[general]\n\tGestionServerIP=a\n",
       "[general]\n\tGestionServerIP=a\nGestionServerIP=h\nGestionServerPort=1\n"},
      {"section line without a line end", "[general]", "[general]\r\nGestionServerIP=h\r\nGestionServerPort=1\r\n"},
      {"blanks around the section name", "  [ general ]  \nGestionServerPort = 3\n",
       "  [ general ]  \nGestionServerPort = 1\nGestionServerIP=h\n"},
      {"commented keys stay comments", "[general]\n; GestionServerIP=old\nGestionServerIP=a\n",
       "[general]\n; GestionServerIP=old\nGestionServerIP=h\nGestionServerPort=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Always writes the address "h" and the port 1, so every expected output is checked against
    // the same values.
    const std::string written = WithServerSettings(c.before, "h", 1);
    EXPECT_EQ(written, c.after);
    // What the reader then finds.
    TempDir dir;
    ErrorBoxRecorder boxes;
    // The temporary file is given by its full path here, so no working-directory change is needed.
    const TIniManager ini(dir.Write("Parametres.ini", written).string());
    EXPECT_EQ(ini.Get("general", "GestionServerIP"), "h");
    EXPECT_EQ(ini.GetInt("general", "GestionServerPort"), 1);
    // Reading back with no boxes shows the reader finds the written keys as they were meant.
    EXPECT_TRUE(boxes.Texts().empty());
  }
}
