// The string grid's pointer, keyboard and focus handling.

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "ltextcodec.h"
#include "ltrace_unit.h"
#include "tstringgrid.h"
#include "tstringgrid_guard.h"

using tstringgrid_detail::Guarded;

namespace {

// The typed character of a key event as one Windows-1252 byte; false when the key types
// nothing the code page can hold.
bool KeyChar(const QKeyEvent* e, char& ch) {
  const QString text = e->text();
  if (text.isEmpty()) {
    switch (e->key()) {
      case Qt::Key_Backspace:
        ch = '\b';
        return true;
      case Qt::Key_Tab:
        ch = '\t';
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        ch = '\r';
        return true;
      case Qt::Key_Escape:
        ch = '\x1B';
        return true;
      default:
        return false;
    }
  }
  if (text.size() != 1) return false;
  const std::string bytes = FromQString(text);
  if (bytes.size() != 1 || ToQString(bytes) != text) return false;
  ch = bytes[0];
  return true;
}

bool IsPrintable(char ch) {
  const auto b = static_cast<unsigned char>(ch);
  return b >= 32 && b != 127;
}

}  // namespace

// --- pointer ----------------------------------------------------------------------

void TStringGrid::MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const {
  RunPendingFit();
  ACol = -1;
  ARow = -1;
  if (X < 0 || Y < 0 || X >= viewport()->width() || Y >= viewport()->height()) return;
  int32_t row = -1;
  if (Y < FixedHeight()) {
    row = Y / fDefaultRowHeight;
  } else {
    row = fTopRow + (Y - FixedHeight()) / fDefaultRowHeight;
  }
  if (row < 0 || row >= RowCount()) return;
  const int32_t fixedW = FixedWidth();
  int32_t col = -1;
  int32_t left = 0;
  for (int32_t c = 0; c < fColCount; ++c) {
    const int32_t w = fColWidths[static_cast<size_t>(c)];
    const int32_t l = c < fFixedCols ? left : left - horizontalScrollBar()->value();
    left += w;
    if (c >= fFixedCols && X < fixedW) break;  // under the fixed band, not the scrolled cell
    if (X >= l && X < l + w) {
      col = c;
      break;
    }
  }
  if (col < 0) return;
  ACol = col;
  ARow = row;
}

TPoint TStringGrid::MouseCoord(int32_t X, int32_t Y) const {
  TPoint p;
  MouseToCell(X, Y, p.X, p.Y);
  return p;
}

TPoint TStringGrid::MouseCursorPos() const {
  const QPoint p = fHasMousePos ? fLastMouseGlobal : QCursor::pos();
  return TPoint{p.x(), p.y()};
}

TPoint TStringGrid::ScreenToClient(const TPoint& p) const {
  const QPoint q = viewport()->mapFromGlobal(QPoint(p.X, p.Y));
  return TPoint{q.x(), q.y()};
}

TPoint TStringGrid::ClientToScreen(const TPoint& p) const {
  const QPoint q = viewport()->mapToGlobal(QPoint(p.X, p.Y));
  return TPoint{q.x(), q.y()};
}

void TStringGrid::RememberMouse(const QPointF& globalPos) {
  fHasMousePos = true;
  fLastMouseGlobal = globalPos.toPoint();
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
  RememberMouse(event->globalPosition());
  const QPoint p = event->position().toPoint();
  if (!hasFocus() && !(fEditor && fEditor->hasFocus())) setFocus(Qt::MouseFocusReason);
  if (OnMouseDown)
    Guarded(this, "OnMouseDown", [&] { OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y()); });
  fClickPending = event->button() == Qt::LeftButton;
  if (event->button() == Qt::LeftButton) {
    int32_t c, r;
    MouseToCell(p.x(), p.y(), c, r);
    if (IsDataCell(c, r)) MoveTo(c, r);
  }
  event->accept();
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  RememberMouse(event->globalPosition());
  const QPoint p = event->position().toPoint();
  if (OnMouseDown)
    Guarded(this, "OnMouseDown", [&] { OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y()); });
  fClickPending = false;
  if (event->button() == Qt::LeftButton && OnDblClick) Guarded(this, "OnDblClick", [&] { OnDblClick(this); });
  event->accept();
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
  RememberMouse(event->globalPosition());
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton && fClickPending && viewport()->rect().contains(p)) {
    fClickPending = false;
    if (OnClick) Guarded(this, "OnClick", [&] { OnClick(this); });
  }
  if (OnMouseUp)
    Guarded(this, "OnMouseUp", [&] { OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y()); });
  event->accept();
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
  RememberMouse(event->globalPosition());
  const QPoint p = event->position().toPoint();
  if (OnMouseMove) Guarded(this, "OnMouseMove", [&] { OnMouseMove(this, event->modifiers(), p.x(), p.y()); });
  event->accept();
}

void TStringGrid::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta != 0) {
    bool handled = false;
    const QPoint p = event->position().toPoint();
    const TPoint pos{p.x(), p.y()};
    if (delta > 0 && OnMouseWheelUp)
      Guarded(this, "OnMouseWheelUp", [&] { OnMouseWheelUp(this, event->modifiers(), pos, handled); });
    else if (delta < 0 && OnMouseWheelDown)
      Guarded(this, "OnMouseWheelDown", [&] { OnMouseWheelDown(this, event->modifiers(), pos, handled); });
    if (handled) {
      event->accept();
      return;
    }
  }
  QAbstractScrollArea::wheelEvent(event);
}

bool TStringGrid::viewportEvent(QEvent* event) {
  // The viewport never has the focus: a key here is one the editor left, and the grid's key
  // events have seen it. Passed on up, it would reach the grid and be sent to the editor again.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (fShowHint && !fHint.empty())
      QToolTip::showText(help->globalPos(), ToQString(fHint), viewport());
    else
      QToolTip::hideText();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// --- keyboard ---------------------------------------------------------------------

bool TStringGrid::HandleNavigationKey(int32_t key, TShiftState shift) {
  const int32_t page = std::max(1, RowCapacity());
  const bool ctrl = shift & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Up:
      MoveTo(fCol, fRow - 1);
      return true;
    case Qt::Key_Down:
      MoveTo(fCol, fRow + 1);
      return true;
    case Qt::Key_Left:
      MoveTo(fCol - 1, fRow);
      return true;
    case Qt::Key_Right:
      MoveTo(fCol + 1, fRow);
      return true;
    case Qt::Key_PageUp:
      MoveTo(fCol, std::max(fFixedRows, fRow - page));
      return true;
    case Qt::Key_PageDown:
      MoveTo(fCol, std::min(RowCount() - 1, fRow + page));
      return true;
    case Qt::Key_Home:
      if (ctrl)
        MoveTo(fCol, fFixedRows);
      else
        MoveTo(fFixedCols, fRow);
      return true;
    case Qt::Key_End:
      if (ctrl)
        MoveTo(fCol, RowCount() - 1);
      else
        MoveTo(fColCount - 1, fRow);
      return true;
    default:
      return false;
  }
}

void TStringGrid::TypeChar(char ch) {
  if (!fEditorOpen) {
    OpenEditor(false);
    if (!fEditorOpen) return;
    // A character typed on a closed cell replaces its text, as in a spreadsheet.
    fSettingEditorText = true;
    fEditor->clear();
    fSettingEditorText = false;
  }
  fEditor->insert(ToQString(std::string(1, ch)));
}

// While the editor is open every key is the editor's, wherever it was delivered. It goes
// there once: a key the editor ignores comes back up through the viewport, which keeps it.
bool TStringGrid::PassToEditor(QKeyEvent* event) {
  if (!fEditorOpen) return false;
  QCoreApplication::sendEvent(fEditor, event);
  event->accept();
  return true;
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
  if (PassToEditor(event)) return;
  int32_t key = event->key();
  const TShiftState shift = event->modifiers();
  if (OnKeyDown) Guarded(this, "OnKeyDown", [&] { OnKeyDown(this, key, shift); });
  GridKey(event, key, shift);
}

// What the grid does with a key once OnKeyDown has seen it (key as the handler left it).
void TStringGrid::GridKey(QKeyEvent* event, int32_t key, TShiftState shift) {
  if (key == 0) {
    event->accept();
    return;
  }
  char ch = 0;
  const bool hasChar = KeyChar(event, ch);
  // Enter and F2 act before OnKeyPress sees a character: a cell that allows only some
  // characters must still open for editing. F2 only opens, so a handler that has opened
  // the editor for it keeps it open.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) && Editing()) {
    if (key == Qt::Key_F2)
      OpenEditor(false);
    else
      SetEditorMode(!fEditorOpen);
    if (hasChar) KeyPressAfterTheFact(ch);
    event->accept();
    return;
  }
  if (hasChar) {
    if (OnKeyPress) Guarded(this, "OnKeyPress", [&] { OnKeyPress(this, ch); });
    if (ch == 0) {
      event->accept();
      return;
    }
  }
  if (HandleNavigationKey(key, shift)) {
    event->accept();
    return;
  }
  if (hasChar && IsPrintable(ch) && !(shift & (Qt::ControlModifier | Qt::AltModifier)) && (fEditorOpen || Editing())) {
    TypeChar(ch);
    event->accept();
    return;
  }
  event->ignore();
}

// OnKeyPress still hears of a key that has already acted; what it makes of the character
// changes nothing.
void TStringGrid::KeyPressAfterTheFact(char ch) {
  if (OnKeyPress) Guarded(this, "OnKeyPress", [&] { OnKeyPress(this, ch); });
}

void TStringGrid::keyReleaseEvent(QKeyEvent* event) {
  if (PassToEditor(event)) return;
  int32_t key = event->key();
  if (OnKeyUp) Guarded(this, "OnKeyUp", [&] { OnKeyUp(this, key, event->modifiers()); });
  event->accept();
}

// Keys typed in the editor reach the grid's key events first, as in the Pascal grid.
bool TStringGrid::EditorKeyPress(QKeyEvent* event) {
  int32_t key = event->key();
  const TShiftState shift = event->modifiers();
  if (OnKeyDown) Guarded(this, "OnKeyDown", [&] { OnKeyDown(this, key, shift); });
  if (key == 0) return true;
  if (!fEditorOpen) {  // the handler closed the editor: the grid takes the key
    GridKey(event, key, shift);
    return true;
  }
  char ch = 0;
  const bool hasChar = KeyChar(event, ch);
  // Escape cancels and Enter confirms whatever characters OnKeyPress lets through.
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    CloseEditor(key == Qt::Key_Escape);
    if (hasChar) KeyPressAfterTheFact(ch);
    return true;
  }
  const char typed = ch;
  if (hasChar) {
    if (OnKeyPress) Guarded(this, "OnKeyPress", [&] { OnKeyPress(this, ch); });
    if (ch == 0) return true;
  }
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      CloseEditor(false);
      HandleNavigationKey(key, shift);
      return true;
    default:
      break;
  }
  if (hasChar && ch != typed && fEditorOpen) {
    if (IsPrintable(ch)) fEditor->insert(ToQString(std::string(1, ch)));
    return true;
  }
  return false;
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fEditor && fEditor) {
    if (event->type() == QEvent::KeyPress) return EditorKeyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease) {
      auto* e = static_cast<QKeyEvent*>(event);
      int32_t key = e->key();
      if (OnKeyUp) Guarded(this, "OnKeyUp", [&] { OnKeyUp(this, key, e->modifiers()); });
      return key == 0;
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// --- focus ------------------------------------------------------------------------

bool TStringGrid::Owns(const QWidget* w) const { return w && (w == this || isAncestorOf(w)); }

void TStringGrid::FocusChanged(QWidget* old, QWidget* now) {
  const bool wasIn = Owns(old);
  const bool isIn = Owns(now);
  if (wasIn == isIn) return;
  if (isIn && OnEnter) Guarded(this, "OnEnter", [&] { OnEnter(this); });
  if (!isIn && OnExit) Guarded(this, "OnExit", [&] { OnExit(this); });
  viewport()->update();
}
