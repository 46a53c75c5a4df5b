// The window's job under load: a 100,000-row invoice answer with 2,000 rows in the picked
// month, taken from its delivery to OnReceiveGestion to the sorted grid; the script of
// 5,000 rows into the memo; the same answer end to end through the simulator over loopback
// UDP; and the peak resident memory. Figures are printed; the targets are 1 s, 0.2 s and
// 400 MB.

#include "bench_memory.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "ledra_unit.h"
#include "lmemo.h"
#include "lmystringgrid_unit.h"
#include "ltrace_unit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 100000;
constexpr int kRowsInMonth = 2000;
constexpr int kScriptRows = 5000;

// Invoice answer body: `rows` invoices, `inMonth` of them in February 2024, spread through.
std::string InvoiceBody(int rows, int inMonth) {
  std::mt19937 random(42);
  std::string body;
  body.reserve(static_cast<size_t>(rows) * 80);
  const int step = inMonth > 0 ? rows / inMonth : rows + 1;
  for (int i = 0; i < rows; ++i) {
    const bool feb = inMonth > 0 && i % step == 0 && i / step < inMonth;
    const int month = feb ? 2 : 3 + static_cast<int>(random() % 10);
    char row[160];
    std::snprintf(row, sizeof row, "%sFA%05d;%02d/%02d/2024;%04u;SOCIETE %d SARL;%u,%02u;%u,%02u;%u,%02u;%u,%u",
                  i == 0 ? "" : ";", 10000 + i % 90000, 1 + static_cast<int>(random() % 28), month,
                  static_cast<unsigned>(random() % 1000), i, static_cast<unsigned>(random() % 5000),
                  static_cast<unsigned>(random() % 100), static_cast<unsigned>(random() % 6000),
                  static_cast<unsigned>(random() % 100), static_cast<unsigned>(random() % 50),
                  static_cast<unsigned>(random() % 100), static_cast<unsigned>(random() % 30),
                  static_cast<unsigned>(random() % 10));
    body += row;
  }
  return body;
}


// A working folder holding Data/, with a fixed clock: the picker shows February 2024.
class Workplace {
public:
  explicit Workplace(uint16_t port = 9) {
    fDir = fs::temp_directory_path() / ("ledra_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(fDir / "Data");
    std::ofstream(fDir / "Data" / "ModeleSaisieCompta.au3", std::ios::binary) << "; modele\r\n";
    std::ofstream(fDir / "Data" / "Parametres.ini", std::ios::binary)
        << "[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=" << port << "\r\n";
    fPrevious = fs::current_path();
    fs::current_path(fDir);
    TLedraTVA_Form::SetClock([] { return QDateTime(QDate(2024, 3, 10), QTime(10, 0)); });
    Form = std::make_unique<TLedraTVA_Form>();
  }
  ~Workplace() {
    Form.reset();
    TLedraTVA_Form::SetClock(nullptr);
    fs::current_path(fPrevious);
    std::error_code ec;
    fs::remove_all(fDir, ec);
  }
  const fs::path& Dir() const { return fDir; }
  std::unique_ptr<TLedraTVA_Form> Form;

private:
  fs::path fDir;
  fs::path fPrevious;
};

int gErrorBoxes = 0;

void BM_AnswerToSortedGrid(benchmark::State& state) {
  Workplace place;
  const std::string body = InvoiceBody(kRows, kRowsInMonth);
  for (auto _ : state) {
    OnReceiveGestion("GRILLEFACTURES", body);
    if (myTransfert_Compta_StringGrid->GetRowCount() != kRowsInMonth + 1) state.SkipWithError("wrong row count");
  }
  state.counters["rows_listed"] = myTransfert_Compta_StringGrid->GetRowCount() - 1;
  state.counters["peak_rss_MB"] = static_cast<double>(PeakResidentKb()) / 1024.0;
}
BENCHMARK(BM_AnswerToSortedGrid)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScriptOf5000Rows(benchmark::State& state) {
  Workplace place;
  OnReceiveGestion("GRILLEFACTURES", InvoiceBody(kScriptRows, kScriptRows));
  if (myTransfert_Compta_StringGrid->GetRowCount() != kScriptRows + 1) state.SkipWithError("wrong row count");
  QPlainTextEdit* memo = place.Form->TransfertCompta_Memo;
  const std::vector<std::string> start = MemoLines(memo);
  size_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MemoSetLines(memo, start);
    state.ResumeTiming();
    place.Form->GenererScript_Button->click();
    state.PauseTiming();
    lines = MemoLines(memo).size();
    state.ResumeTiming();
  }
  if (lines != start.size() + 1 + 7 * kScriptRows) state.SkipWithError("wrong line count");
  state.counters["memo_lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ScriptOf5000Rows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

#ifdef LEDRA_GESTION_SERVER
// From the click to the sorted grid, through the simulator, the 100 ms send tick and the
// reassembly of about 400 chunks.
void BM_ClickToSortedGridThroughTheSimulator(benchmark::State& state) {
  const fs::path bodyFile = fs::temp_directory_path() / ("ledra_bench_body_" + std::to_string(std::random_device{}()));
  std::ofstream(bodyFile, std::ios::binary) << InvoiceBody(kRows, kRowsInMonth);
  QProcess simulator;
  simulator.start(QStringLiteral(LEDRA_GESTION_SERVER),
                  {"--port", "0", "--answer", QString::fromStdString("GRILLEFACTURES=" + bodyFile.string())});
  QDeadlineTimer started(10000);
  while (!simulator.canReadLine() && !started.hasExpired()) simulator.waitForReadyRead(100);
  const QByteArray line = simulator.readLine().trimmed();
  const uint16_t port = line.startsWith("PORT ") ? line.mid(5).toUShort() : 0;
  if (port == 0) {
    state.SkipWithError("the simulator did not start");
    for (auto _ : state) {
    }
  } else {
    Workplace place(port);
    int shown = 0;
    QObject::connect(place.Form.get(), &TLedraTVA_Form::AnswerShown, [&shown] { ++shown; });
    for (auto _ : state) {
      const int before = shown;
      place.Form->Filtrer_Button->click();
      QDeadlineTimer deadline(20000);
      while (shown == before && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (shown == before) state.SkipWithError("no answer");
    }
    state.counters["rows_listed"] = myTransfert_Compta_StringGrid->GetRowCount() - 1;
  }
  simulator.kill();
  simulator.waitForFinished();
  std::error_code ec;
  fs::remove(bodyFile, ec);
}
BENCHMARK(BM_ClickToSortedGridThroughTheSimulator)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TMessenger::SetErrorBoxHandler([](const std::string& text) {
    ++gErrorBoxes;
    std::fprintf(stderr, "error box: %s\n", text.c_str());
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("Peak resident memory: %.1f MB (target 400 MB); error boxes: %d\n",
              static_cast<double>(PeakResidentKb()) / 1024.0, gErrorBoxes);
  return 0;
}
