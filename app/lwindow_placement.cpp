#include "lwindow_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

void PlaceOnScreen(QWidget* window, const QWidget* owner) {
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr || window == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame a window manager adds, as far as it is known before the window is shown.
  const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
  const QSize room = area.size() - frameExtra;
  window->resize(std::min(window->width(), room.width()), std::min(window->height(), room.height()));
  QPoint at = window->pos();
  if (owner != nullptr) {
    // Right of the owner when it fits, else over its right part.
    const QRect o = owner->frameGeometry();
    at = QPoint(o.right() + 1, o.top());
  }
  const int maxX = area.right() + 1 - window->width() - frameExtra.width();
  const int maxY = area.bottom() + 1 - window->height() - frameExtra.height();
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), maxX)));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), maxY)));
  window->move(at);
}
