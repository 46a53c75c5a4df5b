#pragma once
// The memo as a list of lines, as the script template and the saved script see it.
// Lines are Windows-1252 bytes; the widget holds them as Qt text.

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lscript_lines.h"
#include "lutils_unit.h"

class QPlainTextEdit;

// Cuts a text into lines at CR LF, LF or CR; a final line break does not start another line.
// The toolkit's splitter under the memo's name.
inline std::vector<std::string> SplitTextLines(std::string_view bytes) { return SplitLines(bytes); }

// Gives a memo, while it is still empty, the document that keeps its scroll range right with
// the paragraphs of several lines MemoAppendLines writes.
void MemoSetUp(QPlainTextEdit* memo);
// The memo's lines. An empty memo has no line.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo);
// Replaces the memo's lines.
void MemoSetLines(QPlainTextEdit* memo, const std::vector<std::string>& lines);
// Appends lines at the end, in one edit (one undo step): the memo's lines are then what
// appending them one by one gives. They go in as paragraphs of several lines.
void MemoAppendLines(QPlainTextEdit* memo, const std::vector<std::string>& lines);
void MemoAppendLines(QPlainTextEdit* memo, const TScriptLines& lines);
// Appends the lines as MemoAppendLines does and shows the end: the cursor there, scrolled into
// view. `shown` runs once the end is in and in view: a memo on screen, given thousands of lines,
// takes its last ones first, so what `shown` paints is the end the bookkeeper will see, before
// the lines in front of it go in.
void MemoAppendLinesShowingEnd(QPlainTextEdit* memo, const TScriptLines& lines, const std::function<void()>& shown);

// Replaces the memo's lines with those of a file. On failure the memo is emptied, the
// reason goes to *error and the result is false.
bool MemoLoadFromFile(QPlainTextEdit* memo, const QString& fileName, QString* error);
// Writes the memo's lines, each ended by CR LF, in Windows-1252, atomically where the folder
// allows a temporary file (on failure any existing file is left as it was), else in place
// when only the file is writable. On failure the reason, in French, goes to *error, the
// result is false.
bool MemoSaveToFile(const QPlainTextEdit* memo, const QString& fileName, QString* error);
