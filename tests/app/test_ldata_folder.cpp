// The user's data folder of an installed program: where it is, and its Data/ made from the
// bundled files without ever replacing one the user has.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <filesystem>
#include <optional>

#include "ldata_folder.h"
#include "ledra_test_support.h"

namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
public:
  // The earlier value is saved only if the variable was set, so the destructor can either put it
  // back or unset it again.
  EnvVar(const char* name, std::optional<QByteArray> value) : fName(name) {
    if (qEnvironmentVariableIsSet(name)) fPrevious = qgetenv(name);
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  // Restores the environment as it was when the object was built, even when an expectation fails.
  ~EnvVar() {
    if (fPrevious) {
      qputenv(fName, *fPrevious);
    } else {
      qunsetenv(fName);
    }
  }

private:
  const char* fName;
  std::optional<QByteArray> fPrevious;
};

// Turns a filesystem path into the QString that the data-folder functions take.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

// A trailing slash in XDG_DATA_HOME is dropped. An unset, empty or relative value falls back to
// HOME/.local/share, so each case expects the same folder under /home/compta.
TEST(DataFolder, FollowsXdgDataHomeElseHome) {
  const struct {
    std::optional<QByteArray> xdg;
    QString expected;
  } cases[] = {
      {QByteArray("/srv/donnees"), "/srv/donnees/Ledra"},
      {QByteArray("/srv/donnees/"), "/srv/donnees/Ledra"},
      // Unset, empty or relative: the default under HOME.
      {std::nullopt, "/home/compta/.local/share/Ledra"},
      {QByteArray(""), "/home/compta/.local/share/Ledra"},
      {QByteArray("relatif/donnees"), "/home/compta/.local/share/Ledra"},
  };
  // HOME is pinned before the loop and outlives every per-case XDG_DATA_HOME, so the fallback
  // cases have a known home.
  EnvVar home("HOME", QByteArray("/home/compta"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg->toStdString() : "unset");
    // Built inside the loop, so each case puts XDG_DATA_HOME back before the next one sets it.
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(UserDataFolder(), c.expected);
  }
}

// From usr/lib/ledra the bundle is found in usr/share/ledra. Both sides go through canonicalPath,
// so a returned path spelled with .. still matches. A build folder with no such sibling gives an
// empty string.
TEST(DataFolder, BundledFilesAreFoundOnlyBesideAnInstalledProgram) {
  TempDir dir;
  dir.Write("usr/share/ledra/Data/ModeleSaisieCompta.au3", "; modele\r\n");
  fs::create_directories(dir.File("usr/lib/ledra"));
  fs::create_directories(dir.File("build"));
  EXPECT_EQ(QDir(BundledFilesFolder(Q(dir.File("usr/lib/ledra")))).canonicalPath(),
            QDir(Q(dir.File("usr/share/ledra"))).canonicalPath());
  EXPECT_TRUE(BundledFilesFolder(Q(dir.File("build"))).isEmpty());
}

TEST(DataFolder, FirstStartCopiesEverythingLaterStartsOnlyWhatIsMissing) {
  TempDir dir;
  dir.Write("bundle/Parametres.ini", "[general]\r\n");
  dir.Write("bundle/ModeleSaisieCompta.au3", "; modele\r\n");
  dir.Write("bundle/Pays.db", "Nom Pays\r\nFRANCE\r\n");
  const QString bundle = Q(dir.File("bundle"));
  const QString target = Q(dir.File("home/.local/share/Ledra/Data"));

  // First start: the target folder does not exist yet. All three files are copied and listed in
  // name order, not in the order they were written.
  const TDataFolderSetUp first = FillDataFolder(bundle, target);
  EXPECT_TRUE(first.Error.isEmpty()) << first.Error.toStdString();
  EXPECT_EQ(first.Copied, (QStringList{"ModeleSaisieCompta.au3", "Parametres.ini", "Pays.db"}));
  EXPECT_EQ(ReadFileBytes(dir.File("home/.local/share/Ledra/Data/Pays.db")), "Nom Pays\r\nFRANCE\r\n");
  // The message for the user names the target folder and the number of copied files.
  const QString said = DataFolderSetUpText(first, target);
  EXPECT_TRUE(said.contains(target)) << said.toStdString();
  EXPECT_TRUE(said.contains("3 fichiers")) << said.toStdString();
  // The copies are the user's to change, even from a read-only bundle.
  EXPECT_TRUE(QFile::permissions(target + "/Parametres.ini") & QFileDevice::WriteOwner);

  // The user's own settings and template are kept; a removed table comes back.
  dir.Write("home/.local/share/Ledra/Data/Parametres.ini", "[general]\r\nGestionServerIP=10.0.0.5\r\n");
  dir.Write("home/.local/share/Ledra/Data/ModeleSaisieCompta.au3", "; le mien\r\n");
  fs::remove(dir.File("home/.local/share/Ledra/Data/Pays.db"));
  // A link the user put there, even a dangling one, is his too.
  fs::create_symlink(dir.File("ailleurs/Pays.db"), dir.File("home/.local/share/Ledra/Data/Pays.db"));
  const TDataFolderSetUp second = FillDataFolder(bundle, target);
  EXPECT_TRUE(second.Copied.isEmpty());
  EXPECT_TRUE(DataFolderSetUpText(second, target).isEmpty());
  EXPECT_FALSE(fs::exists(dir.File("ailleurs/Pays.db")));
  fs::remove(dir.File("home/.local/share/Ledra/Data/Pays.db"));
  // With the link gone, only Pays.db is copied again, and the message uses the singular with the
  // file's name.
  const TDataFolderSetUp third = FillDataFolder(bundle, target);
  EXPECT_EQ(third.Copied, QStringList{"Pays.db"});
  EXPECT_TRUE(DataFolderSetUpText(third, target).contains("1 fichier ajouté (Pays.db)"));
  EXPECT_EQ(ReadFileBytes(dir.File("home/.local/share/Ledra/Data/Parametres.ini")),
            "[general]\r\nGestionServerIP=10.0.0.5\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("home/.local/share/Ledra/Data/ModeleSaisieCompta.au3")), "; le mien\r\n");
}

// The target lies under a regular file, so Data cannot be made. Error is set, and the message
// calls the set-up incomplete.
TEST(DataFolder, AFolderThatCannotBeMadeIsSaid) {
  TempDir dir;
  dir.Write("bundle/Pays.db", "x");
  dir.Write("fichier", "pas un dossier");
  const QString target = Q(dir.File("fichier/Data"));
  const TDataFolderSetUp setUp = FillDataFolder(Q(dir.File("bundle")), target);
  EXPECT_FALSE(setUp.Error.isEmpty());
  EXPECT_TRUE(DataFolderSetUpText(setUp, target).contains("incomplet"));
}
