#pragma once
// Where the management server is: its address and port read from the settings and checked,
// and the settings file's bytes with both keys set. Free of widgets, so every case is testable.

#include <cstdint>
#include <string>

class TIniManager;

inline constexpr const char* CONST_SERVER_SECTION = "general";
inline constexpr const char* CONST_SERVER_IP_KEY = "GestionServerIP";
inline constexpr const char* CONST_SERVER_PORT_KEY = "GestionServerPort";

struct TServerSettings {
  std::string Address;
  // 0 when the setting is not a port.
  uint16_t Port = 0;
  // Empty when both values can be used; otherwise what to fix, in French, naming the file
  // and the key.
  std::string Problem;
  bool Usable() const { return Problem.empty(); }
};

// Reads the port, then the address (their boxes come in that order), and checks them: a port
// outside 1..65535 or an empty address cannot reach a server.
TServerSettings ReadServerSettings(const TIniManager& settings, const std::string& fileName);

// What is wrong with a typed address or port; empty when it can be used.
std::string CheckServerAddress(const std::string& address);
std::string CheckServerPort(const std::string& port);

// The settings file's bytes with both keys set in section "general", the one the reader finds.
// Every other line, comment and byte is kept; a key line is rewritten after its "=", a missing
// key is added after the section's last key, a missing section at the end, with the file's own
// line ends.
std::string WithServerSettings(const std::string& iniBytes, const std::string& address, uint16_t port);
