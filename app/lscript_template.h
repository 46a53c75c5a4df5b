#pragma once
// Whether the template part of the script still reads as the template loaded at start-up:
// the memo stays editable (removing a block by hand is part of the job), so a keystroke that
// strayed into the template is caught before SAVE writes it. Free of widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the script's template part differs from the template, in the template's line numbers
// (from 1): lines First..Last of the template were changed (Added lines stand in their place)
// or removed (Added 0); Last < First when lines were only added, after line Last.
struct TTemplateChange {
  int64_t First = 0;
  int64_t Last = 0;
  int64_t Added = 0;
  // The first differing line on each side; empty when that side has none.
  std::string Was;
  std::string Now;
};

// The script's template part is what comes before its first generated call (the empty line
// the generation writes before its blocks aside); blank lines at the end of either side do
// not count. Nothing when both read the same.
std::optional<TTemplateChange> FindTemplateChange(const std::vector<std::string>& templateLines,
                                                  const std::vector<std::string>& scriptLines);

// "Le modèle du script a été modifié : ligne 1 modifiée".
std::string TemplateChangeQuestion(const TTemplateChange& change);
// The template's line and what the script holds in its place, then why it matters.
std::string TemplateChangeDetail(const TTemplateChange& change);
