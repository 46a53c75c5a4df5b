#pragma once
// The export journal's own helpers: the texts it tells the user, the conversion of the program's
// Windows-1252 texts to the UTF-8 that SQLite and its tools read, and the entered fields as one
// text. Shared by the journal's sources only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexport_store.h"

namespace journal_text {

// Windows-1252 bytes to UTF-8 and back (every byte has a character; a character outside the
// code page comes back as "?"). Plain ASCII is copied as it is.
std::string ToUtf8(std::string_view bytes);
std::string FromUtf8(std::string_view utf8);

// Appends the fields the script enters, each as "<length>:<bytes>".
void AppendFingerprintText(std::string& out, const TExportDocument& document);

// An amount as the lists write it ("1 234,50", "-12.5"); 0 when it is not one.
double DocumentAmount(std::string_view text);

// "02/12/2026" and "02/12/2026 09:30" from "2026-12-02 09:30:00"; "11/2026, 12/2026" from
// "2026-11,2026-12".
std::string FrenchDate(std::string_view stamp);
std::string FrenchDateTime(std::string_view stamp);
std::string FrenchMonths(std::string_view months);

// Why the journal cannot be used (after "Journal indisponible : ").
std::string FolderNotCreated(const std::string& dir, const std::string& detail);
std::string NotAFile(const std::string& path);
std::string ReadOnlyFile(const std::string& path);
std::string Damaged(const std::string& path, const std::string& detail);
std::string NewerSchema(const std::string& path, int32_t version);
std::string NotAJournal(const std::string& path);
// From an SQLite result code met while opening, with a look at the file and its folder.
std::string OpenFault(const std::string& path, int code, const std::string& detail);

// Why one operation did not go through; what was recorded before stays as it was.
std::string OperationFault(const std::string& path, int code, const std::string& detail);
std::string NotPending(int64_t exportId);
std::string NotConfirmed(int64_t exportId);
std::string FileNotReadBack(const std::string& path, const std::string& detail);

// "Journal : 1 export en attente confirmé (a.au3) ; 1 export en attente abandonné (b.au3)".
std::string RecoveryText(const std::vector<std::string>& confirmed, const std::vector<std::string>& dropped);

}  // namespace journal_text
