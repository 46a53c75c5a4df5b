#pragma once
// The simulator's documents: read from ";" files or generated.

#include <cstdint>
#include <string>
#include <vector>

namespace gs {

inline constexpr int kFactureFields = 8;  // Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids
inline constexpr int kAvoirFields = 5;    // Avoir;Date;Client;Societe;Total

using Row = std::vector<std::string>;

struct Date {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};

struct GenerateOptions {
  int Factures = 0;
  int Avoirs = 0;
  int Months = 6;  // span of months ending with Today's month
  uint64_t Seed = 1;
  int BadSharePercent = 10;
  Date Today;
};

struct Documents {
  std::vector<Row> Factures;
  std::vector<Row> Avoirs;
};

Documents Generate(const GenerateOptions& options);

// Reads rows of `fieldCount` fields, one row per line. Blank lines and lines starting with
// "#" are skipped; a CR before the line break is dropped. False with `error` set otherwise.
bool LoadRows(const std::string& path, int fieldCount, std::vector<Row>& rows, std::string& error);

// Reads a file's bytes exactly.
bool ReadBytes(const std::string& path, std::string& bytes, std::string& error);

// The answer body: every field of every row, in order, separated by ";".
std::string JoinBody(const std::vector<Row>& rows);

}  // namespace gs
