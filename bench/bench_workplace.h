#pragma once
// A working folder holding Data/ with the server's port, and the window made as the program
// makes it, with a fixed clock (the picker shows February 2024) and an export journal of its
// own: a benchmark never writes into the user's journal.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "ledra_unit.h"

namespace bench {

class Workplace {
public:
  explicit Workplace(uint16_t port = 9) {
    namespace fs = std::filesystem;
    fDir = fs::temp_directory_path() / ("ledra_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(fDir / "Data");
    std::ofstream(fDir / "Data" / "ModeleSaisieCompta.au3", std::ios::binary) << "; modele\r\n";
    std::ofstream(fDir / "Data" / "Parametres.ini", std::ios::binary)
        << "[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=" << port << "\r\n";
    fPrevious = fs::current_path();
    fs::current_path(fDir);
    TLedraTVA_Form::SetClock([] { return QDateTime(QDate(2024, 3, 10), QTime(10, 0)); });
    fPreviousJournal = TLedraTVA_Form::SetJournalPath(QString::fromStdString((fDir / "journal.sqlite").string()));
    Form = std::make_unique<TLedraTVA_Form>();
  }
  ~Workplace() {
    Form.reset();
    TLedraTVA_Form::SetClock(nullptr);
    TLedraTVA_Form::SetJournalPath(fPreviousJournal);
    std::filesystem::current_path(fPrevious);
    std::error_code ec;
    std::filesystem::remove_all(fDir, ec);
  }
  Workplace(const Workplace&) = delete;
  Workplace& operator=(const Workplace&) = delete;

  const std::filesystem::path& Dir() const { return fDir; }
  std::unique_ptr<TLedraTVA_Form> Form;

private:
  std::filesystem::path fDir;
  std::filesystem::path fPrevious;
  QString fPreviousJournal;
};

}  // namespace bench
