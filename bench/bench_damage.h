#pragma once
// The window's pixels as the X server draws them, seen through the DAMAGE extension on a
// connection and a thread of their own: the time each drawing reached the server, and where.
// A picture counts as on screen when the server has drawn it, whatever the program does next,
// so a paint made in the middle of a handler is timed as well as one made after it.

#include <poll.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <QRect>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class TDamageWatch {
public:
  // Watches `window` on the display of DISPLAY. Ok() is false when the server has no DAMAGE.
  explicit TDamageWatch(uint32_t window) {
    fConnection = xcb_connect(nullptr, nullptr);
    if (fConnection == nullptr || xcb_connection_has_error(fConnection) != 0) return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(fConnection, &xcb_damage_id);
    if (extension == nullptr || extension->present == 0) return;
    std::free(xcb_damage_query_version_reply(fConnection, xcb_damage_query_version(fConnection, 1, 1), nullptr));
    fNotify = static_cast<uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
    // Goes with the connection.
    xcb_damage_create(fConnection, xcb_generate_id(fConnection), window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(fConnection);
    if (pipe(fStop) != 0) return;
    fThread = std::thread([this] { Run(); });
  }
  ~TDamageWatch() {
    if (fThread.joinable()) {
      const char stop = 1;
      [[maybe_unused]] const ssize_t n = write(fStop[1], &stop, 1);
      fThread.join();
    }
    if (fStop[0] >= 0) close(fStop[0]);
    if (fStop[1] >= 0) close(fStop[1]);
    if (fConnection != nullptr) xcb_disconnect(fConnection);
  }
  TDamageWatch(const TDamageWatch&) = delete;
  TDamageWatch& operator=(const TDamageWatch&) = delete;

  bool Ok() const { return fThread.joinable(); }

  // The time (steady clock, ns) of the first drawing after `since` that covered at least half
  // of `area` (window coordinates); -1 if none came within `ms` milliseconds. Half: the text
  // cursor's blink or a label beside it is not the picture waited for.
  int64_t FirstDrawn(const QRect& area, int64_t since, int ms) {
    const auto covers = [&](const QRect& r) {
      const QRect common = r.intersected(area);
      return 2 * static_cast<int64_t>(common.width()) * common.height() >=
             static_cast<int64_t>(area.width()) * area.height();
    };
    std::unique_lock lock(fMutex);
    int64_t found = -1;
    fChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (const TDrawn& d : fDrawn)
        if (d.At > since && covers(d.Area)) {
          found = d.At;
          return true;
        }
      return false;
    });
    return found;
  }

private:
  struct TDrawn {
    int64_t At;
    QRect Area;
  };

  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Run() {
    pollfd watched[2] = {{xcb_get_file_descriptor(fConnection), POLLIN, 0}, {fStop[0], POLLIN, 0}};
    for (;;) {
      if (poll(watched, 2, -1) < 0) continue;
      if (watched[1].revents != 0 || xcb_connection_has_error(fConnection) != 0) return;
      while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
        if ((event->response_type & 0x7f) == fNotify) {
          const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
          const QRect area(damage->area.x, damage->area.y, damage->area.width, damage->area.height);
          const int64_t at = Now();
          std::lock_guard lock(fMutex);
          fDrawn.push_back({at, area});
          fChanged.notify_all();
        }
        std::free(event);
      }
    }
  }

  xcb_connection_t* fConnection = nullptr;
  uint8_t fNotify = 0;
  int fStop[2] = {-1, -1};
  std::thread fThread;
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::vector<TDrawn> fDrawn;
};

}  // namespace bench
