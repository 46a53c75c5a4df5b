/*
 * Reads and checks the management server's address and port, checks what the user typed, and
 * rewrites the settings file's bytes with both keys set. ReadServerSettings reads values through
 * the ini manager and explains in French what is wrong. WithServerSettings works on the raw bytes
 * instead. It splits them into lines that keep their own ends, so joining them gives back the
 * input except on the lines it touches. Section and key lines are recognised through SM's ini line
 * functions.
 */
#include "lserver_settings.h"

#include <charconv>
#include <optional>
#include <vector>

#include "lini_manager_unit.h"
#include "lstring_manager_unit.h"
#include "lutils_unit.h"

namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";

// Names a key and where it lives, such as "GestionServerPort (section [general] de x.ini)", for
// the problem texts.
std::string Where(const std::string& key, const std::string& fileName) {
  return key + " (section [" + CONST_SERVER_SECTION + "] de " + fileName + ")";
}

// A plain decimal number of at most 5 digits in 1..65535, as the file or the user wrote it.
std::optional<uint16_t> PortOf(const std::string& text) {
  // A leading '0' rejects "0" and padded forms like "08080", and more than 5 characters cannot be
  // a port. from_chars takes no sign, so "+80" and "-80" fail too, while "65536" parses but fails
  // the range check.
  if (text.empty() || text.size() > 5 || text[0] == '0') return std::nullopt;
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

bool IsDigits(const std::string& text) {
  // An empty text is not a number, so a port written as a lone "-" is reported as not a port.
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// One line's bytes and the end that followed them, which is empty for a last line without one.
struct TLine {
  std::string Text;
  std::string Eol;
};

// CR LF counts as one end, and a lone CR or LF as one each: "a\r\nb\nc" gives {a, CR LF}, {b, LF},
// {c, ""}. Empty input gives no lines, and a final end adds no empty line, so Text plus Eol of
// every line rebuilds the input byte for byte.
std::vector<TLine> SplitKeepingEnds(const std::string& bytes) {
  std::vector<TLine> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back({bytes.substr(from), ""});
      break;
    }
    const size_t eolSize = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    lines.push_back({bytes.substr(from, end - from), bytes.substr(end, eolSize)});
    from = end + eolSize;
  }
  return lines;
}

}  // namespace

TServerSettings ReadServerSettings(const TIniManager& settings, const std::string& fileName) {
  TServerSettings result;
  // The values are read before the file is checked, so a missing file still returns them alongside
  // its problem.
  const int32_t port = settings.GetInt(CONST_SERVER_SECTION, CONST_SERVER_PORT_KEY);
  result.Address = settings.Get(CONST_SERVER_SECTION, CONST_SERVER_IP_KEY);
  if (port >= 1 && port <= 65535) result.Port = static_cast<uint16_t>(port);

  if (!FileExists(fileName)) {
    result.Problem = "le fichier " + fileName + " est introuvable";
    return result;
  }
  std::string problem;
  // Joins the problems with a separator, so the port and the address can both be reported in one
  // text.
  auto add = [&](const std::string& text) { problem += (problem.empty() ? "" : "\xA0; ") + text; };
  // The raw text is inspected only when the number read is outside 1..65535. "-5", "0" and "70000"
  // are reported as whole numbers out of range, while "abc", "070" and "-" are reported as not
  // port numbers at all.
  if (result.Port == 0) {
    const std::string written = settings.Get(CONST_SERVER_SECTION, CONST_SERVER_PORT_KEY);
    if (written.empty()) {
      add(Where(CONST_SERVER_PORT_KEY, fileName) + " manque");
    } else if (const std::string digits = written[0] == '-' ? written.substr(1) : written;
               IsDigits(digits) && (digits.size() == 1 || digits[0] != '0')) {
      add(Where(CONST_SERVER_PORT_KEY, fileName) + " vaut " + written + ", hors de 1 \xE0 65535");
    } else {
      add(Where(CONST_SERVER_PORT_KEY, fileName) + " vaut \"" + written + "\", qui n'est pas un num\xE9ro de port");
    }
  }
  if (result.Address.empty()) add(Where(CONST_SERVER_IP_KEY, fileName) + " manque ou est vide");
  result.Problem = problem;
  return result;
}

std::string CheckServerAddress(const std::string& address) {
  if (address.empty()) return "Indiquez l'adresse du serveur de gestion (192.168.0.10 ou son nom).";
  if (address.size() > 253) return "Cette adresse est trop longue.";
  // The check is byte by byte, allowing only ASCII letters, digits, '.', '-', ':' and '_'. A space
  // or any byte of an accented letter is refused.
  for (const char c : address) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '_';
    if (!ok) return "Une adresse ne contient que des lettres sans accent, des chiffres, \".\", \"-\" et \":\".";
  }
  return {};
}

std::string CheckServerPort(const std::string& port) {
  // Uses the same rule as for a port read from the file.
  if (PortOf(port)) return {};
  return "Le port est un nombre de 1 \xE0 65535, sans z\xE9ro devant.";
}

std::string WithServerSettings(const std::string& iniBytes, const std::string& address, uint16_t port) {
  std::vector<TLine> lines = SplitKeepingEnds(iniBytes);
  // The file's own line end for what is added; CR LF for a file that has none yet.
  std::string eol = "\r\n";
  for (const TLine& l : lines)
    if (!l.Eol.empty()) {
      eol = l.Eol;
      break;
    }
  // The reader skips a leading byte-order mark; so does the look at the first line.
  auto textOf = [&](size_t i) {
    const std::string& t = lines[i].Text;
    // The mark's 3 bytes are dropped only from the copy used for matching, so the line itself
    // keeps them.
    return i == 0 && t.rfind(kBom, 0) == 0 ? t.substr(3) : t;
  };

  // The reader answers from the last section of that name: its lines run to the next section.
  std::optional<size_t> header;
  size_t sectionEnd = lines.size();
  // A later header named general replaces the earlier one and reopens the end, and the first
  // header after it closes the range. With [general] at 0, [x] at 5, [general] at 8 and [y] at 12,
  // header is 8 and sectionEnd is 12.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string text = textOf(i);
    if (SM->IniLineGetType(text) != "section") continue;
    if (header && sectionEnd == lines.size() && *header < i) sectionEnd = i;
    if (SM->MonTrim(SM->IniLineGetSection(text), ' ') == CONST_SERVER_SECTION) {
      header = i;
      sectionEnd = lines.size();
    }
  }

  const std::pair<const char*, std::string> values[] = {{CONST_SERVER_IP_KEY, address},
                                                        {CONST_SERVER_PORT_KEY, std::to_string(port)}};
  if (!header) {
    // Without this end the new header would be glued onto a last line that has no line end.
    if (!lines.empty() && lines.back().Eol.empty()) lines.back().Eol = eol;
    lines.push_back({std::string("[") + CONST_SERVER_SECTION + "]", eol});
    for (const auto& [key, value] : values) lines.push_back({std::string(key) + "=" + value, eol});
  } else {
    for (const auto& [key, value] : values) {
      std::optional<size_t> keyLine;
      // Starting at the header puts a new key right after it when the section holds no key. When a
      // key appears twice, the later line is the one rewritten.
      size_t lastKeyValue = *header;
      for (size_t i = *header + 1; i < sectionEnd; ++i) {
        const std::string text = textOf(i);
        if (SM->IniLineGetType(text) != "keyvalue") continue;
        lastKeyValue = i;
        if (SM->MonTrim(SM->IniLineGetKey(text), ' ') == key) keyLine = i;
      }
      if (keyLine) {
        // Kept up to the "=" and the blanks after it; the old value and any text after a
        // second "=" (which the reader never took) give way to the new value.
        std::string& text = lines[*keyLine].Text;
        size_t valueAt = text.find('=') + 1;
        while (valueAt < text.size() && text[valueAt] == ' ') ++valueAt;
        // For example, "GestionServerPort = 4000" keeps "GestionServerPort = " and takes "5000"
        // after it.
        text = text.substr(0, valueAt) + value;
      } else {
        if (lines[lastKeyValue].Eol.empty()) lines[lastKeyValue].Eol = eol;
        lines.insert(lines.begin() + static_cast<long>(lastKeyValue) + 1, TLine{std::string(key) + "=" + value, eol});
        // Keeps the range covering the inserted line, so the port key, handled second, lands after
        // an address inserted just before it.
        ++sectionEnd;
      }
    }
  }
  std::string out;
  out.reserve(iniBytes.size() + 64);
  for (const TLine& l : lines) out += l.Text + l.Eol;
  return out;
}
