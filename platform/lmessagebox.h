#pragma once
// The messenger's visible error box: a modal QMessageBox with one OK button.

// Makes M->Error show its text in a modal box. Call once a QApplication exists.
void InstallMessageBoxErrorHandler();
