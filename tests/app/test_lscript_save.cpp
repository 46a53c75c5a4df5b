// How SAVE asks for the file and writes it: the real save dialog driven as a user does, the
// remembered folder, and a write where only the file may be changed.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSettings>
#include <cstdlib>
#include <filesystem>

#include "ledra_test_support.h"
#include "lmemo.h"
#include "lscript_save.h"
#include "modal_driver.h"

namespace fs = std::filesystem;

namespace {

const QStringList kFilters = {CONST_SCRIPT_FILTER_AUTOIT, CONST_SCRIPT_FILTER_ALL};
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

class SaveDialogTest : public ::testing::Test {
protected:
  void SetUp() override { QSettings().clear(); }
  // The dialog as SAVE opens it: in the folder, on the proposed name.
  QString Run(const QString& proposed, int* chosenFilter = nullptr) {
    int index = 0;
    const QString name = ExecuteSaveFileDialog(nullptr, QString(), kFilters, &index, Q(fDir.Path()), proposed);
    if (chosenFilter) *chosenFilter = index;
    return name;
  }
  TempDir fDir;
};

}  // namespace

TEST(ScriptSave, FilterExtension) {
  const struct {
    const char* filter;
    const char* extension;
  } cases[] = {{"Scripts AutoIt (*.au3)", "au3"},
               {"Tous les fichiers (*)", ""},
               {"Textes (*.txt *.au3)", ""},
               {"CSV (*.csv)", "csv"},
               {"sans motif", ""},
               {"(*.*)", ""}};
  for (const auto& c : cases) EXPECT_EQ(FilterExtension(c.filter), c.extension) << c.filter;
}

TEST_F(SaveDialogTest, OpensInTheFolderOnTheProposedNameWithBothFilters) {
  SaveDialogAnswerer user("saisie_factures_2024-02.au3");
  const QString name = Run("saisie_factures_2024-02.au3");
  ASSERT_TRUE(user.Shown());
  EXPECT_EQ(QDir(user.Directory), QDir(Q(fDir.Path())));
  EXPECT_EQ(user.Proposed, "saisie_factures_2024-02.au3");
  EXPECT_EQ(user.Filters, kFilters);
  EXPECT_EQ(user.FilterOffered, CONST_SCRIPT_FILTER_AUTOIT);
  EXPECT_EQ(name, Q(fDir.File("saisie_factures_2024-02.au3")));
}

TEST_F(SaveDialogTest, AddsAu3ToANameTypedWithoutExtensionUnderTheAutoItFilter) {
  const struct {
    const char* typed;
    const char* filter;  // picked by the user; none: the one offered
    const char* written;
    int filterIndex;
  } cases[] = {
      {"factures_nov", nullptr, "factures_nov.au3", 0},
      {"factures_nov", CONST_SCRIPT_FILTER_ALL, "factures_nov", 1},
      {"factures_nov.txt", nullptr, "factures_nov.txt", 0},
      {"factures_nov.au3", nullptr, "factures_nov.au3", 0},
      {"factures_nov", CONST_SCRIPT_FILTER_AUTOIT, "factures_nov.au3", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " / " + (c.filter ? c.filter : "offered"));
    SaveDialogAnswerer user(c.typed, c.filter ? QString(c.filter) : QString());
    int index = -1;
    EXPECT_EQ(Run("propose.au3", &index), Q(fDir.File(c.written)));
    EXPECT_EQ(index, c.filterIndex);
  }
}

TEST_F(SaveDialogTest, AsksBeforeReplacingTheFileReallyWritten) {
  fDir.Write("factures_nov.au3", "ancien");
  {
    // Typed without extension: the question is about the name with ".au3".
    BoxAnswerer box({"No"});
    SaveDialogAnswerer user("factures_nov");
    EXPECT_TRUE(Run("x.au3").isEmpty());
    EXPECT_TRUE(user.StayedOpen);
    ASSERT_EQ(box.Seen().size(), 1u);
    EXPECT_TRUE(box.Seen()[0].Text.contains("factures_nov.au3")) << box.Seen()[0].Text.toStdString();
  }
  BoxAnswerer box({"Yes"});
  SaveDialogAnswerer user("factures_nov");
  EXPECT_EQ(Run("x.au3"), Q(fDir.File("factures_nov.au3")));
  EXPECT_EQ(box.Seen().size(), 1u);
}

TEST_F(SaveDialogTest, CancelGivesNoName) {
  SaveDialogAnswerer user("x", QString(), /*cancel=*/true);
  EXPECT_TRUE(Run("x.au3").isEmpty());
  EXPECT_TRUE(user.Shown());
}

TEST_F(SaveDialogTest, RemembersTheFolderOfTheLastScript) {
  EXPECT_TRUE(RememberedScriptFolder().isEmpty());
  fs::create_directories(fDir.File("compta/2024"));
  RememberScriptFolder(Q(fDir.File("compta/2024/saisie.au3")));
  EXPECT_EQ(QDir(RememberedScriptFolder()), QDir(Q(fDir.File("compta/2024"))));
  // Kept across settings objects, as across runs.
  EXPECT_EQ(QDir(QSettings().value("script/dossier").toString()), QDir(Q(fDir.File("compta/2024"))));
  // A folder removed since is not offered.
  fs::remove_all(fDir.File("compta"));
  EXPECT_TRUE(RememberedScriptFolder().isEmpty());
}

// --- Writing where only the file is writable ---------------------------------------------

namespace {

const char* kChildTarget = "LEDRA_DIRECT_WRITE_TARGET";
const std::vector<std::string> kScript = {"; modele", "EntreNumFact(\"FA12345\")", ""};
const std::string kScriptBytes = "; modele\r\nEntreNumFact(\"FA12345\")\r\n\r\n";

// The save of the window and, for contrast, a plain atomic save that cannot work there.
void SaveIntoReadOnlyFolder(const QString& target) {
  QSaveFile plain(target);
  EXPECT_FALSE(plain.open(QIODevice::WriteOnly)) << "the folder lets a temporary file in: the test shows nothing";
  QPlainTextEdit memo;
  MemoSetLines(&memo, kScript);
  QString reason;
  EXPECT_TRUE(MemoSaveToFile(&memo, target, &reason)) << reason.toStdString();
}

}  // namespace

TEST(DirectWriteFallback, ChildAsAnotherUser) {
  const char* target = std::getenv(kChildTarget);
  if (target == nullptr) GTEST_SKIP() << "run by DirectWriteFallback.SavesWhereOnlyTheFileIsWritable as another user";
  SaveIntoReadOnlyFolder(QString::fromLocal8Bit(target));
}

TEST(DirectWriteFallback, SavesWhereOnlyTheFileIsWritable) {
  TempDir dir;
  const fs::path folder = dir.File("lecture_seule");
  fs::create_directories(folder);
  const fs::path file = dir.Write("lecture_seule/saisie.au3", "ancien contenu, plus long que le nouveau script\r\n");
  fs::permissions(file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  if (geteuid() != 0) {
    SaveIntoReadOnlyFolder(Q(file));
  } else {
    // Root may create files in any folder: the case only shows as another user. The test
    // program runs this case again in a child that has dropped to "nobody".
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "running as root and there is no user nobody to drop to";
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    const std::string filter = "--gtest_filter=DirectWriteFallback.ChildAsAnotherUser";
    char* const argv[] = {exe, const_cast<char*>(filter.c_str()), nullptr};
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    setenv(kChildTarget, file.c_str(), 1);
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(76);
      if (access(exe, X_OK) != 0 || access(folder.c_str(), X_OK) != 0) _exit(77);
      execv(exe, argv);
      _exit(78);
    }
    unsetenv(kChildTarget);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) >= 76 && WEXITSTATUS(status) <= 78)
      GTEST_SKIP() << "running as root, and the user nobody cannot be become or cannot reach the test program ("
                   << WEXITSTATUS(status) << ")";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the save as nobody failed";
  }
  EXPECT_EQ(ReadFileBytes(file), kScriptBytes);
  // Written in place: nothing else appeared in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(DirectWriteFallback, AWritableFolderStillGetsAnAtomicSave) {
  // Where the folder allows it the new file still replaces the old one through a
  // temporary file, which leaves nothing behind.
  TempDir dir;
  const fs::path file = dir.Write("saisie.au3", "ancien");
  QPlainTextEdit memo;
  MemoSetLines(&memo, kScript);
  QString reason;
  ASSERT_TRUE(MemoSaveToFile(&memo, Q(file), &reason)) << reason.toStdString();
  EXPECT_EQ(ReadFileBytes(file), kScriptBytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}
