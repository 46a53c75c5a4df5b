#pragma once
// A window test with the management-server simulator on 127.0.0.1 (an ephemeral port) and
// Data/Parametres.ini pointing at it.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "link_test_support.h"
#include "window_test_support.h"

class ServedWindowTest : public WindowTest {
protected:
  QString Path(const std::string& name) const { return QString::fromStdString(fDir.File(name).string()); }
  void PointAt(quint16 port) {
    WriteSettings("[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=" + std::to_string(port) + "\r\n");
  }
  // The simulator started with these options, the settings pointing at it; before Open().
  void StartSimulator(const QStringList& args) {
    fSimulator = std::make_unique<Simulator>(QStringList{"--host", "127.0.0.1", "--port", "0"} + args);
    ASSERT_NE(fSimulator->Port(), 0) << "the simulator did not start";
    PointAt(fSimulator->Port());
  }
  // The simulator serving these invoices and credit notes (factures.txt, avoirs.txt).
  void Serve(const std::string& factures, const std::string& avoirs) {
    fDir.Write("factures.txt", factures);
    fDir.Write("avoirs.txt", avoirs);
    StartSimulator({"--factures", Path("factures.txt"), "--avoirs", Path("avoirs.txt")});
  }

  std::unique_ptr<Simulator> fSimulator;
};
