// What the window says when SAVE or the CSV export cannot write its file: the system's reason,
// in French, in the one box.

#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>
#include <functional>

#include "lcsv_export.h"
#include "ledra_test_support.h"
#include "window_test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kTemplate = "; modele\r\nFunc EntreNumFact($n)\r\nEndFunc\r\n";

struct TWriter {
  const char* name;
  // Points the writer's file dialog at the path and presses the button.
  std::function<void(TLedraTVA_Form&, const std::string&)> write;
};

const TWriter kWriters[] = {
    {"SAVE",
     [](TLedraTVA_Form& form, const std::string& path) {
       TSaveDialog::SetFileNameProvider([path](QWidget*) { return QString::fromStdString(path); });
       form.Button3->click();
     }},
    {"Exporter CSV",
     [](TLedraTVA_Form& form, const std::string& path) {
       const TCsvNameProvider previous =
           SetCsvNameProvider([path](QWidget*, const QString&) { return QString::fromStdString(path); });
       form.ExporterCsv_Button->click();
       SetCsvNameProvider(previous);
     }},
};

}  // namespace

TEST_F(WindowTest, AFileThatCannotBeWrittenIsReportedWithItsReason) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  fs::create_directories(fDir.File("dossier"));
  struct Case {
    std::string path, reason;
  };
  // /dev/full takes no byte, as a full disk; the atomic path on a real full disk is shown
  // with the writer itself.
  const Case cases[] = {
      {"/dev/full", "le disque est plein"},
      {fDir.File("absent/fichier").string(), "dossier introuvable"},
      {fDir.File("dossier").string(), "ce nom est celui d'un dossier"},
  };
  for (const TWriter& writer : kWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + " to " + c.path);
      fBoxes.Clear();
      writer.write(form, c.path);
      ASSERT_EQ(fBoxes.Texts().size(), 1u);
      const std::string& text = fBoxes.Texts()[0];
      EXPECT_NE(text.find(c.path + Cp1252("\u00A0: ") + c.reason), std::string::npos) << text;
      EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
    }
  }
  EXPECT_TRUE(fs::is_directory(fDir.File("dossier")));
  EXPECT_TRUE(fs::is_empty(fDir.File("dossier")));
  EXPECT_FALSE(fs::exists(fDir.File("absent")));
}
