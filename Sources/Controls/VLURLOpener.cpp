/*
 * Passes an address to the one handler shared by the process, or to QDesktopServices while that is
 * empty.
 */
#include "Controls/VLURLOpener.h"

#include <QDesktopServices>

namespace VLURLOpener {
namespace {
Handler& handler() {
  static Handler h;
  return h;
}
}  // namespace

void open(const QUrl& url) {
  if (handler())
    handler()(url);
  else
    QDesktopServices::openUrl(url);
}

void setHandler(Handler h) { handler() = std::move(h); }

}  // namespace VLURLOpener
