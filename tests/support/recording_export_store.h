#pragma once
// An export store that records what it is asked and answers as the test tells it: it stands
// for the export journal where a test checks the script's side of the seam.

#include <functional>
#include <string>
#include <vector>

#include "lexport_store.h"

// A document in one line, to compare lists of them: "F|FA1|15/02/2024|0520|ALPHA|1,00|707910".
inline std::string DocText(const TExportDocument& d) {
  return std::string(d.Kind == TExportDocument::TKind::Facture ? "F" : "A") + "|" + d.Number + "|" + d.Date + "|" +
         d.Client + "|" + d.Societe + "|" + d.Total + "|" + d.Compte;
}
inline std::vector<std::string> DocTexts(const std::vector<TExportDocument>& documents) {
  std::vector<std::string> texts;
  for (const TExportDocument& d : documents) texts.push_back(DocText(d));
  return texts;
}

class RecordingExportStore final : public TExportStore {
public:
  // What it answers.
  bool IsAvailable = true;
  bool BeginOk = true;
  bool ConfirmOk = true;
  int64_t NextId = 42;
  std::vector<TExportMatch> Answer;  // Lookup's answer; empty: every document New
  // What it was asked, in order: "lookup", "begin <path>", "confirm <id>", "abandon <id>".
  std::vector<std::string>* Events = &fOwnEvents;
  std::vector<std::vector<TExportDocument>> LookedUp;
  std::vector<TExportDocument> Begun;
  // Called after each event is recorded, to look at the world at that moment.
  std::function<void(const std::string& event)> OnEvent;

  bool Available() const override { return IsAvailable; }
  std::string Problem() const override { return IsAvailable ? std::string() : "journal illisible"; }
  std::vector<TExportMatch> Lookup(const std::vector<TExportDocument>& documents) override {
    LookedUp.push_back(documents);
    Record("lookup");
    return Answer.empty() ? std::vector<TExportMatch>(documents.size()) : Answer;
  }
  bool BeginExport(const std::string& path, const std::vector<TExportDocument>& documents, int64_t* exportId,
                   std::string* reason) override {
    Begun = documents;
    Record("begin " + path);
    if (!BeginOk) {
      *reason = "journal plein";
      return false;
    }
    *exportId = NextId;
    return true;
  }
  bool ConfirmExport(int64_t exportId, std::string* reason) override {
    Record("confirm " + std::to_string(exportId));
    if (!ConfirmOk) *reason = "journal verrouille";
    return ConfirmOk;
  }
  void AbandonExport(int64_t exportId) override { Record("abandon " + std::to_string(exportId)); }

private:
  void Record(const std::string& event) {
    Events->push_back(event);
    if (OnEvent) OnEvent(event);
  }
  std::vector<std::string> fOwnEvents;
};
