// A second Ledra for the journal's tests, in a process of its own:
//   record <db> <prefix> <count>   after a line on stdin, records <count> exports of 50 invoices
//   crash <db> <file> <content>    begins an export, writes the file and stops before confirming
//   hold <db> <file> <content>     the same, then waits for a line on stdin and confirms
//   probe <db>                     opens the journal, tries an export, prints what happened
// Exit status 0 when it did what it was asked.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "lexport_journal.h"

namespace {

std::vector<TExportDocument> Invoices(const std::string& prefix, int from, int count) {
  std::vector<TExportDocument> docs;
  for (int i = from; i < from + count; ++i)
    docs.push_back({TExportDocument::TKind::Facture, prefix + std::to_string(i), "15/11/2026", "C001", "ALPHA", "10,00",
                    "706100"});
  return docs;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string WaitForLine() {
  std::string line;
  std::getline(std::cin, line);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  TJournalOptions options;
  options.BusyTimeoutMs = 20000;
  TExportJournal journal(argv[2], options);

  if (mode == "probe") {
    std::cout << "available=" << journal.Available() << "\nproblem=" << journal.Problem() << "\n";
    int64_t id = 0;
    std::string reason;
    const bool begun = journal.BeginExport("/nonexistent/x.au3", Invoices("FA", 1, 1), &id, &reason);
    std::cout << "begun=" << begun << "\nreason=" << reason << std::endl;
    return 0;
  }
  if (!journal.Available()) {
    std::cerr << journal.Problem() << "\n";
    return 3;
  }
  if (mode == "record" && argc == 5) {
    const std::string prefix = argv[3];
    const int count = std::stoi(argv[4]);
    WaitForLine();
    for (int e = 0; e < count; ++e) {
      const std::string file = std::string(argv[2]) + "." + prefix + std::to_string(e) + ".au3";
      int64_t id = 0;
      std::string reason;
      if (!journal.BeginExport(file, Invoices(prefix, e * 50, 50), &id, &reason) || !WriteFile(file, file) ||
          !journal.ConfirmExport(id, &reason)) {
        std::cerr << reason << "\n";
        return 4;
      }
    }
    std::cout << "ok " << count << std::endl;
    return 0;
  }
  if ((mode == "crash" || mode == "hold") && argc == 5) {
    const std::string file = argv[3], content = argv[4];
    int64_t id = 0;
    std::string reason;
    if (!journal.BeginExport(file, Invoices("FA", 1, 3), Sha256Hex(content), &id, &reason)) {
      std::cerr << reason << "\n";
      return 4;
    }
    if (!WriteFile(file, content)) return 5;
    if (mode == "crash") _exit(0);  // no destructor, no confirmation: as a stop would leave it
    std::cout << "begun " << id << std::endl;
    WaitForLine();
    return journal.ConfirmExport(id, &reason) ? 0 : 6;
  }
  return 2;
}
