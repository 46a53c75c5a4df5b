/*
 * Converts between the program's Windows-1252 texts and the UTF-8 stored in SQLite, byte by byte,
 * with an all-ASCII shortcut in both directions. Also writes a document's entered fields as
 * length-prefixed text, reads amounts, and turns stored date stamps and month lists into the forms
 * the lists show. The rest builds the user's messages, each showing a path converted from UTF-8
 * through Shown. OpenFault chooses its message from the SQLite result code first and, failing
 * that, from file and folder access checks.
 */
#include "lexport_journal_text.h"

#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "lfrench_format.h"

namespace journal_text {

namespace {

// The code page's 0x80-0x9F; the five bytes it leaves free keep their C1 control character.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool Ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char ByteOf(char32_t cp) {
  // Below 0x80 and from 0xA0 to 0xFF the code page's bytes equal their code points. Between them
  // the 32-entry table is searched, and 0x80 plus the index found is returned. Anything else
  // becomes '?'.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// The path as a text of the program (its own bytes are UTF-8).
std::string Shown(const std::string& path) { return FromUtf8(path); }

std::string Folder(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent, and "." then stands for the current folder.
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

std::string ToUtf8(std::string_view bytes) {
  if (Ascii(bytes)) return std::string(bytes);
  std::string out;
  // Non-ASCII bytes take two or three UTF-8 bytes, so half the size again is reserved.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    const char32_t cp = b < 0x80 ? b : (b < 0xA0 ? kHigh[b - 0x80] : b);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  if (Ascii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
    // 11110xxx gives 4, and anything else gives 0.
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A bad lead byte or a sequence cut short by the end of the text gives '?' and moves on by one
    // byte only, so the following bytes are read again as leads.
    if (length == 0 || i + length > utf8.size()) {
      out += '?';
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for a two-byte lead. For example, C3
    // A9 gives (0x03 << 6) | 0x29 = 0xE9, and ByteOf returns byte 0xE9.
    char32_t cp = length == 1 ? b : (b & (0x7F >> length));
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    // A code point with no byte in the code page, such as any four-byte one, becomes '?'.
    out += ByteOf(cp);
    i += length;
  }
  return out;
}

void AppendFingerprintText(std::string& out, const TExportDocument& d) {
  auto field = [&out](std::string_view text) {
    char length[24];
    // 24 characters hold any decimal size_t, so the conversion cannot run out of room, and its
    // error code is not read.
    const auto [end, ec] = std::to_chars(length, length + sizeof length, text.size());
    (void)ec;
    out.append(length, end);
    out += ':';
    out.append(text);
  };
  // Each field becomes its decimal length, ':', then its bytes, for example "2:FA". The lengths
  // keep field boundaries from shifting.
  field(d.Kind == TExportDocument::TKind::Facture ? "FA" : "AV");
  field(d.Number);
  field(d.Date);
  field(d.Client);
  field(d.Societe);
  field(d.Total);
  field(d.Compte);
}

double DocumentAmount(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    // Drops spaces, tabs and the byte 0xA0 used as thousands separators, and turns the decimal
    // comma into a dot. For example, "1 234,50" becomes "1234.50" and reads as 1234.5.
    if (c == ' ' || c == '\t' || c == '\xA0') continue;
    digits += c == ',' ? '.' : c;
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // The whole text must be one number; trailing characters or a failed read give 0.
  return ec == std::errc() && ptr == end ? value : 0;
}

std::string FrenchDate(std::string_view stamp) {
  // Takes fixed positions, year 0-3, month 5-6 and day 8-9, without checking the separators. A
  // stamp shorter than 10 characters comes back unchanged.
  if (stamp.size() < 10) return std::string(stamp);
  return std::string(stamp.substr(8, 2)) + "/" + std::string(stamp.substr(5, 2)) + "/" +
         std::string(stamp.substr(0, 4));
}

std::string FrenchDateTime(std::string_view stamp) {
  if (stamp.size() < 16) return FrenchDate(stamp);
  // Adds characters 11 to 15, the hour and minute, when the stamp is long enough; otherwise only
  // the date is shown.
  return FrenchDate(stamp) + " " + std::string(stamp.substr(11, 5));
}

std::string FrenchMonths(std::string_view months) {
  std::string out;
  size_t from = 0;
  while (from < months.size()) {
    size_t comma = months.find(',', from);
    if (comma == std::string_view::npos) comma = months.size();
    const std::string_view one = months.substr(from, comma - from);
    if (!out.empty()) out += ", ";
    // An entry of exactly 7 characters is read as YYYY-MM and written MM/YYYY; any other entry is
    // copied as it is.
    out += one.size() == 7 ? std::string(one.substr(5, 2)) + "/" + std::string(one.substr(0, 4)) : std::string(one);
    from = comma + 1;
  }
  return out;
}

std::string FolderNotCreated(const std::string& dir, const std::string& detail) {
  return "le dossier " + Shown(dir) + " ne peut pas \xEAtre cr\xE9\xE9 (" + detail + ")";
}

std::string NotAFile(const std::string& path) { return Shown(path) + " est un dossier, pas un fichier de journal"; }

std::string ReadOnlyFile(const std::string& path) {
  return "le fichier " + Shown(path) + " est en lecture seule\xA0: aucun export ne peut y \xEAtre not\xE9";
}

std::string Damaged(const std::string& path, const std::string& detail) {
  return "le fichier " + Shown(path) + " est endommag\xE9 (" + detail +
         "). Il est laiss\xE9 tel quel\xA0: remettez une sauvegarde \xE0 sa place, ou d\xE9placez-le pour en commencer "
         "un "
         "nouveau";
}

std::string NewerSchema(const std::string& path, int32_t version) {
  return "le fichier " + Shown(path) +
         " vient d'une version plus r\xE9"
         "cente de Ledra (sch\xE9ma " +
         std::to_string(version) + ")\xA0; il est laiss\xE9 tel quel";
}

std::string NotAJournal(const std::string& path) {
  return "le fichier " + Shown(path) + " est une base SQLite d'un autre programme\xA0; il est laiss\xE9 tel quel";
}

std::string OpenFault(const std::string& path, int code, const std::string& detail) {
  // The result code alone decides for a busy or locked file, a damaged or foreign one, and a full
  // disk.
  switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "le fichier " + Shown(path) +
             " est occup\xE9 par un autre Ledra qui ne le lib\xE8re pas\xA0; fermez-le, puis relancez Ledra";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Damaged(path, detail);
    case SQLITE_FULL:
      return "le disque qui porte " + Shown(path) + " est plein";
    default:
      break;
  }
  std::error_code ec;
  const std::string dir = Folder(path);
  // The non-throwing exists() returns false on error, which leads on to the folder check.
  if (std::filesystem::exists(path, ec)) {
    // access() tests reading first, then writing, so a file that is unreadable is reported as such
    // even when it is also read-only.
    if (access(path.c_str(), R_OK) != 0)
      return "le fichier " + Shown(path) + " ne peut pas \xEAtre lu (droits d'acc\xE8s)";
    if (access(path.c_str(), W_OK) != 0) return ReadOnlyFile(path);
  }
  if (access(dir.c_str(), W_OK) != 0)
    return "le dossier " + Shown(dir) +
           " est en lecture seule\xA0: le journal ne peut pas y \xEAtre cr\xE9\xE9 ni modifi\xE9";
  return "le fichier " + Shown(path) + " ne peut pas \xEAtre ouvert (" + detail + ")";
}

// Every message ends with the same suffix. Only the I/O error and unknown codes show SQLite's
// detail; the others show the path. The codes compared are primary ones, which the shown callers
// pass masked with 0xff.
std::string OperationFault(const std::string& path, int code, const std::string& detail) {
  const std::string notRecorded = "\xA0; rien n'a \xE9t\xE9 chang\xE9 dans le journal";
  switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "Journal occup\xE9 par un autre Ledra" + notRecorded +
             ". R\xE9"
             "essayez dans un instant.";
    case SQLITE_FULL:
      return "Journal plein\xA0: le disque qui porte " + Shown(path) + " n'a plus de place" + notRecorded + ".";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      return "Journal en lecture seule (" + Shown(path) + ")" + notRecorded + ".";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "Journal endommag\xE9 (" + Shown(path) + ")" + notRecorded + ".";
    case SQLITE_IOERR:
      return "Erreur d'\xE9"
             "criture du journal (" +
             detail + ")" + notRecorded + ".";
    default:
      return "Erreur du journal (" + detail + ")" + notRecorded + ".";
  }
}

std::string NotPending(int64_t exportId) {
  return "L'export " + std::to_string(exportId) + " n'est pas en attente dans le journal.";
}

std::string NotConfirmed(int64_t exportId) {
  return "L'export " + std::to_string(exportId) + " n'est pas confirm\xE9\xA0: il ne peut pas \xEAtre annul\xE9.";
}

std::string FileNotReadBack(const std::string& path, const std::string& detail) {
  return "Le fichier " + Shown(path) + " ne peut pas \xEAtre relu (" + detail + ")\xA0: l'export reste en attente.";
}

std::string RecoveryText(const std::vector<std::string>& confirmed, const std::vector<std::string>& dropped) {
  // Nothing to report gives an empty text.
  if (confirmed.empty() && dropped.empty()) return {};
  auto part = [](const std::vector<std::string>& names, const char* what) {
    std::vector<std::string> shown;
    for (const std::string& n : names) shown.push_back(Shown(n));
    const int64_t count = static_cast<int64_t>(names.size());
    // Each part gives the count, a singular or plural text, and a list of names built by
    // FirstItems from the names converted for display.
    return std::to_string(count) + (count > 1 ? " exports en attente " : " export en attente ") + what +
           (count > 1 ? "s" : "") + " (" + FirstItems(shown, 3, count) + ")";
  };
  std::string text = "Journal\xA0: ";
  if (!confirmed.empty()) text += part(confirmed, "confirm\xE9");
  // A separator is added only when both parts are present.
  if (!confirmed.empty() && !dropped.empty()) text += "\xA0; ";
  if (!dropped.empty()) text += part(dropped, "abandonn\xE9");
  return text;
}

}  // namespace journal_text
