#pragma once
// The one way the program writes a user's file (the script, an export, the request times):
// whole or not at all, and a reason a person understands when it fails.

#include <string>
#include <string_view>

// Makes Bytes the whole content of FileName. The bytes go to a temporary file of a unique
// name in the same folder, are flushed to the disk, and that file then takes the name, with
// the permissions of the file it replaces; a failure leaves any existing file as it was.
// Where the folder refuses a temporary file but the file itself may be written, the file is
// written in place; a file its user may not write is left alone. A link is followed (the
// file it names is replaced, the link kept), and a device or a pipe is written to directly.
// On failure the reason goes to *Reason, in French ("le disque est plein", "acces refuse",
// ...), and the result is false.
bool WriteFileAtomically(const std::string& FileName, std::string_view Bytes, std::string* Reason = nullptr);

// French text for an errno value, for a person: "le disque est plein", "acces refuse",
// "dossier introuvable"...
std::string FileErrorText(int Error);
